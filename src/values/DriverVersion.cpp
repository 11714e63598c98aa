#include "values/DriverVersion.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

#include <cstdio>

// The file version of this build, as its version resource states it.
constinit const DriverVersion gkoCurrentBuildDriverVersion(8, 158, 0, 0);

namespace {
constexpr unsigned int kStoredSize = 8;

win::WORD highWord(win::LONG value) {
    return static_cast<win::WORD>(static_cast<win::DWORD>(value) >> 16);
}
win::WORD lowWord(win::LONG value) {
    return static_cast<win::WORD>(static_cast<win::DWORD>(value) & 0xFFFFu);
}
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
    const win::WORD part1 = ByteBuffer::WalkBufferToGetWord(cursor, remaining);
    const win::WORD part2 = ByteBuffer::WalkBufferToGetWord(cursor, remaining);
    const win::WORD part3 = ByteBuffer::WalkBufferToGetWord(cursor, remaining);
    const win::WORD part4 = ByteBuffer::WalkBufferToGetWord(cursor, remaining);
    return DriverVersion(part1, part2, part3, part4);
}

CPString DriverVersion::GetVersionDisplayString() const {
    char text[96];
    std::snprintf(text, sizeof text, "%ld.%ld.%ld.%ld.%ld.%ld.%ld.%ld", long{part1_ / 1000},
                  long{part1_ % 1000}, long{part2_ / 1000}, long{part2_ % 1000},
                  long{part3_ / 1000}, long{part3_ % 1000}, long{part4_ / 1000},
                  long{part4_ % 1000});
    return CPString(text);
}

CPString DriverVersion::GetDumpDisplayString() const {
    char text[160];
    std::snprintf(text, sizeof text, "%s [%ld, %ld, %ld, %ld (0x%lx, 0x%lx, 0x%lx, 0x%lx)]",
                  GetVersionDisplayString().utf8Bytes(), long{part1_}, long{part2_}, long{part3_},
                  long{part4_}, static_cast<unsigned long>(part1_),
                  static_cast<unsigned long>(part2_), static_cast<unsigned long>(part3_),
                  static_cast<unsigned long>(part4_));
    return CPString(text);
}
