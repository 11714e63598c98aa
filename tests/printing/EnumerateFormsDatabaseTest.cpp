// The flat listing of a queue's forms: its exact text, the cases that give no
// text, and xmllint reading every listing, names and keywords that look like
// markup included, back to what the spooler holds.
#include "printing/EnumerateFormsDatabase.h"
#include "platform/WinError.h"
#include "platform/com/TaskMemory.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrinterHandles.h"
#include "printing/CForms.h"
#include "text/CXString.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace win;

// No line break follows the opening Forms tag, so the tab of the first form comes right after it.
// The expected texts below are compared character by character and depend on this.
constexpr char16_t kHeader[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Forms>";

// Makes the imageable area the whole sheet: left and top are 0, right is the width and bottom the
// height. Sizes are in thousandths of a millimetre, so 215900 is 215.9 mm. With the keyword left
// empty, the listing uses the form's name as its keyword.
machine::MachineForm sheet(std::u16string name, LONG width, LONG height, std::string keyword = {}) {
    return {std::move(name), width, height, 0, 0, width, height, std::move(keyword)};
}

// What one call gave back, copied out so that the tests need not free anything. The result starts
// at -1, so a listing that was never filled in can't pass for success. The length is kept as
// reported, with the terminating zero counted.
struct Listing {
    HRESULT result = -1;
    bool hasText = false;
    std::u16string text;
    unsigned int length = 0;
};

// Each test starts from one queue and one built-in form, which makes the ids in the expected texts
// predictable: the built-in form is number 1 and the next form added is number 2.
class EnumerateFormsDatabaseTest : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({u"Office", u"Some Driver", u"USB001", 0}), 0u);
        // Replaces the whole built-in set. With the usual set in place the exact texts and the
        // element positions used below would not hold.
        ASSERT_EQ(machine::replaceBuiltInForms({sheet(u"Letter", 215900, 279400)}), 0u);
    }

    // Calls the function and takes over its text. The outputs are filled with marker values first,
    // so that a call which leaves them alone can be told from one that sets them to null and zero.
    static Listing list(const char16_t* queue, bool builtIn, bool printerForms) {
        Listing listing;
        WCHAR* xml = reinterpret_cast<WCHAR*>(1);
        listing.length = 12345;
        listing.result =
            EnumerateFormsDatabase(queue, builtIn, printerForms, &xml, &listing.length);
        listing.hasText = xml != nullptr;
        if (xml != nullptr) {
            // The reported length includes the terminating zero, which must not become part of the
            // text. The test for zero keeps the unsigned subtraction from wrapping around.
            listing.text.assign(xml, listing.length > 0 ? listing.length - 1 : 0);
            EXPECT_EQ(xml[listing.length - 1], 0);
            // The caller owns the text, and it comes from the COM task allocator, so delete or
            // free would be the wrong way to release it.
            CoTaskMemFree(xml);
        }
        return listing;
    }

    // Goes through the spooler's own calls, so the form is stored as a user form. OpenPrinterW
    // takes a pointer to writable text, hence the local copy of the queue name.
    static void addUserForm(const char16_t* name, LONG width, LONG height) {
        std::u16string queue = u"Office";
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(queue.data(), &printer, nullptr));
        FORM_INFO_1W form{
            FORM_USER, const_cast<LPWSTR>(name), {width, height}, {0, 0, width, height}};
        EXPECT_TRUE(CForms::AddFormW(printer, &form));
        ClosePrinter(printer);
    }

    // The shell's exit status, and its answer without the line break
    // xmllint ends it with.
    static int run(const std::string& command, std::string& output) {
        output.clear();
        // Error output is joined to the normal output, so that a complaint from xmllint can be
        // shown in the failure message.
        FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
        if (pipe == nullptr) {
            return -1;
        }
        char chunk[512];
        // Reads until the pipe is drained. Closing it earlier could end a command that still has
        // something to write.
        for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
            output.append(chunk, got);
        }
        // Takes off one line break at most, so a break that belongs to the value itself would
        // survive and be compared.
        if (!output.empty() && output.back() == '\n') {
            output.pop_back();
        }
        return ::pclose(pipe);
    }

    // The converted text ends with a zero byte, which is left out because XML does not allow one.
    // Binary mode keeps the line breaks as they are. The stream is a temporary that closes at the
    // end of its statement, so the file is complete when the path is returned. A second call
    // overwrites the first file.
    std::filesystem::path writeUtf8(const std::u16string& text) const {
        const std::vector<char> utf8 =
            CXString(text.c_str(), static_cast<int>(text.size())).GetAsUtf8();
        const std::filesystem::path file = machineFolder() / "forms.xml";
        std::ofstream(file, std::ios::binary)
            .write(utf8.data(), static_cast<std::streamsize>(utf8.size() - 1));
        return file;
    }
};

