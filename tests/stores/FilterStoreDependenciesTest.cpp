// A filter DLL's declared proxy version and dependents, read from the string
// tables of resource-only DLLs: the version arithmetic, the end marker, the
// dependents found before a failure, and paths without a folder.
#include "FilterStoreTestAccess.h"
#include "support/FreshMachine.h"

#include "platform/kernel/Files.h"
#include "stores/FilterStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using corvane::testing::FreshMachineTest;
using corvane::testing::narrow;
using corvane::testing::textOf;
namespace fs = std::filesystem;

// The expected number is ten times the major part plus the first digit after the dot: V10.3 gives
// 10 * 10 + 3 = 103, and V1.25 gives 12 because the 5 is dropped. A missing minor part counts as
// 0, so V2 and V1. give 20 and 10. Text without a leading V, in either case, gives 0. The last two
// cases differ: an unreadable major part still lets the minor count (Vx.5 gives 5), while nothing
// between V and the dot gives 0.
TEST(FilterProxyVersion, TextToNumber) {
    const std::pair<const char16_t*, int> cases[] = {
        {u"V1.0", 10}, {u"V1.1", 11},   {u"V2", 20}, {u"V1.25", 12}, {u"1.0", 0},
        {u"v1.0", 10}, {u"V10.3", 103}, {u"", 0},    {u"   ", 0},    {u"V", 0},
        {u"V1.", 10},  {u"Vx.5", 5},    {u"V.5", 0},
    };
    FilterStore store;
    for (const auto& [text, number] : cases) {
        EXPECT_EQ(FilterStoreTestAccess::proxyVersion(store, text), number) << narrow(text);
    }
}

// Filter DLLs copied into C:\Filters of a fresh machine.
class FilterDependencies : public FreshMachineTest {
protected:
    void SetUp() override {
        // This is the host's path to the folder that the store is told about as C:\Filters. Files
        // are placed through the host path and checked through the Windows one.
        folder_ = machineFolder() / "drive_c" / "Filters";
        // copy_file does not create missing parent folders, so the folder has to exist before the
        // first install.
        fs::create_directories(folder_);
    }
    void install(const char* fixture, const char* as) {
        // Without overwrite_existing, copy_file throws when the target name is already taken.
        fs::copy_file(fs::path(CORVANE_FILTER_FIXTURES) / fixture, folder_ / as,
                      fs::copy_options::overwrite_existing);
    }
    // Both dependents are copies of one DLL; the tests tell them apart by file name alone.
    void installDependents() {
        install("filterdependent.dll", "filterdep1.dll");
        install("filterdependent.dll", "filterdep2.dll");
    }
    bool check(const CXString& path) {
        // The check appends to the list it is given, so an earlier result would otherwise show up
        // in the next found().
        dependents_.clear();
        return FilterStoreTestAccess::checkDependencies(store_, path, dependents_);
    }
    std::vector<std::u16string> found() const {
        std::vector<std::u16string> texts;
        for (const CXString& path : dependents_) {
            texts.push_back(textOf(path));
        }
        return texts;
    }

    fs::path folder_;
    FilterStore store_;
    std::vector<CXString> dependents_;
};

// Each row pairs a verdict with the dependents collected on the way. A failed check can still
// leave dependents behind: the DLL without the end marker fails with both listed. The newer-proxy
// row fails with none listed although both files are installed, so a missing file cannot be the
// reason.
TEST_F(FilterDependencies, DeclarationsDecideTheAnswer) {
    struct Case {
        const char* fixture;
        bool dependentsPresent;
        bool passes;
        std::vector<std::u16string> found;
    };
    const std::vector<std::u16string> both = {u"C:\\Filters\\filterdep1.dll",
                                              u"C:\\Filters\\filterdep2.dll"};
    const Case cases[] = {
        {"filterwithdependents.dll", true, true, both},
        {"filterwithoutendmarker.dll", true, false, both},
        {"filterwithoutversion.dll", false, true, {}},
        {"filterlowercaseversion.dll", false, true, {}},
        {"filterneedsnewerproxy.dll", true, false, {}},
        {"filterdependent.dll", true, false, {}},
    };
    for (const Case& c : cases) {
        // The folder is emptied for each case, so dependents installed for one row cannot satisfy
        // the next. The rows with dependentsPresent false depend on this.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        install(c.fixture, "filter.dll");
        if (c.dependentsPresent) {
            installDependents();
        }
        EXPECT_EQ(check(u"C:\\Filters\\filter.dll"), c.passes) << c.fixture;
        EXPECT_EQ(found(), c.found) << c.fixture;
    }
}

