// The spooler's forms database: the built-in forms of a fresh machine, the
// level-2 list and its buffer protocol, adding and changing forms with the
// errors Windows gives, who may change them, drivers' forms, and a store of
// an older schema taken up.
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/Forms.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/FirstSchemaSpoolerStore.h"
#include "support/ForkedAnswer.h"
#include "support/FreshMachine.h"
#include "support/UserTokens.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace win;

// One form as a FORM_INFO_2W reports it, with its texts copied out.
struct ListedForm {
    DWORD flags = 0;
    std::u16string name;
    LONG width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;
    std::string keyword;
    DWORD stringType = 0;
    // Keeps a null pDisplayName apart from an empty text: in both cases displayName would be an
    // empty string.
    bool hasDisplayName = false;
    std::u16string displayName;
    LANGID langId = 0;
};

// Builds a level-1 form whose imageable area covers the whole sheet, so a caller that wants
// margins or a bad area changes ImageableArea afterwards. formInfo(u"Receipt", 80000, 200000)
// gives the size {80000, 200000} and the area {0, 0, 80000, 200000}, where right and bottom are
// edges and not extents. The name is only borrowed: it must outlive the returned struct, and may
// be null for the tests of a missing name.
FORM_INFO_1W formInfo(const char16_t* name, LONG width, LONG height, DWORD flags = FORM_USER) {
    return {flags, const_cast<LPWSTR>(name), {width, height}, {0, 0, width, height}};
}

// Gives each test a fresh machine with one printer, because the forms functions are reached
// through a printer handle even though the forms belong to no single printer.
class SpoolerForms : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        // A fatal check: without the printer the open that follows could only fail too.
        ASSERT_EQ(machine::addLocalPrinter({u"Office", u"Some Driver", u"USB001", 0}), 0u);
        printer_ = open();
    }
    void TearDown() override { ClosePrinter(printer_); }

    // Opens one more handle to the same printer, for tests that need a second one, one made under
    // another identity or one made in a child process. The caller closes it. The name sits in a
    // local string because OpenPrinterW takes a writable pointer.
    static HANDLE open() {
        std::u16string name = u"Office";
        HANDLE printer = nullptr;
        EXPECT_TRUE(OpenPrinterW(name.data(), &printer, nullptr)) << GetLastError();
        return printer;
    }

    // Fetches the level-2 list in three calls: with no buffer, with a buffer one byte too small,
    // and with the exact size. Each test that lists forms therefore checks the buffer protocol
    // again. The checks are non-fatal, since a function that returns a value cannot use ASSERT.
    std::vector<ListedForm> list() const {
        DWORD needed = 0;
        // Starts at a value other than 0 so that the check below proves the failing call really
        // wrote a zero count.
        DWORD returned = 7;
        EXPECT_FALSE(EnumFormsW(printer_, 2, nullptr, 0, &needed, &returned));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(returned, 0u);
        std::vector<BYTE> block(needed);
        if (needed > 0) {
            // The size argument is worked out before the call, so the function is told needed - 1
            // and then writes the full size back into needed. The next call relies on that written
            // value still matching the block.
            EXPECT_FALSE(EnumFormsW(printer_, 2, block.data(), needed - 1, &needed, &returned));
            EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        }
        EXPECT_TRUE(EnumFormsW(printer_, 2, block.data(), needed, &needed, &returned));
        std::vector<ListedForm> forms;
        const BYTE* end = block.data() + block.size();
        for (DWORD i = 0; i < returned; ++i) {
            // The fixed-size records stand one after another at the start of the block, and their
            // pointers lead to texts elsewhere in it.
            const auto* info = reinterpret_cast<const FORM_INFO_2W*>(block.data()) + i;
            // Together with the next check this shows that texts lie inside the caller's block,
            // and not in memory the spooler keeps for itself.
            EXPECT_GE(reinterpret_cast<const BYTE*>(info->pName), block.data());
            EXPECT_LT(reinterpret_cast<const BYTE*>(info->pKeyword), end);
            ListedForm& form = forms.emplace_back();
            form.flags = info->Flags;
            // This copies the characters. The pointers in info die with the block when list()
            // returns, so nothing in ListedForm may point into it.
            form.name = info->pName;
            form.width = info->Size.cx;
            form.height = info->Size.cy;
            form.left = info->ImageableArea.left;
            form.top = info->ImageableArea.top;
            form.right = info->ImageableArea.right;
            form.bottom = info->ImageableArea.bottom;
            form.keyword = info->pKeyword;
            form.stringType = info->StringType;
            form.hasDisplayName = info->pDisplayName != nullptr;
            // A std::u16string must not be assigned from a null pointer, so the display name is
            // copied only when there is one.
            if (form.hasDisplayName) {
                form.displayName = info->pDisplayName;
            }
            form.langId = info->wLangId;
        }
        return forms;
    }

    // Compares names exactly, unlike the forms database, which the tests expect to match names
    // regardless of case. The result points into the given vector and lives no longer than it;
    // null means no form has that name.
    const ListedForm* find(const std::vector<ListedForm>& forms, const std::u16string& name) {
        for (const ListedForm& form : forms) {
            if (form.name == name) {
                return &form;
            }
        }
        return nullptr;
    }

    // Takes the form by value, which gives the cast a writable copy to point at even when the
    // caller's form is const, as in a table of cases.
    BOOL add(FORM_INFO_1W form) { return AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)); }
    // The name that selects the form is separate from the name inside the form, so a test can make
    // the two differ.
    BOOL set(std::u16string name, FORM_INFO_1W form) {
        return SetFormW(printer_, name.data(), 1, reinterpret_cast<LPBYTE>(&form));
    }

    HANDLE printer_ = nullptr;
};

