// GUID text in the braced registry form, both ways, and random GUIDs.
#include "platform/com/Guids.h"
#include "platform/WinError.h"
#include "platform/com/TaskMemory.h"
#include "platform/machine/FaultInjection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace win;

// The hex digits climb from 0 to F and then fall back to 0, so a swapped byte or a misplaced group
// shows in the text. Data1 to Data3 print as numbers, while Data4 prints byte by byte, two bytes
// before the last dash and six after it.
const GUID kSample = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};

// The result of StringFromGUID2 counts the terminator, so a full buffer of kGuidStringSize is
// expected back as that same number.
std::u16string printed(const GUID& guid) {
    WCHAR text[kGuidStringSize];
    EXPECT_EQ(StringFromGUID2(guid, text, kGuidStringSize), kGuidStringSize);
    return text;
}

TEST(GuidText, PrintsTheBracedUpperCaseFormAndReadsItBackInEitherCase) {
    EXPECT_EQ(printed(kSample), u"{01234567-89AB-CDEF-FEDC-BA9876543210}");
    for (const char16_t* text :
         {u"{01234567-89AB-CDEF-FEDC-BA9876543210}", u"{01234567-89ab-cdef-fedc-ba9876543210}"}) {
        CLSID read{};
        EXPECT_EQ(CLSIDFromString(text, &read), S_OK);
        EXPECT_EQ(read, kSample);
    }
    LPWSTR allocated = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &allocated), S_OK);
    EXPECT_EQ(std::u16string(allocated), printed(kSample));
    CoTaskMemFree(allocated);
}

TEST(GuidText, RefusesEverythingButTheBracedForm) {
    const char16_t* refused[] = {
        u"",
        u"{",
        u"01234567-89AB-CDEF-FEDC-BA9876543210",
        u"{01234567-89AB-CDEF-FEDC-BA9876543210",
        u"{01234567-89AB-CDEF-FEDC-BA9876543210}x",
        u"{01234567-89AB-CDEF-FEDCBA9876543210-}",
        u"{0123456789AB-CDEF-FEDC-BA9876543210-}",
        u"{01234567-89AB-CDEF-FEDC-BA987654321G}",
        u"{01234567-89AB-CDEF-FEDC-BA98765432 0}",
        u"{12345678",
        u"Kelvo.Application",
    };
    for (const char16_t* text : refused) {
        // Starting from the sample rather than from zero proves that a refused text clears the
        // output instead of leaving it alone.
        CLSID read = kSample;
        EXPECT_EQ(CLSIDFromString(text, &read), CO_E_CLASSSTRING)
            << std::string(text, text + std::char_traits<char16_t>::length(text));
        EXPECT_EQ(read, CLSID{});
    }
    CLSID read = kSample;
    // A null text is no error: it reads as the all-zero GUID with S_OK, unlike the empty text
    // above.
    EXPECT_EQ(CLSIDFromString(nullptr, &read), S_OK);
    EXPECT_EQ(read, CLSID{});
    EXPECT_EQ(CLSIDFromString(u"{01234567-89AB-CDEF-FEDC-BA9876543210}", nullptr), E_INVALIDARG);
    // A buffer of kGuidStringLength is too small for the text and its terminator, and the answer
    // is 0, not a shortened text.
    WCHAR small[kGuidStringLength];
    EXPECT_EQ(StringFromGUID2(kSample, small, kGuidStringLength), 0);
}

TEST(GuidText, NewGuidsAreRandomOfVersionFour) {
    std::set<std::u16string> seen;
    for (int i = 0; i < 64; ++i) {
        GUID guid{};
        ASSERT_EQ(CoCreateGuid(&guid), S_OK);
        // The top four bits of Data3 hold the version, and the top two bits of Data4[0] are binary
        // 10, so the fourth group begins with 8, 9, A or B.
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
        seen.insert(printed(guid));
    }
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
    // The fault is armed with a Win32 code, and the caller sees it wrapped as an HRESULT.
    machine::ScopedFailure failure("CoCreateGuid", ERROR_NOT_ENOUGH_MEMORY);
    GUID guid{};
    EXPECT_EQ(CoCreateGuid(&guid), HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY));
}

} // namespace
