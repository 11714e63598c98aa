// CForms: the records read from the spooler's forms database, their numbers
// and layout, the searches by name and number and the order they leave, the
// cuts and conversions of names and keywords, adding and changing forms, and
// the 16-bit limit of a very large database.
#include "printing/CForms.h"
#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace win;
using Form = CForms::_KLV_FORM_INFO;

// The imageable area covers the whole sheet, from 0, 0 to width and height. Tests that need
// margins set their own area.
machine::MachineForm sheet(const char16_t* name, LONG width, LONG height,
                           std::string keyword = {}) {
    return {name, width, height, 0, 0, width, height, std::move(keyword)};
}

// The structure keeps the pointer and not a copy of the text, so name has to outlive it. The
// const_cast is there because the field is declared as a writable string.
FORM_INFO_1W formInfo(const char16_t* name, LONG width, LONG height) {
    return {FORM_USER, const_cast<LPWSTR>(name), {width, height}, {0, 0, width, height}};
}

class CFormsTest : public corvane::testing::FreshMachineTest {
protected:
    // A queue on a machine whose spooler knows three built-in forms, and one
    // user form after them.
    void SetUp() override {
        // The order fixes the numbers the tests expect: the built-in forms take 1 to 3, and
        // Receipt, added last, takes 4. Driver forms installed later in a test follow from 5.
        ASSERT_EQ(machine::addLocalPrinter({u"Office", u"Some Driver", u"USB001", 0}), 0u);
        ASSERT_EQ(machine::replaceBuiltInForms({sheet(u"Letter", 215900, 279400),
                                                sheet(u"A4", 210000, 297000),
                                                sheet(u"Legal", 215900, 355600)}),
                  0u);
        // OpenPrinterW takes a writable string, so the name is held in a local buffer instead of
        // being passed as a literal.
        std::u16string name = u"Office";
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
        FORM_INFO_1W receipt = formInfo(u"Receipt", 80000, 200000);
        // Margins make left, top, right and bottom differ from 0, 0, width and height, so a record
        // that mixed these fields up would show.
        receipt.ImageableArea = {1000, 2000, 79000, 198000};
        ASSERT_TRUE(CForms::AddFormW(printer_, &receipt)) << GetLastError();
    }
    void TearDown() override { ClosePrinter(printer_); }

    static std::u16string nameOf(const Form* form) {
        return form == nullptr ? u"(none)" : std::u16string(form->name);
    }
    // Reads the names by index in the order the records have at this moment, which makes the
    // reordering done by a search visible.
    static std::vector<std::u16string> order(CForms& forms) {
        std::vector<std::u16string> names;
        for (int i = 0; i < static_cast<int>(forms.GetNumForms()); ++i) {
            names.push_back(nameOf(forms.GetFormByIndex(i)));
        }
        return names;
    }

    HANDLE printer_ = nullptr;
};

TEST_F(CFormsTest, FormsLeftOutKeepTheirNumbers) {
    ASSERT_EQ(machine::installDriverForms({sheet(u"Label", 100000, 150000)}), 0u);
    // false leaves the forms unread: the count stays 0 until EnumPrinterForms is called.
    CForms forms(printer_, false);
    EXPECT_EQ(forms.GetNumForms(), 0u);
    ASSERT_EQ(forms.EnumPrinterForms(false, false), 1u);
    const Form* receipt = forms.GetFormByIndex(0);
    EXPECT_EQ(nameOf(receipt), u"Receipt");
    // Three built-in forms are left out before it, yet Receipt keeps 4, its place in the spooler's
    // whole list and not its index among the kept records.
    EXPECT_EQ(receipt->number, 4);
    EXPECT_EQ(receipt->flags, FORM_USER);
    EXPECT_EQ(receipt->width, 80000);
    EXPECT_EQ(receipt->height, 200000);
    EXPECT_EQ(receipt->left, 1000);
    EXPECT_EQ(receipt->top, 2000);
    EXPECT_EQ(receipt->right, 79000);
    EXPECT_EQ(receipt->bottom, 198000);
    EXPECT_EQ(std::u16string(receipt->keyword), u"Receipt");

    const struct {
        bool builtIn;
        bool printerForms;
        std::vector<std::u16string> names;
    } cases[] = {
        {true, true, {u"Letter", u"A4", u"Legal", u"Receipt", u"Label"}},
        {true, false, {u"Letter", u"A4", u"Legal", u"Receipt"}},
        {false, true, {u"Receipt", u"Label"}},
    };
    // One object serves all three cases, so each call has to replace the earlier records and not
    // add to them. The last case leaves Receipt and Label, which the two checks after the loop
    // rely on.
    for (const auto& expected : cases) {
        EXPECT_EQ(forms.EnumPrinterForms(expected.builtIn, expected.printerForms),
                  expected.names.size());
        EXPECT_EQ(order(forms), expected.names);
    }
    EXPECT_EQ(forms.GetFormByIndex(1)->number, 5);
    EXPECT_EQ(forms.GetFormByIndex(1)->flags, FORM_PRINTER);
}

