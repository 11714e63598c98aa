/*
 * Turns SDDL text into a descriptor model and, for the Win32-style function, into one
 * self-relative LocalAlloc block. A cursor walks the text once from left to right: parse takes a
 * component letter and colon, then reads a SID or an ACL, and an ACL is read entry by entry. Each
 * successful step leaves the cursor just behind what it consumed, so the calls must follow the
 * order of the text. The first mismatch ends the parse without a partial model.
 */
#include "platform/security/SddlDecoder.h"

#include "platform/machine/FaultInjection.h"

#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/security/SddlAliases.h"

#include <cstring>

namespace win {
namespace {

// A cursor over text it does not own, so the text must outlive it.
class Reader {
public:
    explicit Reader(std::u16string_view text) : text_(text) {}

    bool atEnd() const noexcept { return text_.empty(); }
    // Consumes token only on a full match; a failed take leaves the position unchanged, so another
    // token can be tried.
    bool take(std::u16string_view token) {
        if (text_.substr(0, token.size()) != token) {
            return false;
        }
        text_.remove_prefix(token.size());
        return true;
    }
    // The text up to (not including) the first character of stops, or the end.
    std::u16string_view until(std::u16string_view stops) {
        std::size_t length = 0;
        while (length < text_.size() && stops.find(text_[length]) == std::u16string_view::npos) {
            ++length;
        }
        const std::u16string_view part = text_.substr(0, length);
        text_.remove_prefix(length);
        return part;
    }
    char16_t peek() const noexcept { return text_.empty() ? u'\0' : text_[0]; }
    // Up to count characters.
    std::u16string_view takeCount(std::size_t count) {
        const std::u16string_view part = text_.substr(0, count);
        text_.remove_prefix(part.size());
        return part;
    }

private:
    std::u16string_view text_;
};

bool isComponentStart(Reader& reader) {
    const char16_t c = reader.peek();
    return c == u'O' || c == u'G' || c == u'D' || c == u'S';
}

// A trustee in a component (O:, G:) runs up to the next component: "S-1-..."
// text is digits and dashes (hex digits only after "0x"), an alias two letters.
std::optional<Sid> readComponentSid(Reader& reader) {
    // The alias SY also starts with S, so the dash decides. On a mismatch nothing is consumed and
    // both letters are still there for takeCount.
    if (reader.peek() != u'S' || !reader.take(u"S-")) {
        return SddlAliases::sidOfAliasOrText(reader.takeCount(2));
    }
    std::u16string text = u"S-";
    // D is both a component letter and a hex digit. Outside a 0x number it ends the SID, as in
    // S-1-5-18D:, and a dash ends the hex number.
    bool hex = false;
    for (char16_t c = reader.peek(); c != u'\0'; c = reader.peek()) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hexDigit = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (c == u'-') {
            hex = false;
        } else if ((c == u'x' || c == u'X') && text.back() == u'0') {
            hex = true;
        } else if (!digit && !(hex && hexDigit)) {
            break;
        }
        text += reader.takeCount(1);
    }
    return Sid::fromText(text);
}

// Reads flags in pairs and joins their bits: OICI gives 1 | 2 = 3. An empty field gives 0; an
// unknown pair or a single letter left over fails.
bool readFlags(std::u16string_view text, BYTE& flags) {
    static constexpr std::pair<const char16_t*, BYTE> kFlags[] = {
        {u"OI", OBJECT_INHERIT_ACE},
        {u"CI", CONTAINER_INHERIT_ACE},
        {u"NP", NO_PROPAGATE_INHERIT_ACE},
        {u"IO", INHERIT_ONLY_ACE},
        {u"ID", INHERITED_ACE},
        {u"SA", SUCCESSFUL_ACCESS_ACE_FLAG},
        {u"FA", FAILED_ACCESS_ACE_FLAG},
    };
    flags = 0;
    while (!text.empty()) {
        bool known = false;
        for (const auto& [name, bit] : kFlags) {
            if (text.substr(0, 2) == name) {
                flags |= bit;
                known = true;
            }
        }
        if (!known) {
            return false;
        }
        text.remove_prefix(2);
    }
    return true;
}

// Reads decimal, or hex after 0x: 0x1F gives 1 * 16 + 15 = 31. Empty text fails, and so does a
// bare 0x, which is too short for the prefix and is then read as decimal.
bool readNumber(std::u16string_view text, ACCESS_MASK& mask) {
    int base = 10;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t value = 0;
    for (const char16_t c : text) {
        int digit = -1;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        }
        if (digit < 0) {
            return false;
        }
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Tested after each digit, so value fits 32 bits before the next multiplication and the
        // 64-bit result cannot wrap around.
        if (value > 0xFFFFFFFFu) {
            return false;
        }
    }
    mask = static_cast<ACCESS_MASK>(value);
    return !text.empty();
}

// A leading digit selects a number; otherwise two-letter rights are joined, so GRGW gives
// GENERIC_READ | GENERIC_WRITE. An empty field gives mask 0, and a single letter left over fails.
bool readRights(std::u16string_view text, ACCESS_MASK& mask) {
    if (!text.empty() && text[0] >= u'0' && text[0] <= u'9') {
        return readNumber(text, mask);
    }
    mask = 0;
    while (text.size() >= 2) {
        const ACCESS_MASK right = SddlAliases::rightOfAlias(text.substr(0, 2));
        if (right == 0) {
            return false;
        }
        mask |= right;
        text.remove_prefix(2);
    }
    return text.empty();
}

