// The configuration document reader: TOML 1.0 text is read as TOML 1.0 reads
// it, and text TOML 1.0 refuses is refused with its line. Each case carries the
// expected reading; when python3 is on the machine, its tomllib reads every
// case too and must agree with the table.
#include "hosting/TomlDocumentReader.h"

#include "support/FreshMachine.h"

#include <cpptoml.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A refused document reads as this text followed by the line it fails on.
constexpr const char* kRefusedAtLine = "refused at line ";

// One row of the table. The reading is compared as an exact string, so key order, number format
// and escapes must follow the dump functions below to the character.
struct Case {
    const char* label;
    std::string text;
    // The document in the form dumpTable writes, or kRefusedAtLine and a line.
    std::string reading;
};

// Built once and shared by the table test and the tomllib test, which pairs rows with output lines
// by their order. A label that starts with "array mixing" has a meaning there: it marks a document
// that tomllib reads although this reader refuses it.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // Read wrongly by cpptoml alone.
        {"CR LF in a multi-line basic string", "a = \"\"\"x\r\ny\"\"\"\r\n", "{a=\"x\\x0Ay\"}"},
        {"CR LF in a multi-line literal string", "a = '''x\r\ny'''\r\nb = 1\r\n",
         "{a=\"x\\x0Ay\",b=1}"},
        {"CR LF after a line-ending backslash", "a = \"\"\"p\\\r\n   q\"\"\"", "{a=\"pq\"}"},
        {"binary digit 2", "a = 0b102", "refused at line 1"},
        {"octal digit 8", "b = 1\na = 0o178", "refused at line 2"},
        // Accepted by cpptoml alone though TOML refuses them.
        {"raw control character in a string", "a = \"x\x01y\"", "refused at line 1"},
        {"raw DEL in a literal string", "\na = 'x\x7Fy'", "refused at line 2"},
        {"raw control character in a comment", "a = 1 # \x02\n", "refused at line 1"},
        {"overlong UTF-8", "a = \"\xC0\x80\"", "refused at line 1"},
        {"UTF-8 surrogate", "a = \"\xED\xA0\x80\"", "refused at line 1"},
        {"truncated UTF-8", "a = \"\xE2\x82\"", "refused at line 1"},
        {"inline table extended by a dotted key", "a = {b = 1}\na.c = 2", "refused at line 2"},
        {"inline table extended by a header", "a = {b = 1}\n[a.c]", "refused at line 2"},
        {"trailing comma in an inline table", "a = {b = 1,}", "refused at line 1"},
        {"dotted key into a table with a header", "[a.b]\nz = 1\n[a]\nb.c = 2",
         "refused at line 4"},
        {"header for a table made by dotted keys", "[t]\nx.y = 1\n[t.x]\nz = 1",
         "refused at line 3"},
        {"month 13", "a = 2020-13-01", "refused at line 1"},
        {"30 February", "a = 2021-02-29", "refused at line 1"},
        {"hour 24", "a = 24:00:00", "refused at line 1"},
        {"zone hours 24", "a = 2020-01-01T00:00:00+24:00", "refused at line 1"},
        {"non-ASCII bare key", "\u00e9 = 1", "refused at line 1"},
        {"bare CR", "a = 1\rb = 2", "refused at line 1"},
        // Refused by cpptoml alone though TOML reads them.
        {"quote just inside a closing \"\"\"", "a = \"\"\"q\"\"\"\"\"", "{a=\"q\\x22\\x22\"}"},
        {"apostrophe just inside a closing '''", "a = '''q''''", "{a=\"q'\"}"},
        {"exponent with leading zeros", "a = 1e06\nb = -2.5E-0_3",
         "{a=1000000,b=-0.0025000000000000001}"},
        {"lower-case t and z", "a = 1979-05-27t07:32:00z", "{a=1979-05-27T07:32:00.000000+00:00}"},
        // Ordinary documents, read alike before and after.
        {"tables and arrays of tables",
         "[logging]\nenable = true\n[[logging.d]]\nn = 'x'\n[[logging.d]]\nn = \"y\\u00e9\"",
         "{logging={d=[{n=\"x\"},{n=\"y\xC3\xA9\"}],enable=true}}"},
        {"underscore after a prefix", "a = 0x_ff", "refused at line 1"},
        {"integers", "a = 0xff\nb = 0o17\nc = -9223372036854775808\nd = 1_000\ne = 0b101",
         "{a=255,b=15,c=-9223372036854775808,d=1000,e=5}"},
        {"floats", "a = +inf\nb = -0.0\nc = 1_000.5\nd = 6.02e23",
         "{a=inf,b=-0,c=1000.5,d=6.02e+23}"},
        {"dates and times",
         "a = 1979-05-27 07:32:00.5-07:00\nb = 1979-05-27T07:32:00\nc = 1979-05-27\nd = 07:32:01",
         "{a=1979-05-27T07:32:00.500000-07:00,b=1979-05-27T07:32:00.000000,c=1979-05-27,"
         "d=07:32:01.000000}"},
        {"escapes", "a = \"t\\tq\\\"b\\\\ \\U0001F600\"",
         "{a=\"t\\x09q\\x22b\\x5C \xF0\x9F\x98\x80\"}"},
        {"quoted and dotted keys", "\"a\\u0041\" = 1\n'a.b' = 2\nc . d = 3\n[ e . \"f g\" ]",
         "{a.b=2,aA=1,c={d=3},e={f g={}}}"},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "a = 1",
         "{a=1}"},
        {"empty document", "", "{}"},
        // Valid TOML whose values cpptoml's tables cannot hold: refused, with the line.
        {"array mixing tables and values", "\na = [1, {b = 2}]", "refused at line 2"},
        {"array mixing kinds of values", "a = [1, 'x']", "refused at line 1"},
    };
    return table;
}

