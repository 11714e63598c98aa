#include "values/DriverVersion.h"

// The file version of this build, as its version resource states it.
constinit const DriverVersion gkoCurrentBuildDriverVersion(8, 158, 0, 0);

namespace {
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