TEST_F(FilterDependencies, TheFirstMissingDependentEndsTheCheck) {
    // Only the first of the two declared dependents is installed, so the check gets past
    // filterdep1.dll, records it and fails at filterdep2.dll.
    install("filterwithdependents.dll", "filter.dll");
    install("filterdependent.dll", "filterdep1.dll");
    EXPECT_FALSE(check(u"C:\\Filters\\filter.dll"));
    EXPECT_EQ(found(), std::vector<std::u16string>{u"C:\\Filters\\filterdep1.dll"});
    // A folder of the dependent's name is not the dependent.
    fs::create_directories(folder_ / "filterdep2.dll");
    EXPECT_FALSE(check(u"C:\\Filters\\filter.dll"));
}

TEST_F(FilterDependencies, FoundDependentsAreAppended) {
    install("filterwithdependents.dll", "filter.dll");
    installDependents();
    dependents_ = {u"earlier"};
    // The store is called directly here because check() would clear the "earlier" entry. The path
    // is also spelt in another case than the installed file: the file is still found, and the
    // dependents carry the folder text just as the caller wrote it.
    ASSERT_TRUE(
        FilterStoreTestAccess::checkDependencies(store_, u"c:\\filters\\FILTER.DLL", dependents_));
    EXPECT_EQ(found(), (std::vector<std::u16string>{u"earlier", u"c:\\filters\\filterdep1.dll",
                                                    u"c:\\filters\\filterdep2.dll"}));
}

TEST_F(FilterDependencies, ADependentNameIsTakenWhereverItPoints) {
    install("filterwithshareddependent.dll", "filter.dll");
    // The folder Shared does not exist yet, so the declared dependent is missing and the check
    // fails.
    EXPECT_FALSE(check(u"C:\\Filters\\filter.dll"));
    fs::create_directories(folder_.parent_path() / "Shared");
    fs::copy_file(fs::path(CORVANE_FILTER_FIXTURES) / "filterdependent.dll",
                  folder_.parent_path() / "Shared" / "shared.dll");
    EXPECT_TRUE(check(u"C:\\Filters\\filter.dll"));
    // The dependent's relative name is joined to the filter's folder as plain text. The .. stays
    // in the result, so comparing such paths as strings needs the same unresolved form.
    EXPECT_EQ(found(), std::vector<std::u16string>{u"C:\\Filters\\..\\Shared\\shared.dll"});
}

TEST_F(FilterDependencies, WhatIsNoModuleFails) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the check opens the file.
    std::ofstream(folder_ / "text.dll") << "not a module";
    EXPECT_FALSE(check(u"C:\\Filters\\text.dll"));
    EXPECT_FALSE(check(u"C:\\Filters\\missing.dll"));
    EXPECT_FALSE(check(u""));
}

// A path without a backslash leaves each dependent a bare file name, which
// the existence test takes from the current folder.
TEST_F(FilterDependencies, APathWithoutABackslashLooksForBareNames) {
    install("filterwithdependents.dll", "filter.dll");
    // The host path separates folders with forward slashes, which gives a path that opens the
    // filter yet holds no backslash to cut the folder at.
    const std::string linuxPath = (folder_ / "filter.dll").string();
    const CXString path(linuxPath.c_str());
    // The current folder belongs to the whole process, so it is saved here and put back below for
    // the tests that run afterwards.
    win::WCHAR before[win::MAX_PATH] = {};
    ASSERT_GT(win::GetCurrentDirectoryW(win::MAX_PATH, before), 0u);
    ASSERT_TRUE(win::SetCurrentDirectoryW(u"C:\\"));
    EXPECT_FALSE(check(path));
    installDependents();
    EXPECT_FALSE(check(path)) << "the filter's own folder is not searched";
    ASSERT_TRUE(win::SetCurrentDirectoryW(u"C:\\Filters"));
    // Only the current folder has changed since the failing check above, so it alone decides the
    // answer.
    EXPECT_TRUE(check(path));
    win::SetCurrentDirectoryW(before);
    EXPECT_EQ(found(), (std::vector<std::u16string>{u"filterdep1.dll", u"filterdep2.dll"}));
}

} // namespace