TEST_F(CFormsTest, RecordsHaveTheirByteLayout) {
    CForms forms(printer_, true);
    ASSERT_EQ(forms.GetNumForms(), 4u);
    const ByteBuffer bytes = forms.GetPrinterFormsDB();
    // A record takes 292 bytes: number and flags in the first 8, the name from 8, six 32-bit sizes
    // from 140, and the keyword from 164 to the end, 128 bytes or 64 units.
    ASSERT_EQ(bytes.size(), 4u * 292);
    EXPECT_EQ(forms.GetPrinterFormsDBSize(), 4u * 292);
    const unsigned char* receipt = bytes.data() + 3 * 292;
    // Puts the value together from single bytes, lowest first, so the check depends neither on
    // alignment nor on the struct's own declaration.
    const auto number32 = [receipt](std::size_t at) {
        return static_cast<std::uint32_t>(receipt[at] | receipt[at + 1] << 8 |
                                          receipt[at + 2] << 16 | receipt[at + 3] << 24);
    };
    EXPECT_EQ(number32(0), 4u); // the number, then two zero bytes
    EXPECT_EQ(number32(4), FORM_USER);
    EXPECT_EQ(std::memcmp(receipt + 8, u"Receipt", sizeof(u"Receipt")), 0);
    // sizeof counts the terminator: 8 + 16 = 24 is the first byte after the name. From there to
    // the sizes at 140 all must be zero, so nothing left over in memory gets into the records.
    for (std::size_t at = 8 + sizeof(u"Receipt"); at < 140; ++at) {
        EXPECT_EQ(receipt[at], 0) << "byte " << at;
    }
    const std::uint32_t sizes[] = {80000, 200000, 1000, 2000, 79000, 198000};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(number32(140 + 4 * i), sizes[i]) << "field " << i;
    }
    EXPECT_EQ(std::memcmp(receipt + 164, u"Receipt", sizeof(u"Receipt")), 0);
    EXPECT_EQ(number32(292 - 4), 0u);
}

TEST_F(CFormsTest, SearchesSortTheRecordsTheyLookIn) {
    CForms forms(printer_, true);
    ASSERT_EQ(order(forms), (std::vector<std::u16string>{u"Letter", u"A4", u"Legal", u"Receipt"}));
    // A search by name leaves the records sorted by name, in code unit order: Legal comes before
    // Letter because 'g' is less than 't'. Read the result before the next search, as that may
    // reorder the records again.
    Form* byName = forms.GetFormW(u"Legal");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->number, 3);
    EXPECT_EQ(order(forms), (std::vector<std::u16string>{u"A4", u"Legal", u"Letter", u"Receipt"}));
    // A search by number sorts by number, which here brings back the spooler's order. Code that
    // walks by index must therefore not search in between.
    Form* byNumber = forms.GetFormW(static_cast<unsigned short>(3));
    ASSERT_NE(byNumber, nullptr);
    EXPECT_EQ(nameOf(byNumber), u"Legal");
    EXPECT_EQ(order(forms), (std::vector<std::u16string>{u"Letter", u"A4", u"Legal", u"Receipt"}));
    EXPECT_EQ(nameOf(forms.GetFormW(u"Receipt")), u"Receipt");

    // Names count their case; numbers and names not there find nothing.
    EXPECT_EQ(forms.GetFormW(u"legal"), nullptr);
    // The beginning of a name is no match: the whole name is compared.
    EXPECT_EQ(forms.GetFormW(u"Lega"), nullptr);
    EXPECT_EQ(forms.GetFormW(static_cast<const WCHAR*>(nullptr)), nullptr);
    // The numbers here run from 1 to 4, so 5 is just past the last and 0 just before the first.
    EXPECT_EQ(forms.GetFormW(static_cast<unsigned short>(5)), nullptr);
    EXPECT_EQ(forms.GetFormW(static_cast<unsigned short>(0)), nullptr);
}

