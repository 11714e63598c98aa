// The parser's loads: what loads nothing, files that are no files, the
// failures and their codes, the UTF-8 check and repair, a parser without a
// document, and the current directory of a validating load.
#include "XmlParserTestSupport.h"

#include "errors/CPKpifParseException.h"
#include "errors/MockExceptionFacilityHost.h"
#include "platform/WinError.h"
#include "platform/com/ComError.h"
#include "platform/kernel/Files.h"
#include "platform/machine/FaultInjection.h"
#include "support/CaptureException.h"
#include "support/FreshMachine.h"
#include "xml/XmlDomDocument.h"
#include "xml/XmlDomElement.h"
#include "xml/XmlDomNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using corvane::testing::captureException;
using corvane::testing::MockExceptionFacilityHost;
using corvane::testing::ScopedGlobalExceptionFacilityHost;
using corvane::testing::serialised;
using ::testing::_;
using ::testing::HasSubstr;
using ::testing::Return;
using ::testing::StartsWith;
using ::testing::StrEq;

// Gives the root element as UTF-8 text, so a test can compare it before and after a call to learn
// whether the held document was replaced. The answer for a missing root has no closing tag, so no
// serialised element can equal it.
std::string rootText(MicrosoftXmlParser& parser) {
    auto root = parser.getDocument()->getDocumentElement();
    return root->isValid() ? std::string(root->getNode()->getXml().GetAsUtf8().data()) : "<none>";
}

class MicrosoftXmlParserLoad : public corvane::testing::FreshMachineTest {
protected:
    // An empty system id and no validation. The tests that need a system id or a failing start
    // build their own parser.
    MicrosoftXmlParser parser{CXString(), false};
};

TEST_F(MicrosoftXmlParserLoad, NullEmptyAndZeroLengthInputsLoadNothing) {
    // Loads a document first so that the empty inputs below have something to lose: an unchanged
    // root shows that they neither loaded nor cleared anything.
    parser.parse(CPString("<kept/>"));
    unsigned char bytes[] = "<other/>";
    // The null pointer comes with a length of 8 and the real buffer with a length of 0, so each
    // condition is tried without the other.
    parser.parse(nullptr, 8);
    parser.parse(bytes, 0);
    parser.parse(CXString());
    parser.parse(CPString());
    EXPECT_EQ(rootText(parser), "<kept/>");
    // A real load after the ignored ones shows that the parser still replaces its document.
    parser.parse(CXString(u"<wide>\u00e9</wide>"));
    EXPECT_EQ(rootText(parser), "<wide>\u00e9</wide>");
}

TEST_F(MicrosoftXmlParserLoad, AFolderOrAMissingPathIsNoFile) {
    parser.parse(CPString("<kept/>"));
    const std::string folder = machineFolder().string();
    // For all three paths the answer is false without an exception, and the document already held
    // stays.
    EXPECT_FALSE(parser.parseThisFile(CXString(folder.c_str())));
    EXPECT_FALSE(parser.parseThisFile(CXString((folder + "/missing.xml").c_str())));
    EXPECT_FALSE(parser.parseThisFile(CXString()));
    EXPECT_EQ(rootText(parser), "<kept/>");

    const std::filesystem::path empty = machineFolder() / "empty.xml";
    std::ofstream(empty).flush();
    // A file of zero bytes does exist, so the answer is true, yet nothing is loaded. True
    // therefore means that the file was found, not that the document changed.
    EXPECT_TRUE(parser.parseThisFile(CXString(empty.string().c_str())));
    EXPECT_EQ(rootText(parser), "<kept/>");

    const std::filesystem::path file = machineFolder() / "doc.xml";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the parser opens it.
    std::ofstream(file) << "<doc n='1'><x/></doc>";
    EXPECT_TRUE(parser.parseThisFile(CXString(file.string().c_str())));
    EXPECT_EQ(rootText(parser), "<doc n=\"1\"><x/></doc>");
}

