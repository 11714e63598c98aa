/*
 * Holds a version as four 16-bit parts and moves it between three outside forms: two packed longs,
 * eight stored bytes and display text. The constructor splits the longs and GetLongComponents
 * joins them again; GetVersionAsByteBuffer writes the words that WalkBufferToGetDriverVersion
 * reads back in the same order. Comparison works on the parts as numbers, not on any of these
 * forms.
 */
#include "values/DriverVersion.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "text/format/InternalKelvoCP.h"

// The file version of this build, as its version resource states it.
constinit const DriverVersion gkoCurrentBuildDriverVersion(8, 158, 0, 0);

namespace {
// Four parts of two bytes each; it must match what GetVersionAsByteBuffer writes.
constexpr unsigned int kStoredSize = 8;

// The cast to unsigned comes before the shift, so a negative long brings no copies of its sign bit
// along.
win::WORD highWord(win::LONG value) {
    return static_cast<win::WORD>(static_cast<win::DWORD>(value) >> 16);
}
win::WORD lowWord(win::LONG value) {
    return static_cast<win::WORD>(static_cast<win::DWORD>(value) & 0xFFFFu);
}
// Undoes the two splits above: 8 and 158 give 0x0008009E. The high word is widened to unsigned
// first, as a plain WORD would be promoted to signed int before the shift.
win::LONG joinWords(win::WORD high, win::WORD low) {
    return static_cast<win::LONG>((static_cast<win::DWORD>(high) << 16) | low);
}
} // namespace

DriverVersion::DriverVersion(win::LONG mostSignificant, win::LONG leastSignificant) noexcept
    : part1_(highWord(mostSignificant)), part2_(lowWord(mostSignificant)),
      part3_(highWord(leastSignificant)), part4_(lowWord(leastSignificant)) {}

void DriverVersion::GetWordComponents(win::WORD& part1, win::WORD& part2, win::WORD& part3,
                                      win::WORD& part4) const noexcept {
    part1 = part1_;
    part2 = part2_;
    part3 = part3_;
    part4 = part4_;
}

void DriverVersion::GetLongComponents(win::LONG& mostSignificant,
                                      win::LONG& leastSignificant) const noexcept {
    mostSignificant = joinWords(part1_, part2_);
    leastSignificant = joinWords(part3_, part4_);
}

bool DriverVersion::operator<(const DriverVersion& other) const noexcept {
    if (part1_ != other.part1_) {
        return part1_ < other.part1_;
    }
    if (part2_ != other.part2_) {
        return part2_ < other.part2_;
    }
    if (part3_ != other.part3_) {
        return part3_ < other.part3_;
    }
    return part4_ < other.part4_;
}

bool DriverVersion::operator==(const DriverVersion& other) const noexcept {
    return part1_ == other.part1_ && part2_ == other.part2_ && part3_ == other.part3_ &&
           part4_ == other.part4_;
}

ByteBuffer DriverVersion::GetVersionAsByteBuffer() const {
    ByteBuffer stored = ByteBuffer::createFromWordValue(part1_);
    stored.append(ByteBuffer::createFromWordValue(part2_));
    stored.append(ByteBuffer::createFromWordValue(part3_));
    stored.append(ByteBuffer::createFromWordValue(part4_));
    return stored;
}

// The full size is checked before any word is read, so a short buffer throws with cursor and
// remaining as they came in.
DriverVersion DriverVersion::WalkBufferToGetDriverVersion(const unsigned char*& cursor,
                                                          unsigned int& remaining) {
    if (remaining < kStoredSize) {
        kelvoThrow<CPExceptionNotEnoughBytesForDesiredDataType>(
            KELVO_THROW_SITE("CPExceptionNotEnoughBytesForDesiredDataType",
                             "DriverVersion::WalkBufferToGetDriverVersion"),
            "Cannot convert to the DriverVersion because the size of the source buffer is too "
            "small (%ld bytes)! It needs to be at least %ld bytes.",
            remaining, kStoredSize);
    }
    // Each read moves the cursor, so the four stay separate statements; as constructor arguments
    // in parentheses their order would not be guaranteed.
    const win::WORD part1 = ByteBuffer::WalkBufferToGetWord(cursor, remaining);
    const win::WORD part2 = ByteBuffer::WalkBufferToGetWord(cursor, remaining);
    const win::WORD part3 = ByteBuffer::WalkBufferToGetWord(cursor, remaining);
    const win::WORD part4 = ByteBuffer::WalkBufferToGetWord(cursor, remaining);
    return DriverVersion(part1, part2, part3, part4);
}

CPString DriverVersion::GetVersionDisplayString() const {
    auto high = [](win::WORD part) { return static_cast<win::LONG>(part / 1000); };
    auto low = [](win::WORD part) { return static_cast<win::LONG>(part % 1000); };
    return InternalKelvoCP::formatToCPStringKeepingLastError(
        "%ld.%ld.%ld.%ld.%ld.%ld.%ld.%ld", high(part1_), low(part1_), high(part2_), low(part2_),
        high(part3_), low(part3_), high(part4_), low(part4_));
}

// Adds the raw parts in decimal and hex after the display form, for example "[8, 158, 0, 0 (0x8,
// 0x9e, 0x0, 0x0)]".
CPString DriverVersion::GetDumpDisplayString() const {
    auto asLong = [](win::WORD part) { return static_cast<win::LONG>(part); };
    auto asDword = [](win::WORD part) { return static_cast<win::DWORD>(part); };
    return InternalKelvoCP::formatToCPStringKeepingLastError(
        "%s [%ld, %ld, %ld, %ld (0x%lx, 0x%lx, 0x%lx, 0x%lx)]", GetVersionDisplayString(),
        asLong(part1_), asLong(part2_), asLong(part3_), asLong(part4_), asDword(part1_),
        asDword(part2_), asDword(part3_), asDword(part4_));
}

void DriverVersion::Dump(DumpArgs) const {}