TEST_F(SpoolerForms, AFreshMachineListsTheBuiltInPaperSizes) {
    const std::vector<ListedForm> forms = list();
    // The order counts as well as the number: Letter must come first and B6 (JIS) last, because
    // front() and back() are used to pick them.
    ASSERT_EQ(forms.size(), 50u);
    const ListedForm& letter = forms.front();
    EXPECT_EQ(letter.name, u"Letter");
    EXPECT_EQ(letter.flags, FORM_BUILTIN);
    // Sizes are in thousandths of a millimetre: 215900 is 215.9 mm, or 8.5 inches, and 279400 is
    // 279.4 mm, or 11 inches.
    EXPECT_EQ(letter.width, 215900);
    EXPECT_EQ(letter.height, 279400);
    EXPECT_EQ(letter.left, 0);
    EXPECT_EQ(letter.top, 0);
    EXPECT_EQ(letter.right, 215900);
    EXPECT_EQ(letter.bottom, 279400);
    EXPECT_EQ(letter.keyword, "Letter");
    // STRING_LANGPAIR says that the record carries a display name and a language, here 0x0409 for
    // US English. Forms added through AddFormW have STRING_NONE and a null display name instead.
    EXPECT_EQ(letter.stringType, STRING_LANGPAIR);
    EXPECT_EQ(letter.displayName, u"Letter");
    EXPECT_EQ(letter.langId, 0x0409);
    const ListedForm* a4 = find(forms, u"A4");
    ASSERT_NE(a4, nullptr);
    EXPECT_EQ(a4->width, 210000);
    EXPECT_EQ(a4->height, 297000);
    EXPECT_EQ(forms.back().name, u"B6 (JIS)");
    for (const ListedForm& form : forms) {
        EXPECT_EQ(form.flags, FORM_BUILTIN) << std::string(form.name.begin(), form.name.end());
    }
}