TEST_F(CFormsTest, IndexesOutsideTheRecordsFindNothing) {
    CForms forms(printer_, true);
    const int count = static_cast<int>(forms.GetNumForms());
    EXPECT_NE(forms.GetFormByIndex(count - 1), nullptr);
    EXPECT_EQ(forms.GetFormByIndex(count), nullptr);
    EXPECT_EQ(forms.GetFormByIndex(-1), nullptr);
    // After CleanUp the object answers like an empty one: zero counts and null from both kinds of
    // look-up, with no stale record reachable.
    forms.CleanUp();
    EXPECT_EQ(forms.GetNumForms(), 0u);
    EXPECT_EQ(forms.GetPrinterFormsDBSize(), 0u);
    EXPECT_EQ(forms.GetFormByIndex(0), nullptr);
    EXPECT_EQ(forms.GetFormW(u"A4"), nullptr);
    // A default object has no printer to ask, so even an explicit read gives 0 forms.
    CForms none;
    EXPECT_EQ(none.GetFormByIndex(0), nullptr);
    EXPECT_EQ(none.EnumPrinterForms(true, true), 0u);
}

TEST_F(CFormsTest, LongNamesAndKeywordsKeepSixtyThreeUnits) {
    const std::u16string seventy(70, u'W');
    // A pair the cut would split goes whole.
    const std::u16string pairAtTheCut = std::u16string(62, u'P') + u"\U0001F600" + u"tail";
    FORM_INFO_1W longForm = formInfo(seventy.c_str(), 1000, 1000);
    ASSERT_TRUE(CForms::AddFormW(printer_, &longForm));
    FORM_INFO_1W pairForm = formInfo(pairAtTheCut.c_str(), 1000, 1000);
    ASSERT_TRUE(CForms::AddFormW(printer_, &pairForm));
    CForms forms(printer_, true);
    // Index 4 follows the three built-in forms and Receipt. The two long forms come in the order
    // they were added.
    const Form* first = forms.GetFormByIndex(4);
    EXPECT_EQ(std::u16string(first->name), seventy.substr(0, 63));
    EXPECT_EQ(std::u16string(first->keyword), seventy.substr(0, 63));
    // 63 units are kept so that the 64th, at index 63, can end the text.
    EXPECT_EQ(first->name[63], 0);
    const Form* second = forms.GetFormByIndex(5);
    // The 62 letters fill indexes 0 to 61 and the surrogate pair takes 62 and 63. A plain cut
    // after 63 units would keep half the pair, so the text ends after 62.
    EXPECT_EQ(std::u16string(second->name), pairAtTheCut.substr(0, 62));
    EXPECT_EQ(std::u16string(second->keyword), pairAtTheCut.substr(0, 62));
}

