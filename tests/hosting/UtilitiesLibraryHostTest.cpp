// The library host's free functions: the XML parser, the exception
// conversions and the COM error text.
#include "hosting/UtilitiesLibraryHost.h"
#include "compression/CabCompressedBuffer.h"
#include "errors/CPKpifParseException.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComError.h"
#include "platform/machine/FaultInjection.h"
#include "system/user/Application.h"
#include "values/ByteBuffer.h"
#include "xml/MicrosoftXmlParser.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Copies the characters into a std::string, so the result doesn't depend on how long the value
// from GetAsUtf8 lives.
std::string utf8(const CXString& text) {
    return std::string(text.GetAsUtf8().data());
}

// Makes inherited members callable from the tests through using-declarations and takes over the
// base constructors, adding no behaviour of its own.
class ParserProbe : public MicrosoftXmlParser {
public:
    using MicrosoftXmlParser::doValidationOnParse;
    using MicrosoftXmlParser::getSystemId;
    using MicrosoftXmlParser::hasEmptyDocument;
    using MicrosoftXmlParser::MicrosoftXmlParser;
};

// Runs work on a thread of its own, so each case starts without an apartment.
template <class Work>
void onFreshThread(Work work) {
    // COM initialisation belongs to a thread, so a new thread starts with none and leaves nothing
    // to the next case. The join keeps the caller waiting until work is done. An exception that
    // escaped work would end the process through std::terminate, so a case has to catch what it
    // expects.
    std::thread(work).join();
}

TEST(UtilitiesLibraryHost, CreatesAnXmlParserInASingleThreadedApartment) {
    onFreshThread([] {
        std::unique_ptr<KelvoXmlParser> parser =
            UtilitiesLibraryHost::CreateMicrosoftXmlParser(CXString(u"C:\\Data\\doc.xml"), false);
        EXPECT_NE(dynamic_cast<MicrosoftXmlParser*>(parser.get()), nullptr);
        // The thread is in a single-threaded apartment now.
        EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED), win::RPC_E_CHANGED_MODE);
        // Destroyed explicitly and on this thread, since COM has to be left on the thread that
        // entered it.
        parser.reset();
        // The parser's initialisation was paid back.
        EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED), win::S_OK);
        win::CoUninitialize();
    });
}

TEST(UtilitiesLibraryHost, TheParserKeepsItsArgumentsAndStartsEmpty) {
    onFreshThread([] {
        const ParserProbe parser(CXString(u"C:\\Data\\doc.xml"), true);
        EXPECT_EQ(utf8(parser.getSystemId()), "C:\\Data\\doc.xml");
        EXPECT_TRUE(parser.doValidationOnParse());
        EXPECT_TRUE(parser.hasEmptyDocument());
    });
}

TEST(UtilitiesLibraryHost, ADocumentThatCannotBeMadeRaisesOutOfMemoryAndLeavesCom) {
    onFreshThread([] {
        // Makes the creation of the empty document fail for as long as this object lives.
        win::machine::ScopedFailure failure("xmlNewDoc", win::ERROR_NOT_ENOUGH_MEMORY);
        try {
            UtilitiesLibraryHost::CreateMicrosoftXmlParser(CXString(), false);
            // Records the failure without returning, so the apartment check after the handler
            // still runs.
            ADD_FAILURE() << "no exception";
        } catch (const win::_com_error& error) {
            EXPECT_EQ(error.Error(), win::E_OUTOFMEMORY);
        }
        // The caller never received a parser whose destruction could leave COM, so the failed call
        // must have undone its own initialisation.
        EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED), win::S_OK);
        win::CoUninitialize();
    });
}

// Covers an error with source and description and two without, whose fields stay as empty quotes.
// The code is printed in lower-case hex, while the system's own message text keeps upper case.
TEST(UtilitiesLibraryHost, FormatsComErrors) {
    win::_com_error withInfo(win::E_FAIL, u"MSXML", u"Bad thing");
    EXPECT_EQ(utf8(UtilitiesLibraryHost::formatCOMExceptionDisplayString(withInfo)),
              "_com_error - Code=0x80004005. Message='Unspecified error'. Source='MSXML'. "
              "Description='Bad thing'");
    // Codes from 0x80040200 upwards are read as IDispatch errors, numbered by their distance from
    // that base: 0x80040205 gives #5.
    win::_com_error dispatch(static_cast<win::HRESULT>(0x80040205u));
    EXPECT_EQ(utf8(MicrosoftXmlParser::formatCOMExceptionDisplayString(dispatch)),
              "_com_error - Code=0x80040205. Message='IDispatch error #5'. Source=''. "
              "Description=''");
    win::_com_error unknown(static_cast<win::HRESULT>(0x8FFF0001u));
    EXPECT_EQ(utf8(MicrosoftXmlParser::formatCOMExceptionDisplayString(unknown)),
              "_com_error - Code=0x8fff0001. Message='Unknown error 0x8FFF0001'. Source=''. "
              "Description=''");
}

