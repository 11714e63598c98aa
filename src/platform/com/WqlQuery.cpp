/*
 * Parses a query in one pass from left to right, without a token list. parseWql leads a Scanner
 * through SELECT, the property list, FROM and the class name, and gives up at the first part that
 * does not fit. Names are views into the query text until they are copied into the WqlQuery, which
 * therefore does not depend on that text. Whether the class or its properties exist is not checked
 * here.
 */
#include "platform/com/WqlQuery.h"

namespace win::wmi {
namespace {

char16_t lower(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') ? static_cast<char16_t>(ch + (u'a' - u'A')) : ch;
}

bool isBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

bool isNameStart(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'_';
}

bool isNamePart(char16_t ch) {
    return isNameStart(ch) || (ch >= u'0' && ch <= u'9');
}

// Reads the text left to right; every reader skips the blanks before it.
class Scanner {
public:
    explicit Scanner(std::u16string_view text) : text_(text) {}

    std::u16string_view name() {
        skipBlanks();
        const std::size_t start = position_;
        if (position_ < text_.size() && isNameStart(text_[position_])) {
            while (position_ < text_.size() && isNamePart(text_[position_])) {
                ++position_;
            }
        }
        return text_.substr(start, position_ - start);
    }
    // The whole name is read before comparing, so SELECTED is not taken for SELECT. On a mismatch
    // the position goes back to where it was, and the same text can be read again.
    bool keyword(std::u16string_view word) {
        const std::size_t start = position_;
        if (sameName(name(), word)) {
            return true;
        }
        position_ = start;
        return false;
    }
    bool symbol(char16_t ch) {
        skipBlanks();
        if (position_ < text_.size() && text_[position_] == ch) {
            ++position_;
            return true;
        }
        return false;
    }
    bool atEnd() {
        skipBlanks();
        return position_ == text_.size();
    }

private:
    void skipBlanks() {
        while (position_ < text_.size() && isBlank(text_[position_])) {
            ++position_;
        }
    }

    std::u16string_view text_;
    std::size_t position_ = 0;
};

bool readProperties(Scanner& scanner, std::vector<std::u16string>& properties) {
    if (scanner.symbol(u'*')) {
        return true;
    }
    // Each comma demands another name. Keywords are not reserved: in SELECT a, FROM c the list
    // takes FROM as a property, and parseWql then meets c in place of FROM and refuses the text.
    do {
        const std::u16string_view property = scanner.name();
        if (property.empty()) {
            return false;
        }
        properties.emplace_back(property);
    } while (scanner.symbol(u','));
    return true;
}

} // namespace

bool sameName(std::u16string_view left, std::u16string_view right) noexcept {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (lower(left[i]) != lower(right[i])) {
            return false;
        }
    }
    return true;
}

std::optional<WqlQuery> parseWql(std::u16string_view text) {
    Scanner scanner(text);
    WqlQuery query;
    if (!scanner.keyword(u"SELECT") || !readProperties(scanner, query.properties) ||
        !scanner.keyword(u"FROM")) {
        return std::nullopt;
    }
    query.className = std::u16string(scanner.name());
    // atEnd refuses whatever follows the class name, such as a WHERE clause or a semicolon.
    if (query.className.empty() || !scanner.atEnd()) {
        return std::nullopt;
    }
    return query;
}

} // namespace win::wmi
