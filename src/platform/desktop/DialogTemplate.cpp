/*
 * Turns the bytes of a dialog resource into a DialogTemplate in one forward pass: the header, the
 * font block if the style asks for it, then as many items as the header counted. All steps share
 * one Reader, whose position moves on with each successful read, so the order of the calls is the
 * layout of the format. The first read that fails ends the parse, and nothing of the partly filled
 * result gets out.
 */
#include "platform/desktop/DialogTemplate.h"

namespace win {
namespace {

constexpr DWORD kSetFont = 0x40;

// Reads the template front to back; any read past the end fails the parse.
class Reader {
public:
    Reader(const BYTE* bytes, std::size_t size) noexcept : bytes_(bytes), size_(size) {}

    bool word(WORD& value) noexcept {
        if (size_ - at_ < 2 || at_ > size_) {
            return false;
        }
        // Low byte first: 0x34 0x12 gives 0x1234.
        value = static_cast<WORD>(bytes_[at_] | (bytes_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    bool dword(DWORD& value) noexcept {
        WORD low = 0;
        WORD high = 0;
        if (!word(low) || !word(high)) {
            return false;
        }
        value = static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16);
        return true;
    }
    bool shortValue(short& value) noexcept {
        WORD raw = 0;
        if (!word(raw)) {
            return false;
        }
        value = static_cast<short>(raw);
        return true;
    }
    bool byte(BYTE& value) noexcept {
        if (at_ >= size_) {
            return false;
        }
        value = bytes_[at_++];
        return true;
    }
    bool text(std::u16string& value) {
        value.clear();
        for (;;) {
            WORD unit = 0;
            if (!word(unit)) {
                return false;
            }
            if (unit == 0) {
                return true;
            }
            value.push_back(static_cast<char16_t>(unit));
        }
    }
    // A name or an ordinal; an ordinal is handed back in ordinal.
    bool nameOrOrdinal(std::u16string& name, WORD& ordinal) {
        WORD first = 0;
        ordinal = 0;
        name.clear();
        if (!word(first)) {
            return false;
        }
        if (first == 0) {
            return true;
        }
        if (first == 0xFFFF) {
            return word(ordinal);
        }
        // The unit just read was the first character, so step back and let text take it again.
        at_ -= 2;
        return text(name);
    }
    bool skip(std::size_t count) noexcept {
        if (size_ - at_ < count) {
            return false;
        }
        at_ += count;
        return true;
    }
    // The outer remainder turns a step of 4 into 0: at 26 it skips 2 bytes, at 28 none. Offsets
    // count from the start of the template.
    bool alignTo4() noexcept { return skip((4 - at_ % 4) % 4); }

private:
    const BYTE* bytes_;
    std::size_t size_;
    // Never passes size_, since each read checks what is left before moving; size_ - at_ therefore
    // cannot wrap.
    std::size_t at_ = 0;
};

std::u16string ordinalClassName(WORD ordinal) {
    switch (ordinal) {
    case 0x0080:
        return u"Button";
    case 0x0081:
        return u"Edit";
    case 0x0082:
        return u"Static";
    case 0x0083:
        return u"ListBox";
    case 0x0084:
        return u"ScrollBar";
    case 0x0085:
        return u"ComboBox";
    default:
        // The empty name makes readItem refuse the item.
        return {};
    }
}

bool readItem(Reader& in, DialogItemTemplate& item) {
    DWORD helpId = 0;
    WORD ordinal = 0;
    WORD extra = 0;
    std::u16string name;
    if (!in.alignTo4() || !in.dword(helpId) || !in.dword(item.exStyle) || !in.dword(item.style) ||
        !in.shortValue(item.x) || !in.shortValue(item.y) || !in.shortValue(item.cx) ||
        !in.shortValue(item.cy) || !in.dword(item.id) || !in.nameOrOrdinal(name, ordinal)) {
        return false;
    }
    item.className = ordinal != 0 ? ordinalClassName(ordinal) : name;
    // The ordinal is used up by now and is taken again for the title, where its value is dropped.
    if (item.className.empty() || !in.nameOrOrdinal(item.title, ordinal) || !in.word(extra)) {
        return false;
    }
    // The extra bytes are stepped over, not kept; the next item aligns from their end.
    return in.skip(extra);
}

} // namespace

std::optional<DialogTemplate> DialogTemplate::parse(const BYTE* bytes, std::size_t size) {
    if (bytes == nullptr) {
        return std::nullopt;
    }
    Reader in(bytes, size);
    DialogTemplate dialog;
    WORD version = 0;
    WORD signature = 0;
    DWORD helpId = 0;
    WORD count = 0;
    WORD ordinal = 0;
    std::u16string menu;
    // The chain stops at the first failure, so the reads run strictly in the order written.
    if (!in.word(version) || !in.word(signature) || version != 1 || signature != 0xFFFF ||
        !in.dword(helpId) || !in.dword(dialog.exStyle) || !in.dword(dialog.style) ||
        !in.word(count) || !in.shortValue(dialog.x) || !in.shortValue(dialog.y) ||
        !in.shortValue(dialog.cx) || !in.shortValue(dialog.cy) ||
        !in.nameOrOrdinal(menu, ordinal) || !in.nameOrOrdinal(dialog.className, ordinal) ||
        !in.text(dialog.title)) {
        return std::nullopt;
    }
    // Without this bit the template has no font block, and reading one would eat into the first
    // item.
    if ((dialog.style & kSetFont) != 0) {
        WORD weight = 0;
        BYTE italic = 0;
        BYTE charset = 0;
        if (!in.word(dialog.pointSize) || !in.word(weight) || !in.byte(italic) ||
            !in.byte(charset) || !in.text(dialog.faceName)) {
            return std::nullopt;
        }
    }
    // The count is a WORD, so even a damaged header asks for at most 65535 items.
    dialog.items.resize(count);
    for (DialogItemTemplate& item : dialog.items) {
        if (!readItem(in, item)) {
            return std::nullopt;
        }
    }
    return dialog;
}

} // namespace win