TEST_F(EnumerateFormsDatabaseTest, AListingOfOneFormIsExact) {
    const Listing listing = list(u"Office", true, true);
    EXPECT_EQ(listing.result, 0);
    ASSERT_TRUE(listing.hasText);
    const std::u16string expected =
        std::u16string(kHeader) +
        u"\t<Form id=\"1\" type=\"built_in\" width=\"215900\" height=\"279400\" ia_left=\"0\""
        u" ia_top=\"0\" ia_right=\"215900\" ia_bottom=\"279400\" keyword=\"Letter\">"
        u"<![CDATA[Letter]]></Form>\r\n"
        u"</Forms>";
    EXPECT_EQ(listing.text, expected);
    // The extra one is the terminating zero.
    EXPECT_EQ(listing.length, expected.size() + 1);
}

// The built-in form is left out, yet the ids start at 2: numbers are given before the filter is
// applied, so a form keeps its id whichever kinds are asked for. The user form has no keyword and
// shows its name, while the printer form shows its own "LBL".
TEST_F(EnumerateFormsDatabaseTest, EachKindOfFormIsTypedAndNumbered) {
    addUserForm(u"Receipt", 80000, 200000);
    ASSERT_EQ(
        machine::installDriverForms({{u"Label", 101600, 152400, 3000, 3000, 98600, 149400, "LBL"}}),
        0u);
    const Listing listing = list(u"Office", false, true);
    ASSERT_TRUE(listing.hasText);
    EXPECT_EQ(listing.text,
              std::u16string(kHeader) +
                  u"\t<Form id=\"2\" type=\"user\" width=\"80000\" height=\"200000\" ia_left=\"0\""
                  u" ia_top=\"0\" ia_right=\"80000\" ia_bottom=\"200000\" keyword=\"Receipt\">"
                  u"<![CDATA[Receipt]]></Form>\r\n"
                  u"\t<Form id=\"3\" type=\"printer\" width=\"101600\" height=\"152400\""
                  u" ia_left=\"3000\" ia_top=\"3000\" ia_right=\"98600\" ia_bottom=\"149400\""
                  u" keyword=\"LBL\"><![CDATA[Label]]></Form>\r\n"
                  u"</Forms>");
}

// All of these cases return 0, failures included. A caller has to look at the text pointer, since
// the result does not tell an empty listing from a failing spooler.
TEST_F(EnumerateFormsDatabaseTest, NoFormsOrNoQueueGiveNoText) {
    const struct {
        const char* what;
        const char16_t* queue;
        bool builtIn;
        const char* failing; // a spooler or allocator call that fails, if any
    } cases[] = {
        {"a queue that cannot be opened", u"No Such Queue", true, nullptr},
        {"every form left out", u"Office", false, nullptr},
        {"a failing spooler", u"Office", true, "EnumFormsW"},
        {"no memory for the text", u"Office", true, "CoTaskMemAlloc"},
    };
    for (const auto& empty : cases) {
        // Lives for one turn of the loop, so the forced failure is lifted before the next case
        // starts.
        std::optional<machine::ScopedFailure> failure;
        if (empty.failing != nullptr) {
            failure.emplace(empty.failing, ERROR_NOT_ENOUGH_MEMORY);
        }
        const Listing listing = list(empty.queue, empty.builtIn, true);
        EXPECT_EQ(listing.result, 0) << empty.what;
        EXPECT_FALSE(listing.hasText) << empty.what;
        EXPECT_EQ(listing.length, 0u) << empty.what;
    }

    // Null arguments change nothing.
    WCHAR* xml = reinterpret_cast<WCHAR*>(1);
    // The 1 in the pointer and the 7 here are marks: if any of the three calls wrote to its
    // remaining output, the checks at the end would notice.
    unsigned int length = 7;
    EXPECT_EQ(EnumerateFormsDatabase(nullptr, true, true, &xml, &length), 0);
    EXPECT_EQ(EnumerateFormsDatabase(u"Office", true, true, nullptr, &length), 0);
    EXPECT_EQ(EnumerateFormsDatabase(u"Office", true, true, &xml, nullptr), 0);
    EXPECT_EQ(xml, reinterpret_cast<WCHAR*>(1));
    EXPECT_EQ(length, 7u);
}