// Starts behind the opening parenthesis, which readAcl took, and takes the closing one itself.
std::optional<AceRecord> readEntry(Reader& reader, bool forSacl) {
    const std::u16string_view type = reader.until(u";)");
    BYTE aceType = 0;
    if (type == u"A" && !forSacl) {
        aceType = ACCESS_ALLOWED_ACE_TYPE;
    } else if (type == u"D" && !forSacl) {
        aceType = ACCESS_DENIED_ACE_TYPE;
    } else if (type == u"AU" && forSacl) {
        aceType = SYSTEM_AUDIT_ACE_TYPE;
    } else if (type == u"ML" && forSacl) {
        aceType = SYSTEM_MANDATORY_LABEL_ACE_TYPE;
    } else {
        return std::nullopt;
    }
    BYTE flags = 0;
    ACCESS_MASK rights = 0;
    // The operands run from left to right and stop at the first failure, so this condition is the
    // field order: flags, rights, then two fields that must be empty. A;OICI;GA;;;SY passes with
    // flags 3 and GENERIC_ALL.
    if (!reader.take(u";") || !readFlags(reader.until(u";)"), flags) || !reader.take(u";") ||
        !readRights(reader.until(u";)"), rights) || !reader.take(u";") ||
        !reader.until(u";)").empty() || !reader.take(u";") || !reader.until(u";)").empty() ||
        !reader.take(u";")) {
        return std::nullopt;
    }
    const std::optional<Sid> trustee = SddlAliases::sidOfAliasOrText(reader.until(u";)"));
    if (!trustee || !reader.take(u")")) {
        return std::nullopt;
    }
    return AceRecord(aceType, flags, rights, *trustee);
}

// One body serves both ACLs through the references and bits chosen at the top. Control flags may
// come in any order before the first entry: PAI sets the protected and the auto-inherited bit.
bool readAcl(Reader& reader, bool forSacl, DescriptorModel& model) {
    bool& present = forSacl ? model.saclPresent : model.daclPresent;
    std::optional<AclModel>& acl = forSacl ? model.sacl : model.dacl;
    present = true;
    const WORD protectedBit = forSacl ? SE_SACL_PROTECTED : SE_DACL_PROTECTED;
    const WORD inheritedBit = forSacl ? SE_SACL_AUTO_INHERITED : SE_DACL_AUTO_INHERITED;
    const WORD requestBit = forSacl ? SE_SACL_AUTO_INHERIT_REQ : SE_DACL_AUTO_INHERIT_REQ;
    bool nullAcl = false;
    for (;;) {
        if (reader.take(u"P")) {
            model.control |= protectedBit;
        } else if (reader.take(u"AI")) {
            model.control |= inheritedBit;
        } else if (reader.take(u"AR")) {
            model.control |= requestBit;
        } else if (reader.take(u"NO_ACCESS_CONTROL")) {
            nullAcl = true;
        } else {
            break;
        }
    }
    // A null ACL is present but has no list, so an entry after it is refused.
    if (nullAcl) {
        return reader.peek() != u'(';
    }
    // Set even when no entry follows: D: alone gives an empty DACL, which grants nothing, unlike
    // the null DACL.
    acl = AclModel{};
    while (reader.take(u"(")) {
        std::optional<AceRecord> entry = readEntry(reader, forSacl);
        if (!entry) {
            return false;
        }
        acl->entries.push_back(std::move(*entry));
    }
    return true;
}

} // namespace

// Components may come in any order, each at most once. Empty text gives an empty model, not a
// failure.
std::optional<DescriptorModel> SddlDecoder::parse(std::u16string_view text) {
    Reader reader(text);
    DescriptorModel model;
    bool seen[4] = {false, false, false, false};
    while (!reader.atEnd()) {
        const char16_t component = reader.peek();
        if (!isComponentStart(reader) || !reader.take(std::u16string_view(&component, 1)) ||
            !reader.take(u":")) {
            return std::nullopt;
        }
        const int index = component == u'O' ? 0 : component == u'G' ? 1 : component == u'D' ? 2 : 3;
        if (seen[index]) {
            return std::nullopt;
        }
        seen[index] = true;
        if (index < 2) {
            std::optional<Sid> sid = readComponentSid(reader);
            if (!sid) {
                return std::nullopt;
            }
            (index == 0 ? model.owner : model.group) = std::move(sid);
        } else if (!readAcl(reader, index == 3, model)) {
            return std::nullopt;
        }
    }
    return model;
}

// The outputs are written only on success, and the caller frees the block with LocalFree. An
// exception must not leave a noexcept function, so it is reported as ERROR_INVALID_PARAMETER,
// whatever its cause.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                          DWORD* size) noexcept {
    if (machine::failsByInjection(
            machine::FaultPoint::ConvertStringSecurityDescriptorToSecurityDescriptorW)) {
        return FALSE;
    }
    if (text == nullptr || descriptor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (revision != SDDL_REVISION_1) {
        SetLastError(ERROR_UNKNOWN_REVISION);
        return FALSE;
    }
    try {
        const std::optional<DescriptorModel> model = SddlDecoder::parse(text);
        if (!model) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const std::vector<BYTE> bytes = DescriptorBytes::buildSelfRelative(*model);
        void* block = LocalAlloc(LPTR, bytes.size());
        if (block == nullptr) {
            return FALSE;
        }
        std::memcpy(block, bytes.data(), bytes.size());
        *descriptor = block;
        if (size != nullptr) {
            *size = static_cast<DWORD>(bytes.size());
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

} // namespace win