TEST_F(CFormsTest, KeywordsAreReadAsUtf8) {
    // The bytes c3 a4 make U+00E4 and e2 82 ac make U+20AC. The byte ff can't occur in UTF-8 and
    // becomes U+FFFD, while the text around it stays. The four bytes of the last keyword become a
    // surrogate pair.
    ASSERT_EQ(
        machine::installDriverForms({sheet(u"Etikett", 1000, 1000, "Etikett \xc3\xa4\xe2\x82\xac"),
                                     sheet(u"Broken", 1000, 1000, "bad \xff end"),
                                     sheet(u"Emoji", 1000, 1000, "\xf0\x9f\x98\x80")}),
        0u);
    // A name's lone surrogate has no UTF-8 form: its keyword holds U+FFFD.
    const std::u16string lone = u"Lone \xD800 half";
    FORM_INFO_1W loneForm = formInfo(lone.c_str(), 1000, 1000);
    ASSERT_TRUE(CForms::AddFormW(printer_, &loneForm));
    CForms forms(printer_, true);
    // The form is still found under its unchanged name: the replacement touches the keyword and
    // not the name.
    EXPECT_EQ(std::u16string(forms.GetFormW(lone.c_str())->keyword), u"Lone \ufffd half");
    EXPECT_EQ(std::u16string(forms.GetFormW(u"Etikett")->keyword), u"Etikett \u00e4\u20ac");
    EXPECT_EQ(std::u16string(forms.GetFormW(u"Broken")->keyword), u"bad \ufffd end");
    EXPECT_EQ(std::u16string(forms.GetFormW(u"Emoji")->keyword), u"\U0001F600");
}

TEST_F(CFormsTest, OpeningByNameOwnsTheHandleAndACallersHandleIsKept) {
    // printer_ is already open, so the handle checks compare with this count and not with zero.
    const std::size_t open = HandleTable::process().openCount();
    {
        // The queue is called Office: its name is matched without regard to case, unlike the names
        // of forms. Opening by name adds one handle, which the object has to close when it ends.
        CForms forms(u"office", true);
        EXPECT_EQ(forms.GetNumForms(), 4u);
        EXPECT_EQ(HandleTable::process().openCount(), open + 1);
        FORM_INFO_1W form = formInfo(u"Through The Object", 1000, 1000);
        EXPECT_TRUE(forms.AddFormW(&form)) << GetLastError();
        EXPECT_TRUE(forms.DoesFormExist(u"A4"));
    }
    EXPECT_EQ(HandleTable::process().openCount(), open);
    {
        CForms forms(printer_, true);
        // Five, because the form added through the first object went into the spooler and outlives
        // that object.
        EXPECT_EQ(forms.GetNumForms(), 5u);
    }
    DWORD needed = 0;
    DWORD returned = 0;
    // With no buffer, a valid handle gets as far as the size check and reports too little room. A
    // handle closed by the CForms object above would fail in another way.
    EnumFormsW(printer_, 2, nullptr, 0, &needed, &returned);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER); // the handle still works

    // An unknown queue leaves an object without a usable handle. Its calls fail normally, adding a
    // form sets ERROR_INVALID_HANDLE, and no handle stays open afterwards.
    CForms unknown(u"No Such Queue", true);
    EXPECT_EQ(unknown.GetNumForms(), 0u);
    EXPECT_FALSE(unknown.DoesFormExist(u"A4"));
    FORM_INFO_1W form = formInfo(u"Nowhere", 1000, 1000);
    EXPECT_FALSE(unknown.AddFormW(&form));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(HandleTable::process().openCount(), open);
}

TEST_F(CFormsTest, AFormIsLookedForInTheRecordsOrReadFirst) {
    // The object starts with no records. A null or invalid handle gives false, and the first call
    // with a valid handle reads the whole list before looking, hence the four records.
    CForms forms;
    EXPECT_FALSE(forms.DoesFormExist(nullptr, u"A4"));
    EXPECT_FALSE(forms.DoesFormExist(INVALID_HANDLE_VALUE, u"A4"));
    EXPECT_TRUE(forms.DoesFormExist(printer_, u"A4"));
    EXPECT_EQ(forms.GetNumForms(), 4u);
    EXPECT_FALSE(forms.DoesFormExist(printer_, u"a4"));

    // Records already kept are not read again.
    FORM_INFO_1W later = formInfo(u"Later", 1000, 1000);
    ASSERT_TRUE(CForms::AddFormW(printer_, &later));
    EXPECT_FALSE(forms.DoesFormExist(printer_, u"Later"));
    // An explicit read replaces the kept records, so the form added in the meantime now appears as
    // the fifth.
    EXPECT_EQ(forms.EnumPrinterForms(printer_, true, true), 5u);
    EXPECT_TRUE(forms.DoesFormExist(u"Later"));
}

