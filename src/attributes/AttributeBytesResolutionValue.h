// AttributeBytesResolutionValue: the value of a printing resolution; body i32
// feed, i32 cross-feed, i16 units (feed first, although the members put
// cross-feed first). The units are only carried: they take part in equality
// but not in the order, which is feed, then cross-feed (signed).
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesTypedValue.h"
#include "platform/WinTypes.h"

#include <cstdint>

class KELVO_API AttributeBytesResolutionValue final
    : public AttributeBytesTypedValue<AttributeBytesResolutionValue, ABVTE_RESOLUTION> {
public:
    AttributeBytesResolutionValue() = default;
    AttributeBytesResolutionValue(const win::LONG& crossFeed, const win::LONG& feed,
                                  const std::int16_t& units, bool isSpecified)
        : AttributeBytesTypedValue(isSpecified), m_crossFeed(crossFeed), m_feed(feed),
          m_units(units) {}
    AttributeBytesResolutionValue(const AttributeBytesResolutionValue& other) = default;
    AttributeBytesResolutionValue& operator=(const AttributeBytesResolutionValue& other) = default;
    ~AttributeBytesResolutionValue() override;

    void GetValue(win::LONG& crossFeed, win::LONG& feed, std::int16_t& units) const noexcept;
    void SetValue(const win::LONG& crossFeed, const win::LONG& feed,
                  const std::int16_t& units) noexcept;

    bool operator==(const AttributeBytesResolutionValue& other) const noexcept;
    bool operator<(const AttributeBytesResolutionValue& other) const noexcept;

    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesResolutionValue(
        const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetValueState() const override;
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    win::LONG m_crossFeed = 0;
    win::LONG m_feed = 0;
    std::int16_t m_units = 0;
};