// The exact texts above can't show whether a parser agrees with the escaping. A name that holds
// "]]>" would end its CDATA section early, and a keyword with a quote would end its attribute, so
// both are read back through a real parser.
TEST_F(EnumerateFormsDatabaseTest, XmllintReadsEveryListingBackToTheForms) {
    std::string probe;
    if (run("command -v xmllint", probe) != 0) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    // Names and keywords as the spooler holds them, and as a reader of the
    // listing must get them back.
    const struct {
        std::u16string name;
        std::string keyword;
        std::string readName;
        std::string readKeyword;
    } forms[] = {
        {u"Ends ]]> here", "plain", "Ends ]]> here", "plain"},
        {u"]]>]]>", "&", "]]>]]>", "&"},
        {u"Bracket]", "<\"quoted\"> & more", "Bracket]", "<\"quoted\"> & more"},
        {u"Caf\u00e9 & <Bar>", "caf\xc3\xa9", "Caf\xc3\xa9 & <Bar>", "caf\xc3\xa9"},
    };
    std::vector<machine::MachineForm> driverForms;
    for (const auto& form : forms) {
        driverForms.push_back(sheet(form.name, 1000, 2000, form.keyword));
    }
    ASSERT_EQ(machine::installDriverForms(driverForms), 0u);
    // Added after the driver forms, so it comes last and leaves their positions alone. It has no
    // keyword of its own, which sends the awkward name through the attribute escaping as well.
    addUserForm(u"User ]]> & \"form\"", 3000, 4000);

    for (const bool builtIn : {true, false}) {
        const Listing listing = list(u"Office", builtIn, true);
        ASSERT_TRUE(listing.hasText);
        const std::string file = writeUtf8(listing.text).string();
        std::string output;
        // Checks that the listing is well formed before single values are asked for; a broken
        // listing then fails with the parser's own message.
        EXPECT_EQ(run("xmllint --noout '" + file + "'", output), 0) << output;
        // XPath counts from 1. With the built-in form listed, it is Form[1] and the driver forms
        // start at 2; without it they start at 1.
        const int first = builtIn ? 2 : 1;
        for (std::size_t i = 0; i < std::size(forms); ++i) {
            const std::string form = "/Forms/Form[" + std::to_string(first + i) + "]";
            ASSERT_EQ(run("xmllint --xpath 'string(" + form + ")' '" + file + "'", output), 0);
            EXPECT_EQ(output, forms[i].readName);
            ASSERT_EQ(run("xmllint --xpath 'string(" + form + "/@keyword)' '" + file + "'", output),
                      0);
            EXPECT_EQ(output, forms[i].readKeyword);
        }
        // The type is in double quotes because the whole expression stands inside the shell's
        // single quotes.
        const std::string user = "/Forms/Form[@type=\"user\"]";
        ASSERT_EQ(run("xmllint --xpath 'string(" + user + ")' '" + file + "'", output), 0);
        EXPECT_EQ(output, "User ]]> & \"form\"");
        ASSERT_EQ(run("xmllint --xpath 'string(" + user + "/@keyword)' '" + file + "'", output), 0);
        EXPECT_EQ(output, "User ]]> & \"form\"");
    }
}

// Guards against escaping too much. A lone "]" or ">" does not end a CDATA section, and a single
// quote is harmless inside double quotes, so these must come out unchanged. Searching for a part
// of the listing keeps ids and sizes out of the check.
TEST_F(EnumerateFormsDatabaseTest, OrdinaryNamesAndKeywordsComeOutAsTheyAre) {
    ASSERT_EQ(machine::installDriverForms(
                  {sheet(u"Half ] bracket > and 'quote'", 1000, 1000, "Half ] bracket 'quote'")}),
              0u);
    const Listing listing = list(u"Office", false, true);
    ASSERT_TRUE(listing.hasText);
    EXPECT_NE(listing.text.find(u"keyword=\"Half ] bracket 'quote'\">"
                                u"<![CDATA[Half ] bracket > and 'quote']]></Form>\r\n"),
              std::u16string::npos);
}

} // namespace
