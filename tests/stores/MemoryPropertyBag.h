// Test support for the property bags: an in-memory IPrinterPropertyBagAccess
// that keeps the print system's rules (a missing text reads empty, missing
// bytes leave the value empty, a missing integer or flag reads 0 or false),
// counts the calls per property, and throws from the getters of one chosen
// property; and an IDriverCapabilities that answers what a test sets.
#pragma once

#include "stores/IDriverCapabilities.h"
#include "stores/IPrinterPropertyBagAccess.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvane::testing {

// Gives tests a property store in memory, where they can set properties and see what the code
// under test did with them. Each value type has its own map keyed by name, and keyOf turns a
// CXString into that key. The test side, such as putText, text and calls, goes straight to the
// maps and is not counted; the named getters and setters of the interface go through read or
// write, which count the call, and read may then throw. A second class answers the passcode range
// question in the same manner.
inline std::u16string keyOf(const CXString& name) {
    return std::u16string(name, static_cast<std::size_t>(name.GetLength()));
}

class MemoryPropertyBag final : public IPrinterPropertyBagAccess {
public:
    bool empty = false; // the slot-1 answer

    void putText(const std::u16string& name, const std::u16string& value) { texts_[name] = value; }
    void putBytes(const std::u16string& name, std::string_view bytes) {
        bytes_[name] = ByteBuffer(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<win::DWORD>(bytes.size()));
    }
    void putInt(const std::u16string& name, std::int32_t value) { ints_[name] = value; }
    // Every getter of that property throws std::runtime_error from now on.
    void throwOnRead(const std::u16string& name) { throwing_ = name; }

    // How many reads and writes reached the property.
    int calls(const std::u16string& name) const {
        const auto found = calls_.find(name);
        return found == calls_.end() ? 0 : found->second;
    }
    int slotOneCalls() const { return slotOneCalls_; }
    // No value means the name was never stored, which differs from a stored empty text; GetString
    // gives its caller empty text for both.
    std::optional<std::u16string> text(const std::u16string& name) const {
        const auto found = texts_.find(name);
        return found == texts_.end() ? std::nullopt : std::optional(found->second);
    }
    // Counts names, so a second write to the same name does not raise it.
    std::size_t textCount() const { return texts_.size(); }
    std::optional<std::int32_t> integer(const std::u16string& name) const {
        const auto found = ints_.find(name);
        return found == ints_.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<ByteBuffer> bytes(const std::u16string& name) const {
        const auto found = bytes_.find(name);
        return found == bytes_.end() ? std::nullopt : std::optional(found->second);
    }

    // Answers the flag a test set, whatever the maps hold, and counts apart from calls because no
    // property name is involved.
    bool IsEmpty() const override {
        ++slotOneCalls_;
        return empty;
    }
    bool GetBool(const CXString& name) override {
        const std::u16string key = read(name);
        const auto found = bools_.find(key);
        return found != bools_.end() && found->second;
    }
    std::int32_t GetInt32(const CXString& name) override {
        const std::u16string key = read(name);
        const auto found = ints_.find(key);
        return found == ints_.end() ? 0 : found->second;
    }
    void GetString(const CXString& name, CXString& value) override {
        // The read comes before the lookup, so a missing property is counted too and can be made
        // to throw.
        const std::u16string key = read(name);
        const auto found = texts_.find(key);
        // Assigned in both cases: on a miss the caller's old text is replaced by empty text, not
        // kept.
        value = found == texts_.end()
                    ? CXString()
                    : CXString(found->second.data(), static_cast<int>(found->second.size()));
    }
    // A logic_error, so a test that expects the runtime_error of a refused read does not accept
    // this one by mistake.
    void UnusedGetterSlot5() override { throw std::logic_error("slot 5 is never called"); }
    void GetBytes(const CXString& name, ByteBuffer& value) override {
        const std::u16string key = read(name);
        const auto found = bytes_.find(key);
        value = found == bytes_.end() ? ByteBuffer() : found->second;
    }
    // Works on the same map as GetBytes, so one putBytes serves a reader of either kind.
    void GetBytesAsText(const CXString& name, CPString& value) override {
        const std::u16string key = read(name);
        const auto found = bytes_.find(key);
        value = found == bytes_.end()
                    ? CPString()
                    : CPString(reinterpret_cast<const char*>(found->second.data()),
                               found->second.size());
    }
    void UnusedSlot8() override { throw std::logic_error("slot 8 is never called"); }
    void SetBool(const CXString& name, bool value) override { bools_[write(name)] = value; }
    void SetInt32(const CXString& name, std::int32_t value) override { ints_[write(name)] = value; }
    void SetString(const CXString& name, const CXString& value) override {
        texts_[write(name)] = keyOf(value);
    }
    void UnusedSetterSlot12() override { throw std::logic_error("slot 12 is never called"); }
    void SetBytes(const CXString& name, const ByteBuffer& value) override {
        bytes_[write(name)] = value;
    }

private:
    // Counts before it throws: a refused read still shows up in calls.
    std::u16string read(const CXString& name) {
        std::u16string key = write(name);
        if (throwing_ && *throwing_ == key) {
            throw std::runtime_error("the bag refuses the read");
        }
        return key;
    }
    // Does not look at throwing_, so a property whose reads are refused can still be written.
    std::u16string write(const CXString& name) {
        std::u16string key = keyOf(name);
        ++calls_[key];
        return key;
    }

    std::map<std::u16string, bool> bools_;
    std::map<std::u16string, std::int32_t> ints_;
    std::map<std::u16string, std::u16string> texts_;
    std::map<std::u16string, ByteBuffer> bytes_;
    std::map<std::u16string, int> calls_;
    // Holds one name at a time; a second throwOnRead releases the first.
    std::optional<std::u16string> throwing_;
    mutable int slotOneCalls_ = 0;
};

// Answers the range a test sets, or none.
class SettableCapabilities final : public IDriverCapabilities {
public:
    // Without a value the question is answered false; {6, 12} gives minimum 6 and maximum 12.
    std::optional<std::pair<unsigned int, unsigned int>> range;
    mutable int asked = 0;

    bool GetSecurePrintPasscodeLengthCapabilities(unsigned int& minimum,
                                                  unsigned int& maximum) const override {
        // Counted before the range is checked, so a question that gets no range counts too; the
        // arguments then stay as they were.
        ++asked;
        if (!range) {
            return false;
        }
        minimum = range->first;
        maximum = range->second;
        return true;
    }
};

} // namespace corvane::testing
