/*
 * Expands a message template in two passes. TemplateReader first cuts the text into literal and
 * insert pieces; only then are the caller's arguments fetched into numbered slots and the pieces
 * rendered in order. The split is needed because a va_list is read forwards, while a template may
 * name %2 before %1 or use one insert twice. A malformed template is thus refused before any
 * argument is read.
 */
#include "platform/text/MessageInserts.h"

#include "platform/WinError.h"
#include "platform/text/SystemMessages.h"
#include "platform/text/WideFormatter.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace win::messageinserts {
namespace {

// One piece of the message: literal text, or insert number with its spec.
struct Piece {
    std::u16string literal;
    int insert = 0; // 0: literal
    std::u16string insertFormat;
};

bool isDigit(WCHAR ch) noexcept {
    return ch >= u'0' && ch <= u'9';
}

// One conversion per insert: a second one would read the slots of the
// following inserts as values of its own type. "%%" is only a character.
bool holdsSecondConversion(const std::u16string& insertFormat) noexcept {
    // After "%%" the index skips both characters. "d%%" passes, while "d%s" and a lone "%" at the
    // end count as a second conversion.
    for (std::size_t i = 0; i < insertFormat.size(); ++i) {
        if (insertFormat[i] != u'%') {
            continue;
        }
        if (i + 1 == insertFormat.size() || insertFormat[i + 1] != u'%') {
            return true;
        }
        ++i;
    }
    return false;
}

// Reads a NUL-terminated template once, moving p_ forward; a second read would not start over. The
// last piece is a literal whenever plain text is added, so text can go to pieces.back().
class TemplateReader {
public:
    TemplateReader(LPCWSTR source, bool ignoreInserts, bool breaksBecomeBlanks) noexcept
        : p_(source), ignoreInserts_(ignoreInserts), breaksBecomeBlanks_(breaksBecomeBlanks) {}

    // False for an insert whose "!spec!" is not closed, is empty or (when
    // inserts are expanded) holds a second conversion.
    bool read(std::vector<Piece>& pieces) {
        pieces.emplace_back();
        while (*p_ != 0) {
            if (*p_ == u'%') {
                if (!readPercent(pieces)) {
                    return false;
                }
                if (ended_) {
                    break;
                }
            } else {
                readPlain(pieces.back().literal);
            }
        }
        return true;
    }

private:
    void readPlain(std::u16string& out) {
        if (breaksBecomeBlanks_ && (*p_ == u'\r' || *p_ == u'\n')) {
            // CR LF counts as one break: "a\r\nb" becomes "a b" with a single blank. Looking at
            // p_[1] stays inside the text, since p_[0] is not the terminator.
            p_ += (p_[0] == u'\r' && p_[1] == u'\n') ? 2 : 1;
            out += u' ';
            return;
        }
        out += *p_++;
    }

    // These escapes work even when inserts are ignored, and the line break of "%n" is not turned
    // into a blank.
    bool readPercent(std::vector<Piece>& pieces) {
        const WCHAR next = p_[1];
        if (next >= u'1' && next <= u'9') {
            return readInsert(pieces);
        }
        std::u16string& out = pieces.back().literal;
        // A "%" at the very end is dropped. Stepping over two units there would pass the
        // terminator and read() would run on beyond the text.
        p_ += next == 0 ? 1 : 2;
        switch (next) {
        case 0:
            break;
        case u'0':
            // "%0" ends the message: read() stops here and the rest of the template is not looked
            // at.
            ended_ = true;
            break;
        case u'n':
            out += u"\r\n";
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        default:
            out += next;
            break;
        }
        return true;
    }

    bool readInsert(std::vector<Piece>& pieces) {
        const LPCWSTR start = p_;
        int number = p_[1] - u'0';
        p_ += 2;
        // At most two digits belong to the number, so "%123" is insert 12 followed by a literal
        // "3".
        if (isDigit(*p_)) {
            number = number * 10 + (*p_++ - u'0');
        }
        std::u16string insertFormat = u"s";
        if (*p_ == u'!') {
            const LPCWSTR end =
                std::find(p_ + 1, p_ + 1 + std::char_traits<WCHAR>::length(p_ + 1), u'!');
            // find stops on the terminator if no closing "!" exists, so *end can be read in either
            // case. A "!" right after the number always opens a spec, so "Hello %1!" is refused.
            if (*end != u'!' || end == p_ + 1) {
                return false;
            }
            insertFormat.assign(p_ + 1, end);
            p_ = end + 1;
        }
        if (ignoreInserts_) {
            // The insert is copied as written, number and spec included, so "%1!d!" stays "%1!d!".
            pieces.back().literal.append(start, p_);
            return true;
        }
        if (holdsSecondConversion(insertFormat)) {
            return false;
        }
        pieces.push_back(Piece{{}, number, insertFormat});
        // The empty literal keeps the last piece open for text: "%1%2" gives empty, 1, empty, 2,
        // empty.
        pieces.emplace_back();
        return true;
    }

    LPCWSTR p_;
    bool ignoreInserts_;
    bool breaksBecomeBlanks_;
    bool ended_ = false;
};

// Insert n reads slots from n on: one per '*' of its spec, then its value.
std::size_t slotsNeeded(const std::vector<Piece>& pieces) {
    std::size_t needed = 0;
    for (const Piece& piece : pieces) {
        if (piece.insert > 0) {
            const auto stars = static_cast<std::size_t>(
                std::count(piece.insertFormat.begin(), piece.insertFormat.end(), u'*'));
            // The maximum is taken because slots are shared, not handed out in turn. "%1!*.*s!"
            // needs 1 + 2 = 3 slots, and "%2" alone needs 2.
            needed = std::max(needed, static_cast<std::size_t>(piece.insert) + stars);
        }
    }
    return needed;
}

} // namespace

DWORD formatMessageFromString(DWORD flags, LPCWSTR source, std::va_list* arguments,
                              std::u16string& text) {
    const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    // Line width is either left alone or set to the full mask, which turns breaks into blanks. An
    // argument array is refused because arguments is read as a va_list.
    if (source == nullptr || (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) ||
        (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        std::vector<Piece> pieces;
        TemplateReader reader(source, (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0,
                              width == FORMAT_MESSAGE_MAX_WIDTH_MASK);
        if (!reader.read(pieces)) {
            return ERROR_INVALID_PARAMETER;
        }
        const std::size_t needed = slotsNeeded(pieces);
        if (needed > 0 && arguments == nullptr) {
            return ERROR_INVALID_PARAMETER;
        }
        std::vector<std::uint64_t> slots(needed);
        for (std::uint64_t& slot : slots) {
            // Every slot up to the highest is fetched, used or not, since an argument can be
            // reached only by reading those before it.
            slot = va_arg(*arguments, unsigned long long);
        }
        text.clear();
        wideformat::StringSink sink(text);
        for (const Piece& piece : pieces) {
            if (piece.insert == 0) {
                text += piece.literal;
                continue;
            }
            // The spec lacks its "%": "%1!08x!" is formatted as "%08x", and a bare "%1" as "%s".
            const std::u16string format = u"%" + piece.insertFormat;
            // Inserts count from 1 and slots from 0, so insert 2 starts at slots[1].
            wideformat::SlotArguments inserts(slots, static_cast<std::size_t>(piece.insert) - 1);
            if (wideformat::formatWide(format.c_str(), inserts, sink) ==
                wideformat::Outcome::Refused) {
                // Earlier pieces are already in text at this point, so its content counts only
                // with ERROR_SUCCESS.
                return ERROR_INVALID_PARAMETER;
            }
        }
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win::messageinserts
