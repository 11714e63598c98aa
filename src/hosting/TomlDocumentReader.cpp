#include "hosting/TomlDocumentReader.h"

#include "platform/toml/CppToml.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One replacement of a byte range of the text.
struct TextEdit {
    std::size_t begin;
    std::size_t end;
    std::string replacement;
};

// Maps toml++'s positions (1-based line, 1-based column counted in code
// points) to byte offsets of the text in constant time, so that a document of
// many values on one line costs no more than one of many lines.
class PositionMap {
public:
    // The text has been checked as UTF-8, so its lead bytes mark the code points.
    explicit PositionMap(std::string_view text) {
        lineStarts_.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                codePointStarts_.push_back(i);
            }
            if (text[i] == '\n') {
                lineStarts_.push_back(codePointStarts_.size());
            }
        }
        codePointStarts_.push_back(text.size()); // the end, where a last value may end
    }

    std::size_t offsetOf(const toml::source_position& position) const {
        return codePointStarts_.at(lineStarts_.at(position.line - 1) + position.column - 1);
    }

private:
    std::vector<std::size_t> codePointStarts_; // byte offset of every code point
    std::vector<std::size_t> lineStarts_;      // index of each line's first code point
};

toml::table checkAsToml(std::string_view text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        throw cpptoml::parse_exception(std::string(error.description()), error.source().begin.line);
    }
}

void appendHexEscape(std::string& out, unsigned char byte) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    out += "\\u00";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

// One basic string with every character cpptoml could misread escaped: its
// multi-line and literal forms mishandle quotes before the closing delimiter.
std::string basicStringLiteral(std::string_view value) {
    std::string out = "\"";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            appendHexEscape(out, byte);
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// cpptoml refuses leading zeros in an exponent, which TOML allows ("1e06",
// "1e0_6"); the exponent's digits are written again without them.
std::string floatWithoutExponentZeros(std::string_view literal) {
    const std::size_t e = literal.find_first_of("eE");
    if (e == std::string_view::npos) {
        return std::string(literal);
    }
    std::size_t digits = e + 1;
    if (digits < literal.size() && (literal[digits] == '+' || literal[digits] == '-')) {
        ++digits;
    }
    std::string exponent;
    std::copy_if(literal.begin() + static_cast<std::ptrdiff_t>(digits), literal.end(),
                 std::back_inserter(exponent), [](char c) { return c != '_'; });
    const std::size_t firstSignificant =
        std::min(exponent.find_first_not_of('0'), exponent.size() - 1);
    return std::string(literal.substr(0, digits)) + exponent.substr(firstSignificant);
}

// cpptoml reads only the upper-case 'T' and 'Z' of a date-time.
std::string upperCaseDateTimeLetters(std::string_view literal) {
    std::string out(literal);
    std::replace(out.begin(), out.end(), 't', 'T');
    std::replace(out.begin(), out.end(), 'z', 'Z');
    return out;
}

class CppTomlForms {
public:
    explicit CppTomlForms(std::string_view text) : text_(text), positions_(text) {}

    void collect(const toml::node& node) {
        if (const toml::table* table = node.as_table()) {
            for (const auto& [key, child] : *table) {
                collect(child);
            }
        } else if (const toml::array* array = node.as_array()) {
            for (const toml::node& element : *array) {
                collect(element);
            }
        } else if (const auto* string = node.as_string()) {
            replace(node, basicStringLiteral(string->get()));
        } else if (node.is_floating_point()) {
            replace(node, floatWithoutExponentZeros(literalOf(node)));
        } else if (node.is_date_time()) {
            replace(node, upperCaseDateTimeLetters(literalOf(node)));
        }
    }

    // The text with the edits applied and every CR LF made an LF: once the
    // text is valid TOML a CR stands only before an LF, and cpptoml drops it
    // inside multi-line strings instead of reading a line end.
    std::string apply() {
        std::sort(edits_.begin(), edits_.end(),
                  [](const TextEdit& a, const TextEdit& b) { return a.begin < b.begin; });
        std::string out;
        out.reserve(text_.size());
        std::size_t copied = 0;
        for (const TextEdit& edit : edits_) {
            out.append(text_.substr(copied, edit.begin - copied));
            out += edit.replacement;
            copied = edit.end;
        }
        out.append(text_.substr(copied));
        std::erase(out, '\r');
        return out;
    }

private:
    std::string_view literalOf(const toml::node& node) const {
        const std::size_t begin = positions_.offsetOf(node.source().begin);
        return text_.substr(begin, positions_.offsetOf(node.source().end) - begin);
    }

    void replace(const toml::node& node, std::string replacement) {
        const std::size_t begin = positions_.offsetOf(node.source().begin);
        const std::size_t end = positions_.offsetOf(node.source().end);
        if (text_.substr(begin, end - begin) != replacement) {
            edits_.push_back(TextEdit{begin, end, std::move(replacement)});
        }
    }

    std::string_view text_;
    PositionMap positions_;
    std::vector<TextEdit> edits_;
};

} // namespace

std::shared_ptr<cpptoml::table> TomlDocumentReader::parse(std::istream& stream) {
    std::string text;
    char chunk[4096];
    while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(stream.gcount()));
    }
    return parse(std::string_view(text));
}

std::shared_ptr<cpptoml::table> TomlDocumentReader::parse(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    const toml::table checked = checkAsToml(text);
    CppTomlForms forms(text);
    forms.collect(checked);
    std::istringstream normalised(forms.apply());
    return cpptoml::parser(normalised).parse();
}