TEST_F(CFormsTest, AddingAndChangingGoThroughTheSpooler) {
    CForms forms(printer_, true);
    // A name already in the database can't be added again, even with other sizes.
    FORM_INFO_1W taken = formInfo(u"Receipt", 1000, 1000);
    EXPECT_FALSE(forms.AddFormW(&taken));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // Built-in forms can't be changed.
    FORM_INFO_1W a4 = formInfo(u"A4", 1000, 1000);
    EXPECT_FALSE(forms.SetFormW(&a4));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The name argument picks the form to change: the structure names Receipt, a user form, but
    // the call is refused because Letter is built in.
    EXPECT_FALSE(CForms::SetFormW(printer_, u"Letter", &taken));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CForms::SetFormW(printer_, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // No form is called "ignored", so success shows that the name argument decides and the
    // structure's own name doesn't count. The two-argument call below takes the name from the
    // structure instead.
    FORM_INFO_1W wider = formInfo(u"ignored", 90000, 200000);
    ASSERT_TRUE(CForms::SetFormW(printer_, u"Receipt", &wider)) << GetLastError();
    FORM_INFO_1W narrower = formInfo(u"Receipt", 70000, 200000);
    ASSERT_TRUE(CForms::SetFormW(printer_, &narrower)) << GetLastError();
    // The records are a snapshot. The spooler already holds 70000, but the object answers 80000
    // until it reads the list again.
    EXPECT_EQ(forms.GetFormW(u"Receipt")->width, 80000); // the records stay
    forms.EnumPrinterForms(true, true);
    EXPECT_EQ(forms.GetFormW(u"Receipt")->width, 70000);
}

TEST_F(CFormsTest, ASpoolerFailureGivesNoFormsAndItsError) {
    CForms forms(printer_, true);
    ASSERT_EQ(forms.GetNumForms(), 4u);
    // The failure is armed after a good read, so the four old records are there to be dropped. A
    // failed read must leave the object empty and not with outdated forms.
    machine::ScopedFailure failure("EnumFormsW", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(forms.EnumPrinterForms(true, true), 0u);
    // The spooler's error has to survive the clearing of the records, so that a caller can tell a
    // failure from an empty list.
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(forms.GetNumForms(), 0u);
    EXPECT_EQ(forms.GetFormByIndex(0), nullptr);
}

TEST_F(CFormsTest, OnlyTheFirst65535FormsOfTheListAreKept) {
    std::vector<machine::MachineForm> many;
    std::vector<std::u16string> names;
    constexpr int kDriverForms = 65540;
    // Reserving keeps the strings where they are while the loop adds more, so the c_str() pointers
    // given to sheet() don't move.
    names.reserve(kDriverForms);
    for (int i = 0; i < kDriverForms; ++i) {
        const std::string digits = std::to_string(i);
        names.emplace_back(u"Form " + std::u16string(digits.begin(), digits.end()));
        many.push_back(sheet(names.back().c_str(), 1000, 1000));
    }
    ASSERT_EQ(machine::installDriverForms(many), 0u);
    CForms forms(printer_, true);
    ASSERT_EQ(forms.GetNumForms(), 65535u);
    // Four forms come before the driver's, so Form i has number i + 5. The last one kept, number
    // 65535, is therefore Form 65530.
    EXPECT_EQ(forms.GetFormByIndex(65534)->number, 65535);
    EXPECT_EQ(nameOf(forms.GetFormByIndex(65534)), u"Form 65530");
    // Leaving the first forms out does not bring later ones in: their numbers
    // would not fit.
    ASSERT_EQ(forms.EnumPrinterForms(false, true), 65532u);
    // Of the 65535 forms that can be numbered, the three built-in ones are left out, which gives
    // 65532. Form 65531 would have number 65536, which wraps to 0 in 16 bits, so it stays out
    // although there is room for it.
    EXPECT_EQ(forms.GetFormByIndex(0)->number, 4);
    EXPECT_EQ(forms.GetFormByIndex(65531)->number, 65535);
    EXPECT_NE(forms.GetFormW(static_cast<unsigned short>(65535)), nullptr);
    EXPECT_EQ(forms.GetFormW(u"Form 65531"), nullptr);
}

} // namespace
