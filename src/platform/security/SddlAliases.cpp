/*
 * Looks up two-letter SDDL names in constant tables by exact, case-sensitive comparison. The SID
 * function hands text of any other length to the SID text parser and searches accounts before
 * integrity levels; the rights function returns the mask of the matching entry.
 */
#include "platform/security/SddlAliases.h"

#include "platform/security/AccountDirectory.h"

namespace win {
namespace {

struct RightAlias {
    const char16_t* alias;
    ACCESS_MASK mask;
};

// The same letters can mean something else in another field: WD is WRITE_DAC here but the everyone
// SID as a trustee, so the caller must choose the lookup by field.
constexpr RightAlias kRights[] = {
    {u"GA", GENERIC_ALL},
    {u"GR", GENERIC_READ},
    {u"GW", GENERIC_WRITE},
    {u"GX", GENERIC_EXECUTE},
    {u"FA", FILE_ALL_ACCESS},
    {u"FR", FILE_GENERIC_READ},
    {u"FW", FILE_GENERIC_WRITE},
    {u"FX", FILE_GENERIC_EXECUTE},
    {u"KA", KEY_ALL_ACCESS},
    {u"KR", KEY_READ},
    {u"KW", KEY_WRITE},
    {u"KX", KEY_EXECUTE},
    {u"RC", READ_CONTROL},
    {u"SD", DELETE},
    {u"WD", WRITE_DAC},
    {u"WO", WRITE_OWNER},
    {u"NW", SYSTEM_MANDATORY_LABEL_NO_WRITE_UP},
    {u"NR", SYSTEM_MANDATORY_LABEL_NO_READ_UP},
    {u"NX", SYSTEM_MANDATORY_LABEL_NO_EXECUTE_UP},
};

} // namespace

std::optional<Sid> SddlAliases::sidOfAliasOrText(std::u16string_view text) {
    // Length alone decides, so two characters are never parsed as SID text, and an unknown pair
    // gives no SID.
    if (text.size() != 2) {
        return Sid::fromText(text);
    }
    struct SidAlias {
        const char16_t* alias;
        Sid (*make)();
    };
    // Holds functions, so a SID is built only for the entry that matches.
    static constexpr SidAlias kSids[] = {
        {u"WD", wellknown::everyone},           {u"CO", wellknown::creatorOwner},
        {u"IU", wellknown::interactive},        {u"AN", wellknown::anonymous},
        {u"AU", wellknown::authenticatedUsers}, {u"SY", wellknown::localSystem},
        {u"LS", wellknown::localService},       {u"NS", wellknown::networkService},
        {u"BA", wellknown::administrators},     {u"BU", wellknown::users},
    };
    for (const SidAlias& entry : kSids) {
        if (text == entry.alias) {
            return entry.make();
        }
    }
    static constexpr std::pair<const char16_t*, DWORD> kLabels[] = {
        {u"LW", SECURITY_MANDATORY_LOW_RID},
        {u"ME", SECURITY_MANDATORY_MEDIUM_RID},
        {u"HI", SECURITY_MANDATORY_HIGH_RID},
        {u"SI", SECURITY_MANDATORY_SYSTEM_RID},
    };
    for (const auto& [alias, rid] : kLabels) {
        if (text == alias) {
            return wellknown::integrityLabel(rid);
        }
    }
    return std::nullopt;
}

ACCESS_MASK SddlAliases::rightOfAlias(std::u16string_view alias) noexcept {
    for (const RightAlias& entry : kRights) {
        if (alias == entry.alias) {
            return entry.mask;
        }
    }
    // No mask in the table is 0, so 0 can only mean an unknown alias.
    return 0;
}

} // namespace win