TEST_F(SpoolerForms, AUserFormIsListedLastWithItsNameAsKeyword) {
    ASSERT_TRUE(add(formInfo(u"Caf\u00e9 Menu", 100000, 200000))) << GetLastError();
    const std::vector<ListedForm> forms = list();
    // The 50 built-in forms and the new one.
    ASSERT_EQ(forms.size(), 51u);
    const ListedForm& menu = forms.back();
    EXPECT_EQ(menu.name, u"Caf\u00e9 Menu");
    EXPECT_EQ(menu.flags, FORM_USER);
    EXPECT_EQ(menu.width, 100000);
    EXPECT_EQ(menu.bottom, 200000);
    // The keyword is a narrow string, so the name is expected in UTF-8: U+00E9 becomes the two
    // bytes C3 A9.
    EXPECT_EQ(menu.keyword, "Caf\xc3\xa9 Menu");
    EXPECT_EQ(menu.stringType, STRING_NONE);
    EXPECT_FALSE(menu.hasDisplayName);

    // Another handle, and another process, see the same database.
    HANDLE other = open();
    DWORD needed = 0;
    DWORD returned = 0;
    // Asked only for the size, so its result is not checked; the call with the full block is.
    EnumFormsW(other, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> block(needed);
    ASSERT_TRUE(EnumFormsW(other, 2, block.data(), needed, &needed, &returned));
    EXPECT_EQ(returned, 51u);
    ClosePrinter(other);
    // The lambda lists through printer_, the handle SetUp opened, and does not open one of its own
    // in the child.
    EXPECT_EQ(corvane::testing::answerInChild([this] { return static_cast<int>(list().size()); }),
              51);
}

TEST_F(SpoolerForms, AddingRefusesTakenNamesAndBadForms) {
    ASSERT_TRUE(add(formInfo(u"Receipt", 80000, 200000)));
    FORM_INFO_1W outside = formInfo(u"Outside", 1000, 1000);
    // One unit past the right edge of a form 1000 wide, the smallest overrun there is.
    outside.ImageableArea.right = 1001;
    FORM_INFO_1W negative = formInfo(u"Negative", 1000, 1000);
    negative.ImageableArea.left = -1;
    FORM_INFO_1W empty = formInfo(u"Empty", 1000, 1000);
    // The bottom edge is also 1000, so the area has no height although both edges lie within the
    // form.
    empty.ImageableArea.top = 1000;
    // Each row breaks a single rule and is valid otherwise, so the expected error can come from
    // that rule alone.
    const struct {
        const char* what;
        FORM_INFO_1W form;
        DWORD error;
    } cases[] = {
        {"a built-in name in other case", formInfo(u"LETTER", 1000, 1000), ERROR_FILE_EXISTS},
        {"a user form's name", formInfo(u"receipt", 1000, 1000), ERROR_FILE_EXISTS},
        {"an empty name", formInfo(u"", 1000, 1000), ERROR_INVALID_FORM_NAME},
        {"no name", formInfo(nullptr, 1000, 1000), ERROR_INVALID_FORM_NAME},
        {"no width", formInfo(u"Thin", 0, 1000), ERROR_INVALID_FORM_SIZE},
        {"a negative height", formInfo(u"Flat", 1000, -5), ERROR_INVALID_FORM_SIZE},
        {"an area beyond the form", outside, ERROR_INVALID_FORM_SIZE},
        {"an area left of the form", negative, ERROR_INVALID_FORM_SIZE},
        {"an empty area", empty, ERROR_INVALID_FORM_SIZE},
        {"built-in flags", formInfo(u"Fake", 1000, 1000, FORM_BUILTIN), ERROR_INVALID_PARAMETER},
        {"unknown flags", formInfo(u"Odd", 1000, 1000, 8), ERROR_INVALID_PARAMETER},
    };
    for (const auto& bad : cases) {
        EXPECT_FALSE(add(bad.form)) << bad.what;
        EXPECT_EQ(GetLastError(), bad.error) << bad.what;
    }
    // This form would be accepted at level 1, which leaves the level as the reason for the
    // refusal.
    FORM_INFO_1W form = formInfo(u"Level", 1000, 1000);
    EXPECT_FALSE(AddFormW(printer_, 2, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    EXPECT_FALSE(AddFormW(printer_, 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The 50 built-in forms and Receipt: none of the refused forms left a trace.
    EXPECT_EQ(list().size(), 51u);
    // FORM_PRINTER is accepted from a caller, unlike FORM_BUILTIN, and is listed back as it was
    // given.
    ASSERT_TRUE(add(formInfo(u"Label", 1000, 1000, FORM_PRINTER)));
    EXPECT_EQ(list().back().flags, FORM_PRINTER);
}

TEST_F(SpoolerForms, SettingChangesUserFormsOnly) {
    ASSERT_TRUE(add(formInfo(u"Receipt", 80000, 200000)));
    FORM_INFO_1W larger = formInfo(u"ignored", 90000, 250000);
    // The right and bottom values are edges measured from the origin. With a size of 90000 by
    // 250000 this leaves margins of 1000 at the sides (90000 - 89000) and 2000 at top and bottom
    // (250000 - 248000).
    larger.ImageableArea = {1000, 2000, 89000, 248000};
    ASSERT_TRUE(set(u"RECEIPT", larger)) << GetLastError();
    // A copy and not a reference, because the vector that list() returns is gone after this
    // statement.
    const ListedForm receipt = list().back();
    // Neither the RECEIPT used to look the form up nor the name inside the new data replaces the
    // stored spelling.
    EXPECT_EQ(receipt.name, u"Receipt");
    EXPECT_EQ(receipt.keyword, "Receipt");
    EXPECT_EQ(receipt.width, 90000);
    EXPECT_EQ(receipt.height, 250000);
    EXPECT_EQ(receipt.left, 1000);
    EXPECT_EQ(receipt.top, 2000);
    EXPECT_EQ(receipt.right, 89000);
    EXPECT_EQ(receipt.bottom, 248000);

    // A built-in form is found but may not be changed, which gives a different error from the
    // unknown name tried next.
    EXPECT_FALSE(set(u"A4", formInfo(u"A4", 1000, 1000)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(find(list(), u"A4")->width, 210000);
    EXPECT_FALSE(set(u"No Such Form", formInfo(u"x", 1000, 1000)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);
    EXPECT_FALSE(set(u"", formInfo(u"x", 1000, 1000)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);
    EXPECT_FALSE(SetFormW(printer_, nullptr, 1, reinterpret_cast<LPBYTE>(&larger)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);
    EXPECT_FALSE(set(u"Receipt", formInfo(u"Receipt", 0, 1000)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_SIZE);
    std::u16string name = u"Receipt";
    EXPECT_FALSE(SetFormW(printer_, name.data(), 2, reinterpret_cast<LPBYTE>(&larger)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    EXPECT_FALSE(SetFormW(printer_, name.data(), 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Still the width from the one successful change, so the refused calls altered nothing.
    EXPECT_EQ(list().back().width, 90000);
}

TEST_F(SpoolerForms, OnlyAdministratorsChangeForms) {
    ASSERT_TRUE(add(formInfo(u"Receipt", 80000, 200000)));
    // Tries both changes through printer_, which was opened before the thread took on another
    // identity. The rights must therefore be judged from the calling thread and not from who
    // opened the handle. The last attempt names an unknown form with a zero size, so an access
    // check made too late would show up as another error.
    const auto refused = [this](const char* who) {
        EXPECT_FALSE(add(formInfo(u"Theirs", 1000, 1000))) << who;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << who;
        EXPECT_FALSE(set(u"Receipt", formInfo(u"Receipt", 1000, 1000))) << who;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << who;
        // Refused before the form is looked at.
        EXPECT_FALSE(set(u"No Such Form", formInfo(u"x", 0, 0))) << who;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << who;
    };
    {
        // The identity lasts until the end of the block; each account gets a block of its own so
        // that one has ended before the next begins.
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(corvane::testing::kNobodyUid);
        refused("a user");
        EXPECT_EQ(list().size(), 51u); // listing needs no rights
        // Nor does a handle the user opens let him.
        HANDLE own = open();
        FORM_INFO_1W form = formInfo(u"Theirs", 1000, 1000);
        EXPECT_FALSE(AddFormW(own, 1, reinterpret_cast<LPBYTE>(&form)));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        ClosePrinter(own);
    }
    {
        const auto service = machine::ScopedThreadIdentity::asLocalService();
        refused("LOCAL SERVICE");
    }
    {
        const auto anonymous = machine::ScopedThreadIdentity::asAnonymous();
        refused("the anonymous account");
    }
    // Checked before SYSTEM adds a form, because back() would then no longer be Receipt.
    EXPECT_EQ(list().back().width, 80000);
    // Stays in force for the rest of the test, and both changes that were refused to the other
    // accounts now succeed.
    const auto system = machine::ScopedThreadIdentity::asSystem();
    EXPECT_TRUE(add(formInfo(u"System's", 1000, 1000))) << GetLastError();
    EXPECT_TRUE(set(u"Receipt", formInfo(u"Receipt", 1000, 1000))) << GetLastError();
}

TEST_F(SpoolerForms, StaleHandlesAndInjectedFailuresAreReported) {
    HANDLE stale = open();
    ASSERT_TRUE(ClosePrinter(stale));
    DWORD needed = 0;
    DWORD returned = 0;
    FORM_INFO_1W form = formInfo(u"Receipt", 1000, 1000);
    std::u16string name = u"Receipt";
    // A closed handle, a null one and INVALID_HANDLE_VALUE must all give the same error. The other
    // arguments are well formed, and on an open handle the listing would report a buffer that is
    // too small instead.
    for (HANDLE handle : {stale, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        EXPECT_FALSE(EnumFormsW(handle, 2, nullptr, 0, &needed, &returned));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(AddFormW(handle, 1, reinterpret_cast<LPBYTE>(&form)));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(SetFormW(handle, name.data(), 1, reinterpret_cast<LPBYTE>(&form)));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_FALSE(EnumFormsW(printer_, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    EXPECT_FALSE(EnumFormsW(printer_, 2, nullptr, 0, nullptr, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    {
        // While this object lives, the named function fails with the given code. The block ends it
        // before the next case.
        machine::ScopedFailure failure("EnumFormsW", ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_FALSE(EnumFormsW(printer_, 2, nullptr, 0, &needed, &returned));
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    }
    {
        machine::ScopedFailure failure("AddFormW", ERROR_OUTOFMEMORY);
        EXPECT_FALSE(add(form));
        EXPECT_EQ(GetLastError(), ERROR_OUTOFMEMORY);
    }
    // Succeeds only if the injected failure has ended and the failed attempt stored nothing;
    // otherwise the name would already be taken.
    ASSERT_TRUE(add(form));
    // The form exists by now, so the change below would go through without the injected error.
    machine::ScopedFailure failure("SetFormW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(set(name, form));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(SpoolerForms, ADriversFormsFollowAndKeepTheFormsKnown) {
    ASSERT_TRUE(add(formInfo(u"Receipt", 80000, 200000)));
    // Two of the four names are new. The other two are already taken, one by a user form in other
    // case and one by a built-in form, and they are passed over without an error. The list thus
    // grows to 50 + 1 + 2 = 53.
    const std::vector<machine::MachineForm> driverForms = {
        {u"Label 4x6", 101600, 152400, 3000, 3000, 98600, 149400, "LABEL_4X6"},
        {u"receipt", 1000, 1000, 0, 0, 1000, 1000, "RECEIPT"},
        {u"A4", 1000, 1000, 0, 0, 1000, 1000, ""},
        {u"Banner", 210000, 900000, 0, 0, 210000, 900000, ""},
    };
    ASSERT_EQ(machine::installDriverForms(driverForms), 0u);
    const std::vector<ListedForm> forms = list();
    ASSERT_EQ(forms.size(), 53u);
    // Positions 0 to 49 hold the built-in forms, so 50 is the user form and the driver's new forms
    // follow in the order they were given.
    EXPECT_EQ(forms[50].name, u"Receipt");
    EXPECT_EQ(forms[50].width, 80000);
    EXPECT_EQ(forms[51].name, u"Label 4x6");
    EXPECT_EQ(forms[51].flags, FORM_PRINTER);
    EXPECT_EQ(forms[51].keyword, "LABEL_4X6");
    EXPECT_EQ(forms[51].left, 3000);
    // Banner came with an empty keyword, so its name stands in for it.
    EXPECT_EQ(forms[52].keyword, "Banner");
    EXPECT_EQ(find(forms, u"A4")->width, 210000);

    // A form that breaks the rules leaves the whole set out.
    EXPECT_EQ(machine::installDriverForms({{u"Good", 1000, 1000, 0, 0, 1000, 1000, ""},
                                           {u"Bad", 1000, 1000, 0, 0, 2000, 1000, ""}}),
              ERROR_INVALID_FORM_SIZE);
    EXPECT_EQ(machine::installDriverForms({{u"", 1000, 1000, 0, 0, 1000, 1000, ""}}),
              ERROR_INVALID_FORM_NAME);
    EXPECT_EQ(list().size(), 53u);
}

TEST_F(SpoolerForms, ReplacedBuiltInFormsStayAhead) {
    ASSERT_TRUE(add(formInfo(u"Receipt", 80000, 200000)));
    // Swaps the whole built-in set: the 50 forms go, these two take their place, and Receipt
    // remains, which makes three.
    ASSERT_EQ(machine::replaceBuiltInForms({{u"Letter", 215900, 279400, 0, 0, 215900, 279400, ""},
                                            {u"A4", 210000, 297000, 0, 0, 210000, 297000, ""}}),
              0u);
    std::vector<ListedForm> forms = list();
    ASSERT_EQ(forms.size(), 3u);
    // The new built-in forms are listed ahead of Receipt although they were stored after it, so
    // the order does not simply follow the time of adding.
    EXPECT_EQ(forms[0].name, u"Letter");
    EXPECT_EQ(forms[1].name, u"A4");
    EXPECT_EQ(forms[1].flags, FORM_BUILTIN);
    EXPECT_EQ(forms[1].displayName, u"A4");
    EXPECT_EQ(forms[2].name, u"Receipt");

    // A built-in form may not take a user form's name, whatever its case. The whole replacement is
    // refused, Legal included, whereas a driver's form with a taken name is merely skipped.
    EXPECT_EQ(machine::replaceBuiltInForms({{u"Legal", 215900, 355600, 0, 0, 215900, 355600, ""},
                                            {u"RECEIPT", 1000, 1000, 0, 0, 1000, 1000, ""}}),
              ERROR_FILE_EXISTS);
    forms = list();
    ASSERT_EQ(forms.size(), 3u);
    EXPECT_EQ(forms[0].name, u"Letter");
}

TEST_F(SpoolerForms, ProcessesAddingOneNameAtOnceGetItOnce) {
    constexpr int kChildren = 6;
    std::vector<pid_t> children;
    // All children are started before the first is waited for, so that their calls can overlap.
    for (int i = 0; i < kChildren; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each child opens its own handle after the fork and shares none with the others.
            HANDLE printer = open();
            FORM_INFO_1W form = formInfo(u"Contested", 1000 + i, 1000);
            // The exit code carries the outcome to the parent: 0 for added, 1 for a name already
            // taken, 2 for some other error. Leaving through _exit keeps the child from running
            // the rest of the test and the parent's cleanup.
            const BOOL added = AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form));
            ::_exit(added ? 0 : GetLastError() == ERROR_FILE_EXISTS ? 1 : 2);
        }
        children.push_back(child);
    }
    int added = 0;
    int refused = 0;
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // A child that ended with 2 is counted in neither sum, so an unexpected error makes the
        // totals below fall short.
        added += WEXITSTATUS(status) == 0 ? 1 : 0;
        refused += WEXITSTATUS(status) == 1 ? 1 : 0;
    }
    // One of the six wins and the other five are told that the name exists.
    EXPECT_EQ(added, 1);
    EXPECT_EQ(refused, kChildren - 1);
    const std::vector<ListedForm> forms = list();
    ASSERT_EQ(forms.size(), 51u);
    EXPECT_EQ(forms.back().name, u"Contested");
}

// A store made before the forms database gets it, built-in forms and all,
// and keeps its printers.
TEST(SpoolerFormsSchema, AnOlderStoreIsTakenUp) {
    corvane::testing::ScopedMachineFolder folder;
    // Must come before the first spooler call, so that OpenPrinterW meets the older store. This is
    // why the test sets up its own folder and does without the SpoolerForms fixture, whose SetUp
    // already adds a printer.
    ASSERT_NO_FATAL_FAILURE(corvane::testing::writeFirstSchemaSpoolerStore(folder.path()));

    std::u16string name = u"old printer";
    HANDLE printer = nullptr;
    // The printer is not added here; it has to come from the older store.
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr)) << GetLastError();
    DWORD needed = 0;
    DWORD returned = 0;
    EnumFormsW(printer, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> block(needed);
    ASSERT_TRUE(EnumFormsW(printer, 2, block.data(), needed, &needed, &returned));
    EXPECT_EQ(returned, 50u);
    // The block begins with the first record, so its start can be read as one FORM_INFO_2W.
    EXPECT_EQ(std::u16string(reinterpret_cast<const FORM_INFO_2W*>(block.data())->pName),
              u"Letter");
    ClosePrinter(printer);
}

} // namespace