// The function takes no exception argument and works on the one being handled, so it is called
// from inside a handler. It returns E_FAIL whatever was thrown, even for a COM error that carries
// E_POINTER.
TEST(UtilitiesLibraryHost, AssertUnreachableSwallowsWhateverIsInFlight) {
    try {
        throw std::runtime_error("anything");
    } catch (...) {
        EXPECT_EQ(UtilitiesLibraryHost::CatchPossibleComErrorExceptionAndAssertUnreachable(
                      CPString("while testing")),
                  win::E_FAIL);
    }
    try {
        throw win::_com_error(win::E_POINTER);
    } catch (...) {
        EXPECT_EQ(
            UtilitiesLibraryHost::CatchPossibleComErrorExceptionAndAssertUnreachable(CPString("")),
            win::E_FAIL);
    }
}

// The parse exception that converting what thrower throws gives.
template <class Thrower>
CPKpifParseException convertedFrom(Thrower thrower) {
    // Two levels are needed: the inner handler provides the exception in flight, and what the
    // conversion throws from there can only be caught by an enclosing try.
    try {
        try {
            thrower();
        } catch (...) {
            UtilitiesLibraryHost::CatchPossibleComErrorExceptionAndThrowKpifParseException(
                CPKpifParseException::READFILE_FAILED);
        }
    } catch (const CPKpifParseException& converted) {
        return converted;
    }
    // Reached when thrower throws nothing or the conversion returns, so a missing conversion can't
    // pass for a result.
    throw std::logic_error("nothing converted");
}

// Follows three sources. A standard exception loses its own text to a fixed message, a COM error
// keeps its formatted details, and a library exception keeps its type name and message.
TEST(UtilitiesLibraryHost, ConvertsWhatIsInFlightIntoAParseException) {
    const CPKpifParseException fromStandard =
        convertedFrom([] { throw std::out_of_range("index"); });
    EXPECT_EQ(fromStandard.GetCode(), CPKpifParseException::READFILE_FAILED);
    EXPECT_EQ(std::string(fromStandard.getExceptionMessage()), "This is a non-parser exception.");

    const CPKpifParseException fromCom =
        convertedFrom([] { throw win::_com_error(win::E_FAIL, u"S", u"D"); });
    EXPECT_EQ(std::string(fromCom.getExceptionMessage()),
              "COM Exception caught: _com_error - Code=0x80004005. Message='Unspecified "
              "error'. Source='S'. Description='D'");

    const CPKpifParseException fromLibrary = convertedFrom([] {
        kelvoThrow<CPExceptionOutOfRange>(
            KELVO_THROW_SITE("CPExceptionOutOfRange", "Test::thrower"), "Index %d", 7);
    });
    const std::string message = fromLibrary.getExceptionMessage();
    // Only the start and the formatted "Index 7" are checked, so the rest of the details may vary.
    EXPECT_TRUE(message.starts_with(
        "CPException caught. Derived type: 'CPExceptionOutOfRange' Details:\r\n\r\n"))
        << message;
    EXPECT_NE(message.find("Index 7"), std::string::npos) << message;
}

TEST(UtilitiesLibraryHost, AParseExceptionInFlightGoesOnUnchanged) {
    const CPKpifParseException* original = nullptr;
    try {
        try {
            throw CPKpifParseException("original", 0,
                                       DebugContextReference(__FILE__, __LINE__, "t", 0),
                                       CPKpifParseException::WRITEFILE_FAILED);
        } catch (const CPKpifParseException& caught) {
            original = &caught;
            UtilitiesLibraryHost::CatchPossibleComErrorExceptionAndThrowKpifParseException(
                CPKpifParseException::READFILE_FAILED);
        }
    } catch (const CPKpifParseException& passed) {
        // Equal addresses show that the same object was rethrown, not a copy. Its code is still
        // WRITEFILE_FAILED although READFILE_FAILED was passed in.
        EXPECT_EQ(&passed, original);
        EXPECT_EQ(passed.GetCode(), CPKpifParseException::WRITEFILE_FAILED);
    }
}

} // namespace

namespace {

// Packs 5000 equal bytes into a cabinet and expects the same bytes back, then checks that input
// which is no cabinet raises a CPException instead of returning false.
TEST(UtilitiesLibraryHost, ExpandsACabinetCompressedBufferAndPassesItsFailuresOn) {
    const std::string text(5000, 'k');
    const ByteBuffer data(reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<win::DWORD>(text.size()));
    ByteBuffer cabinet;
    CabCompressedBuffer::CompressBuffer(data, cabinet, 0);
    ByteBuffer expanded;
    EXPECT_TRUE(UtilitiesLibraryHost::UncompressCabCompressedBufferIfSupported(cabinet, expanded));
    EXPECT_TRUE(expanded == data);

    ByteBuffer notACabinet(reinterpret_cast<const unsigned char*>("plain text"), 10);
    EXPECT_THROW(
        UtilitiesLibraryHost::UncompressCabCompressedBufferIfSupported(notACabinet, expanded),
        CPException);
}

TEST(UtilitiesLibraryHost, NamesTheCallingApplicationAsTheApplicationDoes) {
    EXPECT_EQ(
        UtilitiesLibraryHost::TryGetCallingApplicationFilenameWithoutExtensionOrSpaces().Compare(
            Application::GetCallingApplicationFilenameWithoutExtensionOrSpaces()),
        0);
    // Without this check, two empty names would also compare equal above.
    EXPECT_FALSE(
        UtilitiesLibraryHost::TryGetCallingApplicationFilenameWithoutExtensionOrSpaces().IsEmpty());
}

} // namespace
