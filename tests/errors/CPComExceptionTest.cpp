/*
 * Checks an exception class that carries an HRESULT: the code has to appear in the message, in the
 * separate description and as the numeric exception code, and has to survive copying and
 * assignment. The last test goes through the reporting throw helper, which formats the message
 * from arguments before the HRESULT text is added. Several checks also make sure that the thread's
 * last error is left as it was.
 */
#include "errors/CPComException.h"
#include "errors/ReportedThrow.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

DebugContextReference comSite() {
    return DebugContextReference("src/system/com/SafeCoInitialize.cpp", 30,
                                 "SafeCoInitialize::init", KC_UTILDLL);
}

// The length is passed explicitly, so the copy does not stop at an embedded null character and can
// be compared as a standard string.
std::u16string wide(const CXString& text) {
    return std::u16string(static_cast<const char16_t*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

TEST(CPComException, MessageEndsWithTheHresultAndItsText) {
    // IDispatch numbers count from 0x80040200: 0x80040201 gives #1, and 0x8004FFFF gives 0xFDFF,
    // which is 65023. The code after "HRESULT =" is in lower-case hex without leading zeros, as in
    // 0xabcd, while the unknown-error text uses upper case, as in 0xABCD.
    const struct {
        win::HRESULT hresult;
        const char* message;
        const char16_t* description;
    } cases[] = {
        {win::E_FAIL, "CoCreateInstance failed HRESULT = 0x80004005 (Unspecified error).",
         u"COM Error HRESULT = 0x80004005 (Unspecified error)."},
        {win::E_ACCESSDENIED, "CoCreateInstance failed HRESULT = 0x80070005 (Access is denied.).",
         u"COM Error HRESULT = 0x80070005 (Access is denied.)."},
        // Without a system text: IDispatch errors are numbered from 0x80040200 ...
        {static_cast<win::HRESULT>(0x80040201u),
         "CoCreateInstance failed HRESULT = 0x80040201 (IDispatch error #1).",
         u"COM Error HRESULT = 0x80040201 (IDispatch error #1)."},
        {static_cast<win::HRESULT>(0x8004FFFFu),
         "CoCreateInstance failed HRESULT = 0x8004ffff (IDispatch error #65023).",
         u"COM Error HRESULT = 0x8004ffff (IDispatch error #65023)."},
        // ... and everything else is unknown, 0x80040200 itself included.
        {static_cast<win::HRESULT>(0x80040200u),
         "CoCreateInstance failed HRESULT = 0x80040200 (Unknown error 0x80040200).",
         u"COM Error HRESULT = 0x80040200 (Unknown error 0x80040200)."},
        {static_cast<win::HRESULT>(0x80050000u),
         "CoCreateInstance failed HRESULT = 0x80050000 (Unknown error 0x80050000).",
         u"COM Error HRESULT = 0x80050000 (Unknown error 0x80050000)."},
        {static_cast<win::HRESULT>(0x0000ABCDu),
         "CoCreateInstance failed HRESULT = 0xabcd (Unknown error 0xABCD).",
         u"COM Error HRESULT = 0xabcd (Unknown error 0xABCD)."},
    };
    for (const auto& c : cases) {
        // The thread's last error, 21, differs from the value 2 given to the constructor, so the
        // check at the end of the loop also notices if the constructor's argument is written back
        // to the thread.
        win::SetLastError(21);
        const CPComException e("CoCreateInstance failed", 2, comSite(), c.hresult);
        EXPECT_STREQ(e.getExceptionMessage(), c.message) << std::hex << c.hresult;
        EXPECT_EQ(wide(CPComException::GetAdditionalExceptionDescription(&e)), c.description)
            << std::hex << c.hresult;
        EXPECT_EQ(win::GetLastError(), 21u);
    }
    // A null exception is accepted and gives an empty description.
    EXPECT_TRUE(CPComException::GetAdditionalExceptionDescription(nullptr).IsEmpty());
}

TEST(CPComException, AnswersItsHresultAsItsCodeAndKeepsItWhenCopied) {
    const CPComException e("m", 6, comSite(), win::E_NOINTERFACE);
    const CPException& asBase = e;
    // The code is read through the base class, which shows that the call is virtual. As an int,
    // 0x80004002 has its top bit set and is therefore negative.
    EXPECT_EQ(asBase.getExceptionTypeByNumericCode(), static_cast<int>(0x80004002u));
    EXPECT_LT(asBase.getExceptionTypeByNumericCode(), 0);
    EXPECT_EQ(e.GetHresult(), win::E_NOINTERFACE);
    EXPECT_EQ(e.getLastErrorValue(), 6u);
    EXPECT_EQ(e.getExceptionType(), "CPComException");

    CPComException copy(e);
    EXPECT_EQ(copy.GetHresult(), win::E_NOINTERFACE);
    EXPECT_STREQ(copy.getExceptionMessage(), e.getExceptionMessage());
    // Assignment must replace the HRESULT as well as the parts held by the base class.
    copy = CPComException("other", 0, comSite(), win::E_FAIL);
    EXPECT_EQ(copy.GetHresult(), win::E_FAIL);
    copy.Dump(DumpArgs{});
}

TEST(CPComException, IsRaisedByTheReportedThrowWithItsHresult) {
    win::SetLastError(1008);
    try {
        kelvoThrowCarrying<CPComException>(KELVO_THROW_SITE("CPComException", "Xml::load"),
                                           win::E_POINTER, "load(%s) failed", "a.xml");
        FAIL() << "no exception";
    } catch (const CPComException& e) {
        // The arguments are formatted first, giving "load(a.xml) failed"; the HRESULT and its text
        // follow.
        EXPECT_STREQ(e.getExceptionMessage(), "load(a.xml) failed HRESULT = 0x80004003 (Invalid "
                                              "pointer).");
        // The throw helper takes no last error as an argument: it picks up the thread's 1008, and
        // the value is still in place when the exception is caught.
        EXPECT_EQ(e.getLastErrorValue(), 1008u);
        // The throw site names no category here, yet the context carries both of these flags.
        EXPECT_EQ(e.getExceptionDebugContext().flags(), KC_UTILDLL | KC_ERR);
        EXPECT_EQ(win::GetLastError(), 1008u);
    }
}

} // namespace
