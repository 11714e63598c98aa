// DriverVersion: the version number of the driver family, four unsigned 16-bit
// parts compared part by part. Stored settings carry the version of the build
// that wrote them in an eight-byte little-endian form:
//
//   offset 0  part 1 (most significant)   offset 4  part 3
//   offset 2  part 2                      offset 6  part 4
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"
#include "text/CPString.h"
#include "values/ByteBuffer.h"

class KELVO_API DriverVersion {
public:
    constexpr DriverVersion() noexcept = default;
    constexpr DriverVersion(win::WORD part1, win::WORD part2, win::WORD part3,
                            win::WORD part4) noexcept
        : part1_(part1), part2_(part2), part3_(part3), part4_(part4) {}
    // The two 32-bit halves of a Windows file version, most significant first.
    DriverVersion(win::LONG mostSignificant, win::LONG leastSignificant) noexcept;
    constexpr DriverVersion(const DriverVersion&) noexcept = default;
    constexpr DriverVersion& operator=(const DriverVersion&) noexcept = default;
    ~DriverVersion() = default;

    void GetWordComponents(win::WORD& part1, win::WORD& part2, win::WORD& part3,
                           win::WORD& part4) const noexcept;
    // part1 * 65536 + part2 and part3 * 65536 + part4, as 32-bit values.
    void GetLongComponents(win::LONG& mostSignificant, win::LONG& leastSignificant) const noexcept;

    bool operator<(const DriverVersion& other) const noexcept;
    bool operator==(const DriverVersion& other) const noexcept;

    // The eight-byte stored form.
    ByteBuffer GetVersionAsByteBuffer() const;
    // Reads the stored form at cursor and moves cursor and remaining past it.
    // Throws CPExceptionNotEnoughBytesForDesiredDataType, consuming nothing,
    // when fewer than 8 bytes remain.
    static DriverVersion WalkBufferToGetDriverVersion(const unsigned char*& cursor,
                                                      unsigned int& remaining);

    // Each part as two numbers, part / 1000 and part % 1000: 8.158.0.0 displays
    // as "0.8.0.158.0.0.0.0".
    CPString GetVersionDisplayString() const;
    // "0.8.0.158.0.0.0.0 [8, 158, 0, 0 (0x8, 0x9e, 0x0, 0x0)]"
    CPString GetDumpDisplayString() const;
    // Writes nothing.
    void Dump(DumpArgs arguments) const;

private:
    win::WORD part1_ = 0;
    win::WORD part2_ = 0;
    win::WORD part3_ = 0;
    win::WORD part4_ = 0;
};

// The version of this build, a constant of the image present before any code runs.
extern KELVO_API const DriverVersion gkoCurrentBuildDriverVersion;