TEST_F(MicrosoftXmlParserLoad, ADocumentCutShortIsReportedWithWhereItBroke) {
    const auto thrown =
        captureException<CPKpifParseException>([&] { parser.parse(CPString("<a>\n<b>text")); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->GetCode(), CPKpifParseException::ERROR_REPORTED_DURING_PARSE);
    // The prefix ends just before the column number, so the line is pinned and the column is not.
    EXPECT_THAT(thrown->getExceptionMessage(),
                StartsWith("Failure to parse the XML: MSXML Parse Error in '' on line 2 and "
                           "column "));
    EXPECT_THAT(thrown->getExceptionMessage(), HasSubstr("from start of file)\r\n\t<b>text\r\n"));
    // One code written twice: 0xc00cf001 read as a signed 32-bit number is -1072893951.
    EXPECT_THAT(thrown->getExceptionMessage(), HasSubstr("Error Code -1072893951/0xc00cf001: "));
}

TEST_F(MicrosoftXmlParserLoad, MalformedUtf8IsReportedOnceAndLoadedWithQuestionMarks) {
    ::testing::StrictMock<MockExceptionFacilityHost> host;
    const ScopedGlobalExceptionFacilityHost facility(host);
    // The input holds two bad bytes but one report is expected, and the strict mock fails the test
    // on a second. The parse then returns normally.
    EXPECT_CALL(host, allowForExceptionDebugOnThrow(StrEq("CPExceptionInvalidUtf8"), _))
        .WillOnce(Return(false));
    // 0xE9 opens a three-byte sequence that the space cannot continue, and 0xFF occurs nowhere in
    // UTF-8. Each becomes one question mark, and the space and the exclamation mark after them are
    // kept.
    unsigned char bytes[] = "<a>caf\xE9 \xFF!</a>";
    // The size of the array counts the literal's terminating zero, which is no part of the
    // document.
    parser.parse(bytes, sizeof bytes - 1);
    EXPECT_EQ(rootText(parser), "<a>caf? ?!</a>");
}

TEST_F(MicrosoftXmlParserLoad, BytesThatAreNotMeantAsUtf8SkipTheCheck) {
    ::testing::StrictMock<MockExceptionFacilityHost> host;
    const ScopedGlobalExceptionFacilityHost facility(host);
    // A first byte of zero: the check is skipped, and the engine refuses the
    // bytes by itself.
    EXPECT_CALL(host, allowForExceptionDebugOnThrow(StrEq("CPKpifParseException"), _))
        .WillOnce(Return(false));
    // The 0xFF would fail a UTF-8 check, and the strict host would then meet a report it does not
    // expect. The array is no string literal, so its whole size is passed below.
    unsigned char zeroFirst[] = {0, '<', 'a', 0xFF, '/', '>'};
    EXPECT_THROW(parser.parse(zeroFirst, sizeof zeroFirst), CPKpifParseException);

    // Another declared encoding, and UTF-16 after its byte-order mark, load
    // their characters whole.
    unsigned char latin1[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>";
    // The host's one expected call is used up by now, so a UTF-8 report about the lone 0xE9 would
    // fail the test.
    parser.parse(latin1, sizeof latin1 - 1);
    EXPECT_EQ(rootText(parser), "<a>caf\u00e9</a>");
    // Little-endian: the mark FF FE, then the low byte and a zero for each of eight characters, 18
    // bytes in all. The last zero written belongs to the final character; the terminator behind it
    // is cut off by the size below.
    unsigned char utf16[] = "\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0";
    parser.parse(utf16, sizeof utf16 - 1);
    EXPECT_EQ(rootText(parser), "<a>\u00e9</a>");
}

TEST_F(MicrosoftXmlParserLoad, AStreamThatCannotBeMadeLeavesAsALoadFailure) {
    // The named call fails with this code until the object leaves scope.
    const win::machine::ScopedFailure failure("SHCreateMemStream", win::ERROR_NOT_ENOUGH_MEMORY);
    const auto thrown =
        captureException<CPKpifParseException>([&] { parser.parse(CPString("<a/>")); });
    ASSERT_TRUE(thrown);
    // This code sets a failure of the machinery apart from a malformed document, which gives
    // ERROR_REPORTED_DURING_PARSE.
    EXPECT_EQ(thrown->GetCode(), CPKpifParseException::XMLEXCEPTION_RAISED_DURING_PARSE);
    // The out-of-memory exception does not leave by itself: its type and details survive as text
    // in the message of the parse exception.
    EXPECT_THAT(thrown->getExceptionMessage(),
                StartsWith("CPException caught. Derived type: 'CPExceptionOutOfMemory' "
                           "Details:\r\n\r\n"));
    EXPECT_THAT(thrown->getExceptionMessage(),
                HasSubstr("NULL handle returned from GlobalAlloc("
                          "GMEM_FIXED, 4) GetLastError() = Not enough memory"));
}

TEST_F(MicrosoftXmlParserLoad, WithoutADocumentEveryOperationFails) {
    // Must come before the parser is built. The constructor lets the failure pass without
    // throwing, and it shows when the document is used.
    const win::machine::ScopedFailure failure("CoCreateInstance",
                                              static_cast<win::DWORD>(win::E_NOINTERFACE));
    MicrosoftXmlParser none(CXString(), false);
    EXPECT_THROW(none.getDocument()->getDocumentElement(), win::_com_error);
    const auto load = captureException<CPKpifParseException>([&] { none.parse(CPString("<a/>")); });
    ASSERT_TRUE(load);
    EXPECT_EQ(load->GetCode(), CPKpifParseException::XMLEXCEPTION_RAISED_DURING_PARSE);
    // 0x80004003 is E_POINTER, not the E_NOINTERFACE injected above: the report is about using a
    // missing document, not about why it could not be created.
    EXPECT_THAT(load->getExceptionMessage(),
                StartsWith("COM Exception caught during XML parse: _com_error - Code=0x80004003."));
    const auto save = captureException<CPKpifParseException>([&] { serialised(none, false); });
    ASSERT_TRUE(save);
    EXPECT_EQ(save->GetCode(), CPKpifParseException::XMLEXCEPTION_RAISED_DURING_XML_GENERATION);
    EXPECT_THAT(save->getExceptionMessage(),
                StartsWith("COM Exception caught during XML generation: _com_error - "
                           "Code=0x80004003."));
    const auto indented = captureException<CPKpifParseException>([&] { serialised(none, true); });
    ASSERT_TRUE(indented);
    EXPECT_EQ(indented->GetCode(), CPKpifParseException::XMLEXCEPTION_RAISED_DURING_XML_GENERATION);
    // Unlike parsing and serialising, the save to a file does not turn the COM error into a parse
    // exception, so callers meet it as it is.
    const auto toFile = captureException<win::_com_error>(
        [&] { none.SaveXmlToFile(CXString((machineFolder() / "x.xml").string().c_str())); });
    ASSERT_TRUE(toFile);
    EXPECT_EQ(toFile->Error(), win::E_POINTER);
}

// The buffer starts zeroed, so a call that writes nothing gives an empty string.
std::string currentDirectory() {
    win::WCHAR buffer[win::MAX_PATH] = {};
    win::GetCurrentDirectoryW(win::MAX_PATH, buffer);
    return std::string(CXString(buffer).GetAsUtf8().data());
}

// A document large enough that its load lasts while another thread looks.
std::string largeDocument() {
    std::string xml = "<r>";
    // Comes to about 2.6 million bytes. A much smaller document could be loaded before the
    // observer has compared the directory even once.
    for (int i = 0; i < 100000; ++i) {
        xml += "<e n=\"" + std::to_string(i) + "\">some text</e>";
    }
    return xml + "</r>";
}

TEST_F(MicrosoftXmlParserLoad, ValidatingMakesTheSystemIdsFolderCurrentForTheLoad) {
    const std::filesystem::path folder = machineFolder() / "docs";
    std::filesystem::create_directory(folder);
    const std::string before = currentDirectory();
    // The folder starts after the first double quote and ends at the last backslash.
    std::string windowsFolder = "Z:" + folder.string();
    // Gives the path the form in which the current directory is reported, since the observer
    // compares whole strings: /tmp/docs becomes Z:\tmp\docs.
    std::replace(windowsFolder.begin(), windowsFolder.end(), '/', '\\');
    // The named catalog file is not created; the test needs its folder alone.
    const std::string systemId = "\"" + windowsFolder + "\\catalog.xml\"";
    MicrosoftXmlParser validating(CXString(systemId.c_str()), true);

    // Both threads use these flags, hence atomics: looking says the observer runs, loading tells
    // it when to give up, and sawFolder carries the result.
    std::atomic<bool> loading{true};
    std::atomic<bool> sawFolder{false};
    std::atomic<bool> looking{false};
    // The current directory belongs to the whole process, so a second thread can watch it while
    // this one is busy in the parse.
    std::thread observer([&] {
        looking = true;
        while (loading && !sawFolder) {
            sawFolder = currentDirectory() == windowsFolder;
        }
    });
    // Without this wait the load could be over before the observer has started.
    while (!looking) {
        std::this_thread::yield();
    }
    validating.parse(CPString(largeDocument().c_str()));
    // Must be cleared before the join: an observer that has not seen the folder would otherwise
    // loop for good.
    loading = false;
    observer.join();
    EXPECT_TRUE(sawFolder);
    EXPECT_EQ(currentDirectory(), before);

    // A failing load puts it back as well.
    EXPECT_THROW(validating.parse(CPString("<r>")), CPKpifParseException);
    EXPECT_EQ(currentDirectory(), before);
    // And so does a failure raised while the folder is current.
    const win::machine::ScopedFailure failure("CoCreateInstance",
                                              static_cast<win::DWORD>(win::E_NOINTERFACE));
    MicrosoftXmlParser withoutDocument(CXString(systemId.c_str()), true);
    EXPECT_THROW(withoutDocument.parse(CPString("<r/>")), CPKpifParseException);
    EXPECT_EQ(currentDirectory(), before);
}

} // namespace