// Writes control characters, DEL, quotes and backslashes as \x and two upper-case hex digits, so a
// line feed becomes \x0A and a reading stays on one line. Bytes above 0x7F pass through, which
// leaves UTF-8 as it is. The function q in the Python script must escape in the same way.
std::string dumpString(const std::string& text) {
    std::string out = "\"";
    char hex[8];
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative; without the cast it would
        // pass the test for being below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '"' || c == '\\' || byte == 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Declared ahead because tables and nodes dump each other recursively.
std::string dumpNode(cpptoml::base& node);

std::string dumpTable(const cpptoml::table& table) {
    // Sorting by key makes the result independent of the order in which the table iterates, and
    // matches sorted() in the script. The order is by character, so a.b comes before aA.
    std::map<std::string, std::string> sorted;
    for (const auto& [key, node] : table) {
        sorted[key] = dumpNode(*node);
    }
    std::string out = "{";
    for (const auto& [key, value] : sorted) {
        // A size above 1 means that an entry already follows the opening brace, so a comma is due.
        out += (out.size() > 1 ? "," : "") + key + "=" + value;
    }
    return out + "}";
}

// Also takes the two datetime types, which pass as their date part.
std::string dumpDate(const cpptoml::local_date& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// The fraction is always six digits of microseconds, so the .5 in 07:32:00.5 comes out as .500000.
std::string dumpTime(const cpptoml::local_time& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%06d", t.hour, t.minute, t.second,
                  t.microsecond);
    return text;
}

// The sign is taken from the total and the digits from its magnitude: -420 gives -07:00. Dividing
// the signed value would lose the sign for offsets under an hour, since -30 / 60 is 0. Zero counts
// as positive, so a z zone reads +00:00.
std::string dumpOffset(int minutes) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                  std::abs(minutes) % 60);
    return text;
}

std::string dumpDouble(double value) {
    char text[48];
    // Seventeen significant digits tell any two doubles apart, at the price of texts like
    // -0.0025000000000000001 for -2.5E-0_3. Whole values print without a point, so 1e06 reads
    // 1000000.
    std::snprintf(text, sizeof text, "%.17g", value);
    // printf may put a sign before nan, so NaN gets one fixed spelling.
    return std::isnan(value) ? "nan" : text;
}

