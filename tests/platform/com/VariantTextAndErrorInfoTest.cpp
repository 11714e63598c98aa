// VariantChangeType to text, the thread's error information and the
// _com_error that carries it, OleRun, and BSTRs that cannot be allocated.
#include "platform/WinError.h"
#include "platform/com/ComError.h"
#include "platform/com/ComInstances.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Variant.h"
#include "platform/machine/FaultInjection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace win;

// One conversion: the value, the flags for VariantChangeType and the expected text. The values
// used hold only numbers and own no memory, so copies of a case need no VariantClear.
struct TextCase {
    VARIANT value;
    WORD flags;
    const char16_t* text;
};

// Stores all 64 bits and lets the type pick the low ones it needs. VT_I2 with 0xFFFF therefore
// reads as -1, while VT_UI4 with 0xFFFFFFFF reads as 4294967295.
VARIANT variantOf(VARTYPE type, LONGLONG bits) {
    VARIANT value;
    VariantInit(&value);
    value.vt = type;
    value.llVal = bits;
    return value;
}

// Kept apart from variantOf because a double passed there would be turned into an integer and lose
// its fraction.
VARIANT realOf(double number) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R8;
    value.dblVal = number;
    return value;
}

class ChangeToText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ChangeToText, WritesTheValueAsTheCForm) {
    VARIANT converted;
    VariantInit(&converted);
    ASSERT_EQ(VariantChangeType(&converted, &GetParam().value, GetParam().flags, VT_BSTR), S_OK);
    ASSERT_EQ(converted.vt, VT_BSTR);
    // The length is taken from the BSTR itself rather than from a terminator, so extra characters
    // after a null would also fail the comparison.
    EXPECT_EQ(std::u16string(converted.bstrVal, SysStringLen(converted.bstrVal)), GetParam().text);
    VariantClear(&converted);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ChangeToText,
    ::testing::Values(TextCase{variantOf(VT_I4, -42), 0, u"-42"},
                      TextCase{variantOf(VT_UI4, 0xFFFFFFFF), 0, u"4294967295"},
                      TextCase{variantOf(VT_I2, 0xFFFF), 0, u"-1"},
                      TextCase{variantOf(VT_UI1, 200), 0, u"200"},
                      TextCase{variantOf(VT_I8, -9000000000), 0, u"-9000000000"},
                      TextCase{variantOf(VT_BOOL, 0xFFFF), 0, u"-1"},
                      TextCase{variantOf(VT_BOOL, 0), 0, u"0"},
                      TextCase{variantOf(VT_BOOL, 0xFFFF), VARIANT_ALPHABOOL, u"True"},
                      TextCase{variantOf(VT_EMPTY, 0), 0, u""}, TextCase{realOf(0.1), 0, u"0.1"},
                      TextCase{realOf(1e20), 0, u"1E+20"}, TextCase{realOf(-2.5), 0, u"-2.5"}));

TEST(VariantChangeType, ConvertsInPlaceAndRefusesWhatHasNoText) {
    VARIANT value = variantOf(VT_I4, 7);
    // Source and destination are the same variant, so the number has to be read before the text
    // replaces it.
    ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(value.bstrVal), u"7");
    ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_BSTR), S_OK); // a string stays one
    EXPECT_EQ(std::u16string(value.bstrVal), u"7");
    VARIANT null = variantOf(VT_NULL, 0);
    EXPECT_EQ(VariantChangeType(&value, &null, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(value.vt, VT_BSTR); // left as it was
    // The target type is refused even though the text "7" could be read as a number, and the code
    // differs from the one for a value that has no text.
    EXPECT_EQ(VariantChangeType(&value, &value, 0, VT_I4), DISP_E_BADVARTYPE);
    {
        // The inner block ends the armed failure before the cleanup below.
        machine::ScopedFailure failure("SysAllocStringLen", ERROR_NOT_ENOUGH_MEMORY);
        VARIANT number = variantOf(VT_I4, 1);
        EXPECT_EQ(VariantChangeType(&value, &number, 0, VT_BSTR), E_OUTOFMEMORY);
    }
    VariantClear(&value);
}

// An object whose one interface leaves error information.
class Reporting final : public SingleInterfaceObject<ISupportErrorInfo> {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) noexcept override {
        // Only its own interface is reported as leaving error information. S_FALSE for any other
        // identifier is what makes the second throw below ignore the thread's information.
        return iid == ISupportErrorInfo::kIid ? S_OK : S_FALSE;
    }
};

TEST(ErrorInfo, TheComErrorCarriesTheFailingInterfacesErrorInformation) {
    auto* object = new Reporting;
    setThreadErrorInfo(u"msxml6.dll", u"It went wrong.");
    try {
        // Asks the object whether this interface leaves error information, takes what the thread
        // holds and throws it inside a _com_error.
        _com_issue_errorex(E_FAIL, object, ISupportErrorInfo::kIid);
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_FAIL);
        EXPECT_EQ(error.Source(), u"msxml6.dll");
        EXPECT_EQ(error.Description(), u"It went wrong.");
    }
    // The information was taken; an interface that leaves none gets none.
    IErrorInfo* info = nullptr;
    // S_FALSE means that the thread holds nothing: taking the information also removes it.
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    setThreadErrorInfo(u"elsewhere", u"not this call's");
    try {
        // The object answers S_FALSE for IID_IUnknown, so the error is thrown without a source and
        // the waiting information stays on the thread.
        _com_issue_errorex(E_POINTER, object, IID_IUnknown);
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_POINTER);
        EXPECT_TRUE(error.Source().empty());
    }
    // The untouched information is still there. The caller now owns a reference to it, and the
    // source string it hands out has to be freed as well.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR source = nullptr;
    EXPECT_EQ(info->GetSource(&source), S_OK);
    EXPECT_EQ(std::u16string(source), u"elsewhere");
    SysFreeString(source);
    info->Release();
    // The first argument is reserved and has to be 0.
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
    object->Release();
}

TEST(OleRun, RunsEveryObjectAndRefusesNull) {
    auto* object = new Reporting;
    // The object offers no interface for being run, which counts as success because there is
    // nothing to start.
    EXPECT_EQ(OleRun(object), S_OK);
    EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
    object->Release();
}

TEST(Bstr, AnInjectedFailureLeavesNoString) {
    // The fault is armed on SysAllocStringLen but is met through SysAllocString, which allocates
    // by way of it. It serves one call only: the second allocation succeeds while the failure
    // object is still in scope.
    machine::ScopedFailure failure("SysAllocStringLen", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(SysAllocString(u"text"), nullptr);
    BSTR next = SysAllocString(u"text");
    EXPECT_NE(next, nullptr);
    SysFreeString(next);
}

} // namespace
