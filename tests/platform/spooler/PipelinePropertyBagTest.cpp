// The filter pipeline's in-memory property bag: values kept as copies,
// replaced, deleted, and each method's injected failure.
#include "platform/spooler/PipelinePropertyBag.h"
#include "platform/WinError.h"
#include "platform/com/Bstr.h"
#include "platform/machine/Machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace win;

TEST(PipelinePropertyBag, KeepsCopiesReplacesAndDeletes) {
    IPrintPipelinePropertyBag* bag = machine::makePipelinePropertyBag();
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"first");
    ASSERT_EQ(bag->AddProperty(u"Name", &value), S_OK);
    // Frees the caller's string. The bag can answer "first" below only if it kept its own copy.
    VariantClear(&value);

    VARIANT read;
    ASSERT_EQ(bag->GetProperty(u"Name", &read), S_OK);
    ASSERT_EQ(read.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(read.bstrVal), u"first");
    // The string handed out belongs to the caller, who must free it before the variant is filled
    // again.
    VariantClear(&read);

    // The variant was cleared above, so setting a new type loses no string. Adding the same name
    // again replaces the value, even with one of another type.
    value.vt = VT_I4;
    value.lVal = 7;
    ASSERT_EQ(bag->AddProperty(u"Name", &value), S_OK);
    ASSERT_EQ(bag->GetProperty(u"Name", &read), S_OK);
    EXPECT_EQ(read.vt, VT_I4);
    EXPECT_EQ(read.lVal, 7);

    EXPECT_TRUE(bag->DeleteProperty(u"Name"));
    // The second delete finds nothing, so replacing had not left two entries under the name.
    EXPECT_FALSE(bag->DeleteProperty(u"Name"));
    EXPECT_EQ(bag->GetProperty(u"Name", &read), E_FAIL);
    EXPECT_EQ(bag->AddProperty(nullptr, &value), E_INVALIDARG);
    // A count of 0 means this was the only reference and the bag is gone.
    EXPECT_EQ(bag->Release(), 0u);
}

TEST(PipelinePropertyBag, EachMethodFailsByInjection) {
    IPrintPipelinePropertyBag* bag = machine::makePipelinePropertyBag();
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    {
        machine::ScopedFailure failure("PropertyBagAddProperty", ERROR_ACCESS_DENIED);
        EXPECT_EQ(bag->AddProperty(u"Name", &value), static_cast<HRESULT>(0x80070005u));
    }
    // Stores the property for real, so the get and the delete below can fail only by injection.
    ASSERT_EQ(bag->AddProperty(u"Name", &value), S_OK);
    {
        machine::ScopedFailure failure("PropertyBagGetProperty", ERROR_ACCESS_DENIED);
        // Every failing HRESULT is negative, so this accepts any failure code.
        EXPECT_LT(bag->GetProperty(u"Name", &value), 0);
    }
    {
        machine::ScopedFailure failure("PropertyBagDeleteProperty", ERROR_ACCESS_DENIED);
        EXPECT_FALSE(bag->DeleteProperty(u"Name"));
    }
    // Succeeds because the injected failure left the property in place.
    EXPECT_TRUE(bag->DeleteProperty(u"Name"));
    bag->Release();
}

} // namespace