// cpptoml offers its kind tests on non-const nodes only.
std::string dumpNode(cpptoml::base& node) {
    if (node.is_table()) {
        return dumpTable(*node.as_table());
    }
    std::string out = "[";
    // Shared by both array kinds below; as in dumpTable, the size shows whether a comma is needed.
    auto appendElement = [&out](const std::string& element) {
        out += (out.size() > 1 ? "," : "") + element;
    };
    // cpptoml keeps an array of tables as a node kind of its own, apart from plain arrays, so both
    // need a branch. They dump alike because Python sees a list in either case.
    if (node.is_table_array()) {
        for (const auto& table : node.as_table_array()->get()) {
            appendElement(dumpTable(*table));
        }
        return out + "]";
    }
    if (node.is_array()) {
        for (const auto& element : node.as_array()->get()) {
            appendElement(dumpNode(*element));
        }
        return out + "]";
    }
    if (const auto text = node.as<std::string>()) {
        return dumpString(text->get());
    }
    if (const auto flag = node.as<bool>()) {
        return flag->get() ? "true" : "false";
    }
    // Must be asked before double, because cpptoml also hands out an integer node as a double.
    // -9223372036854775808 would then print in exponent form with digits lost.
    if (const auto integer = node.as<std::int64_t>()) {
        return std::to_string(integer->get());
    }
    if (const auto real = node.as<double>()) {
        return dumpDouble(real->get());
    }
    if (const auto stamp = node.as<cpptoml::offset_datetime>()) {
        const cpptoml::offset_datetime& v = stamp->get();
        // The offset is joined into minutes before it is formatted: -7 hours and 0 minutes make
        // -420.
        return dumpDate(v) + "T" + dumpTime(v) + dumpOffset(v.hour_offset * 60 + v.minute_offset);
    }
    if (const auto stamp = node.as<cpptoml::local_datetime>()) {
        return dumpDate(stamp->get()) + "T" + dumpTime(stamp->get());
    }
    if (const auto date = node.as<cpptoml::local_date>()) {
        return dumpDate(date->get());
    }
    if (const auto time = node.as<cpptoml::local_time>()) {
        return dumpTime(time->get());
    }
    // A node of no known kind yields a text that no row expects, so the comparison fails and shows
    // it.
    return "?";
}

// Turns either outcome into one comparable string: the dump of an accepted document, or the
// refusal with the line number cut from the end of the exception's message.
std::string readingOf(const std::string& text) {
    try {
        return dumpTable(*TomlDocumentReader::parse(text));
    } catch (const cpptoml::parse_exception& error) {
        const std::string what = error.what();
        // The last occurrence counts, since the message may quote text that holds the same words.
        // The 9 added below is the length of " at line ".
        const std::size_t at = what.rfind(" at line ");
        // A message without a line gives a reading that equals no row, so a refusal that fails to
        // name its line is a test failure.
        return at == std::string::npos ? "refused without a line: " + what
                                       : kRefusedAtLine + what.substr(at + 9);
    }
}

TEST(TomlDocumentReader, ReadsAsTomlOneReadsOrRefusesWithTheLine) {
    for (const Case& c : cases()) {
        EXPECT_EQ(readingOf(c.text), c.reading) << c.label;
    }
}

// Puts tens of thousands of values on a single line, once as an array that must be refused for its
// mixed kinds and once as a plain array of floats that must be read completely.
TEST(TomlDocumentReader, ReadsManyValuesOnOneLine) {
    std::string text = "a = [";
    for (int i = 0; i < 20000; ++i) {
        text += "1.5e01, '\u00e9', ";
    }
    // The loop leaves a comma before the bracket. TOML allows that in an array, though not in an
    // inline table.
    text += "]";
    EXPECT_EQ(readingOf(text), "refused at line 1"); // mixed kinds, as cpptoml holds them
    std::string floats = "a = [";
    for (int i = 0; i < 20000; ++i) {
        floats += "1.5e01, ";
    }
    floats += "]";
    const auto root = TomlDocumentReader::parse(floats);
    const auto values = root->get_array_of<double>("a");
    // The result is optional, so it is asserted before it is dereferenced.
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 20000u);
    EXPECT_EQ(values->back(), 15.0);
}

