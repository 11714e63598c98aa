/*
 * Checks that the exception classes keep their identity: numeric code, readable name, base class,
 * message and last-error value survive building, copying, moving, assigning and catching. The
 * catalogue macro expands each table row into one call of a shared template check, and a set
 * passed through those calls gathers the codes so that gaps and duplicates show at the end.
 * Handlers for the intermediate classes are tested by really throwing. The utf8 classes and the
 * two carrying classes are outside the table, so they have tests of their own that reuse the same
 * name check.
 */
#include "errors/CPComException.h"
#include "errors/CPKpifParseException.h"
#include "errors/ExceptionCatalogueTable.h"
#include "errors/ExceptionClasses.h"
#include "errors/Utf8Exceptions.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/WinError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <utility>

namespace {

DebugContextCopy siteContext() {
    return DebugContextCopy(DebugContextReference("src/x.cpp", 12, "X::f", KC_UTILDLL | KC_ERR));
}

// Takes the exception as CPException, so the code is read through the base interface and not from
// the concrete type. The label tells which step failed, since one row calls this many times.
void expectCode(const CPException& e, int code, const char* how) {
    EXPECT_EQ(e.getExceptionTypeByNumericCode(), code) << how;
}

// The readable class name is the one every text of the exception shows: its
// type, its log line and the description of it as a caught exception.
void expectReadableNameInTexts(const CPException& e, const std::string& name) {
    EXPECT_EQ(e.getExceptionType(), name);
    // Just the start is compared, because the log line goes on after the line number.
    EXPECT_THAT(e.getLogString(), ::testing::StartsWith(name + " thrown from src/x.cpp (line 12)"));
    EXPECT_THAT(CPException::getExceptionDescription(e),
                ::testing::StartsWith("Object of " + name + " thrown from:\n\n"));
}

// Everything a numbered class promises, checked the same way for each row.
template <class E, class Base>
void checkNumberedClass(int code, const char* name, std::set<int>& codesSeen) {
    // Adds the class name to each failure below; without it, failures from different rows would
    // look alike.
    SCOPED_TRACE(name);
    static_assert(std::is_base_of_v<Base, E> || std::is_same_v<Base, E>);
    static_assert(std::is_base_of_v<CPException, E>);
    EXPECT_EQ(E::kNumericCode, code);
    // insert gives false in second when the code is already in the set, so two rows sharing a code
    // fail at the later row.
    EXPECT_TRUE(codesSeen.insert(code).second) << "code used twice";

    const E fromText("message", 5, siteContext());
    expectCode(fromText, code, "built");
    EXPECT_STREQ(fromText.getExceptionMessage(), "message");
    EXPECT_EQ(fromText.getLastErrorValue(), 5u);
    expectReadableNameInTexts(fromText, name);
    EXPECT_TRUE(CPException::isCPException(fromText));

    // The constructor without a text must give an empty string and not a null pointer, which
    // EXPECT_STREQ tells apart.
    const E withoutMessage(7, siteContext());
    EXPECT_STREQ(withoutMessage.getExceptionMessage(), "");
    EXPECT_EQ(withoutMessage.getLastErrorValue(), 7u);
    EXPECT_STREQ(withoutMessage.getExceptionLocationFunctionName(), "X::f");

    // The chain runs copy, move, copy-assign, move-assign, and asks for the code after each step.
    // The moved-from object is asked as well: its code has to stay valid although its contents may
    // be gone. The assignment target starts with another message and last error, so it is a
    // distinct object before it is overwritten.
    E copy(fromText);
    expectCode(copy, code, "copied");
    E moved(std::move(copy));
    expectCode(moved, code, "moved");
    expectCode(copy, code, "moved from");
    E assigned(std::string("other"), 0, siteContext());
    assigned = moved;
    expectCode(assigned, code, "copy-assigned");
    assigned = std::move(moved);
    expectCode(assigned, code, "move-assigned");

    // If Base were not a public base of E, this handler would not match and the exception would
    // leave the test.
    try {
        throw E(std::string("thrown"), 0, siteContext());
    } catch (const Base& caught) {
        EXPECT_EQ(caught.getExceptionTypeByNumericCode(), code) << "caught by its base";
    }
    try {
        throw E(std::string("thrown"), 0, siteContext());
    } catch (const std::exception& caught) {
        // std::exception has no numeric code, so the handler casts down first. The reference form
        // of dynamic_cast throws std::bad_cast on a mismatch instead of giving null.
        EXPECT_EQ(dynamic_cast<const CPException&>(caught).getExceptionTypeByNumericCode(), code);
    }

    // Only the three intermediate classes have derived classes.
    EXPECT_EQ((std::is_base_of_v<CPExceptionInvalidArgument, E>), code >= 1 && code <= 3);
    // is_base_of is also true for a class and itself, so an intermediate class counts as part of
    // its own range. A row with code 35 must give false, true, false over the three checks, and
    // one with code 50 false for all three.
    EXPECT_EQ((std::is_base_of_v<CPExceptionCommunicationsFailure, E>), code >= 30 && code <= 39);
    EXPECT_EQ((std::is_base_of_v<CPExceptionFile, E>), code >= 80 && code <= 84);
}

TEST(ExceptionCatalogue, EveryNumberedClassAnswersItsCodeAndHasItsBase) {
    std::set<int> codesSeen;
// Row turns into a call with the class as template argument and its spelling, through #Name, as
// the expected readable name. Renaming a class therefore changes both together.
#define KELVO_CHECK_ROW(Code, Name, Base) checkNumberedClass<Name, Base>(Code, #Name, codesSeen);
    KELVO_EXCEPTION_CATALOGUE(KELVO_CHECK_ROW)
#undef KELVO_CHECK_ROW
    EXPECT_EQ(codesSeen.size(), 99u);
    // Codes 1 to 99 without 25 make 98, and 999 brings the set to the 99 expected above. A new row
    // needs that total and this loop to agree with it.
    for (int code = 1; code <= 99; ++code) {
        EXPECT_EQ(codesSeen.count(code), code == 25 ? 0u : 1u) << "code " << code;
    }
    EXPECT_EQ(codesSeen.count(999), 1u);
    EXPECT_EQ(codesSeen.count(0), 0u);
}

// A handler for an intermediate class catches exactly its own range.
template <class Handler, class E>
bool caughtBy() {
    // Handlers are tried in order, so the specific one must stand first; with CPException first, a
    // derived Handler would never be reached and the answer would be false for each class.
    try {
        throw E(std::string("thrown"), 0, siteContext());
    } catch (const Handler&) {
        return true;
    } catch (const CPException&) {
        return false;
    }
}

TEST(ExceptionCatalogue, IntermediateHandlersCatchTheirRangeOnly) {
    EXPECT_TRUE((caughtBy<CPExceptionFile, CPExceptionCreateFileForReading>()));
    EXPECT_TRUE((caughtBy<CPExceptionFile, CPExceptionCreateFileForWriting>()));
    EXPECT_TRUE((caughtBy<CPExceptionFile, CPExceptionReadFile>()));
    EXPECT_TRUE((caughtBy<CPExceptionFile, CPExceptionWriteFile>()));
    EXPECT_FALSE((caughtBy<CPExceptionFile, CPExceptionGroupMembershipFailure>()));
    EXPECT_FALSE((caughtBy<CPExceptionCommunicationsFailure, CPExceptionReadFile>()));

    EXPECT_TRUE((caughtBy<CPExceptionCommunicationsFailure, CPExceptionAutoDiscovery>()));
    EXPECT_TRUE((caughtBy<CPExceptionCommunicationsFailure, CPExceptionWSD>()));
    EXPECT_FALSE((caughtBy<CPExceptionCommunicationsFailure, CPExceptionInvalidHandle>()));

    EXPECT_TRUE((caughtBy<CPExceptionInvalidArgument, CPExceptionNullArgument>()));
    EXPECT_TRUE((caughtBy<CPExceptionInvalidArgument, CPExceptionDuplicateArgument>()));
    // The name starts with that of the handler's class, yet the class does not derive from it, so
    // a handler for invalid arguments lets it pass.
    EXPECT_FALSE((caughtBy<CPExceptionInvalidArgument, CPExceptionInvalidArgumentNullPointer>()));
}

TEST(ExceptionCatalogue, Utf8ClassesAnswerTheirCodesAndKeepTheirValueWhenCopied) {
    // Each object gets its own last-error value, 1 to 4, and a value that is invalid in its
    // encoding: 0x110000 is one past the last code point 0x10FFFF, 0xC0 cannot occur in valid
    // UTF-8, and 0xDC00 is a low surrogate with no high one before it.
    const utf8::CPExceptionInvalidCodePoint codePoint(std::string("cp"), 1, siteContext(),
                                                      0x110000);
    const utf8::CPExceptionInvalidUtf8 octet(std::string("octet"), 2, siteContext(), 0xC0);
    const utf8::CPExceptionInvalidUtf16 unit(std::string("unit"), 3, siteContext(), 0xDC00);
    const utf8::CPExceptionNotEnoughRoom room(std::string("room"), 4, siteContext());

    // The checks below read the copies, so a copy constructor that dropped the carried value or
    // the base part would fail here.
    const utf8::CPExceptionInvalidCodePoint codePointCopy(codePoint);
    const utf8::CPExceptionInvalidUtf8 octetCopy(octet);
    const utf8::CPExceptionInvalidUtf16 unitCopy(unit);
    const utf8::CPExceptionNotEnoughRoom roomCopy(room);
    EXPECT_EQ(codePointCopy.getExceptionTypeByNumericCode(), 1001);
    EXPECT_EQ(octetCopy.getExceptionTypeByNumericCode(), 1002);
    EXPECT_EQ(unitCopy.getExceptionTypeByNumericCode(), 1003);
    EXPECT_EQ(roomCopy.getExceptionTypeByNumericCode(), 1004);
    EXPECT_EQ(codePointCopy.codePoint(), 0x110000u);
    EXPECT_EQ(octetCopy.octet(), 0xC0u);
    EXPECT_EQ(unitCopy.unit(), 0xDC00u);
    EXPECT_STREQ(unitCopy.getExceptionMessage(), "unit");
    EXPECT_EQ(unitCopy.getLastErrorValue(), 3u);
    EXPECT_EQ(unitCopy.getExceptionLocationLineNumber(), 12);

    EXPECT_EQ(octet.getExceptionType(), "utf8::CPExceptionInvalidUtf8");
    try {
        throw utf8::CPExceptionNotEnoughRoom(std::string("room"), 4, siteContext());
    } catch (const utf8::exception& caught) {
        EXPECT_EQ(caught.getExceptionTypeByNumericCode(), 1004);
    }
}

// The classes outside the numbered catalogue: the utf8 classes keep their
// namespace in their name, the two carrying classes answer what they carry.
TEST(ExceptionCatalogue, ClassesOutsideTheTableShowTheirReadableNames) {
    // The two carrying classes take the site as a reference object, while the utf8 classes take a
    // DebugContextCopy.
    const DebugContextReference site("src/x.cpp", 12, "X::f", KC_UTILDLL | KC_ERR);
    const utf8::CPExceptionInvalidCodePoint codePoint(std::string("m"), 1, siteContext(), 0xD800);
    const utf8::CPExceptionInvalidUtf8 octet(std::string("m"), 1, siteContext(), 0xFF);
    const utf8::CPExceptionInvalidUtf16 unit(std::string("m"), 1, siteContext(), 0xDC00);
    const utf8::CPExceptionNotEnoughRoom room(std::string("m"), 1, siteContext());
    const CPComException com("m", 1, site, win::E_FAIL);
    const CPKpifParseException kpif("m", 1, site, CPKpifParseException::READFILE_FAILED);
    // The table holds references, because storing CPException by value would slice off the derived
    // part that answers name and code. The exceptions above must therefore outlive it.
    const struct {
        const CPException& exception;
        const char* name;
        int code;
    } cases[] = {
        {codePoint, "utf8::CPExceptionInvalidCodePoint", 1001},
        {octet, "utf8::CPExceptionInvalidUtf8", 1002},
        {unit, "utf8::CPExceptionInvalidUtf16", 1003},
        {room, "utf8::CPExceptionNotEnoughRoom", 1004},
        {com, "CPComException", static_cast<int>(0x80004005u)},
        {kpif, "CPKpifParseException", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectReadableNameInTexts(c.exception, c.name);
        EXPECT_EQ(c.exception.getExceptionTypeByNumericCode(), c.code);
        EXPECT_TRUE(CPException::isCPException(c.exception));
    }
}

} // namespace