// The stream overload must fold CR LF in a multi-line string to a line feed, just as the string
// overload does in the table's first row.
TEST(TomlDocumentReader, ReadsAStreamAsItsText) {
    std::istringstream stream("a = \"\"\"x\r\ny\"\"\"\r\n");
    EXPECT_EQ(dumpTable(*TomlDocumentReader::parse(stream)), "{a=\"x\\x0Ay\"}");
}

// Python's tomllib reads each case; its reading is dumped in the table's form,
// and a document it refuses is marked with kRefusedAtLine (tomllib names the
// line too, but its count differs from ours for a few refusals, so only the
// refusal itself is compared).
constexpr const char* kTomllibDump = R"PY(
import datetime, math, sys, tomllib
sys.stdout.reconfigure(encoding='utf-8')
def q(s):
    return '"' + ''.join('\\x%02X' % ord(c) if ord(c) < 0x20 or c in '"\\\x7f' else c for c in s) + '"'
def t(v):
    return '%02d:%02d:%02d.%06d' % (v.hour, v.minute, v.second, v.microsecond)
def d(v):
    if isinstance(v, dict): return '{' + ','.join(k + '=' + d(v[k]) for k in sorted(v)) + '}'
    if isinstance(v, list): return '[' + ','.join(d(e) for e in v) + ']'
    if isinstance(v, str): return q(v)
    if isinstance(v, bool): return 'true' if v else 'false'
    if isinstance(v, int): return str(v)
    if isinstance(v, float): return 'nan' if math.isnan(v) else '%.17g' % v
    if isinstance(v, datetime.datetime):
        s = '%04d-%02d-%02dT' % (v.year, v.month, v.day) + t(v)
        if v.tzinfo is not None:
            m = int(v.utcoffset().total_seconds()) // 60
            s += '%s%02d:%02d' % ('-' if m < 0 else '+', abs(m) // 60, abs(m) % 60)
        return s
    if isinstance(v, datetime.date): return '%04d-%02d-%02d' % (v.year, v.month, v.day)
    if isinstance(v, datetime.time): return t(v)
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    if data.startswith(b'\xef\xbb\xbf'): data = data[3:]
    try:
        print(d(tomllib.loads(data.decode('utf-8'))))
    except (tomllib.TOMLDecodeError, UnicodeDecodeError):
        print('refused')
)PY";

class TomlDocumentReaderAgainstTomllib : public corvane::testing::FreshMachineTest {};

// Writes each case to a file and hands all of them to one Python process, which prints one line
// per file in argument order. The lines are then matched with the rows by position.
TEST_F(TomlDocumentReaderAgainstTomllib, TomllibReadsEveryCaseAsTheTableSays) {
    if (std::system("python3 -c 'import tomllib' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 with tomllib is not on this machine";
    }
    const auto script = machineFolder() / "dump.py";
    // The temporary stream closes at the end of the statement, so the script is fully on disk
    // before Python starts.
    std::ofstream(script) << kTomllibDump;
    std::string command = "python3 '" + script.string() + "'";
    for (std::size_t i = 0; i < cases().size(); ++i) {
        const auto path = machineFolder() / ("case" + std::to_string(i) + ".toml");
        // Binary mode keeps CR LF, lone CR and malformed UTF-8 exactly as the row has them.
        std::ofstream(path, std::ios::binary) << cases()[i].text;
        command += " '" + path.string() + "'";
    }
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // Reads to the end of the output before pclose, so the script can't stall on a full pipe or
    // lose its reader midway.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    // Refusals are caught inside the script, so a non-zero status means that the script itself
    // broke.
    ASSERT_EQ(pclose(pipe), 0) << output;
    std::istringstream lines(output);
    for (const Case& c : cases()) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << c.label;
        const bool weRefuse = c.reading.starts_with(kRefusedAtLine);
        const bool cppTomlCannotHold = std::string(c.label).starts_with("array mixing");
        // Must come before the test of weRefuse, because these rows expect a refusal from this
        // reader too. Python lists can mix kinds, so here tomllib has to accept the document.
        if (cppTomlCannotHold) {
            EXPECT_NE(line, "refused") << c.label;
        } else if (weRefuse) {
            EXPECT_EQ(line, "refused") << c.label;
        } else {
            EXPECT_EQ(line, c.reading) << c.label;
        }
    }
}

} // namespace
