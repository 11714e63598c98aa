/*
 * Checks the static loader that serves the library's texts to the whole process from one shared
 * module. Initialize picks the module, the first success decides it, and later calls report
 * success without changing it. That state outlives a test body, and several tests need to begin
 * with no module loaded, so they depend on no earlier test having initialised the loader in the
 * same process.
 */
#include "system/resources/TextResourceLoader.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/ModuleRegistry.h"
#include "platform/resources/FixturePaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace corvane::testing;

std::u16string textOf(const CXString& text) {
    return std::u16string(text, static_cast<std::size_t>(text.GetLength()));
}

TEST(TextResourceLoader, EightThreadsAtOnceLoadTheTextModuleOnce) {
    ASSERT_EQ(TextResourceLoader::GetInstance(), nullptr);
    std::atomic<int> ready{0};
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            // Each thread announces itself and spins until all eight have, so that the Initialize
            // calls overlap instead of running one after another.
            ready.fetch_add(1);
            while (ready.load() < 8) {
                std::this_thread::yield();
            }
            if (TextResourceLoader::Initialize(nullptr, false)) {
                succeeded.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads) {
        // Joining first makes sure no Initialize is still running when the module and its
        // reference count are read.
        thread.join();
    }
    // Threads that find the work already done, or wait for it, must report success too.
    EXPECT_EQ(succeeded.load(), 8);
    const win::HINSTANCE module = TextResourceLoader::GetInstance();
    ASSERT_NE(module, nullptr);
    // A count of 1 shows that the module was loaded once, not eight times with one handle kept.
    EXPECT_EQ(win::ModuleRegistry::referenceCount(module), 1u);
    EXPECT_EQ(textOf(TextResourceLoader::LoadStringW(12)), std::u16string(u"twelve"));
}

TEST(TextResourceLoader, TheModuleComesFromTheLibrarysFolderAndASecondInitializeKeepsIt) {
    ASSERT_TRUE(TextResourceLoader::Initialize(nullptr, true));
    const win::HINSTANCE module = TextResourceLoader::GetInstance();
    char16_t name[1024];
    const win::DWORD length = win::GetModuleFileNameW(module, name, 1024);
    EXPECT_EQ(std::u16string(name, length), windowsFormOf(kTextModule));
    CXString other(windowsFormOf(kVersionedDll).c_str());
    // Returns true although the path is ignored, unlike ResourceLoader::LoadDll, which returns
    // false when a module is held. True therefore means that some module is ready, not that this
    // one was loaded.
    EXPECT_TRUE(TextResourceLoader::Initialize(other, false));
    EXPECT_EQ(TextResourceLoader::GetInstance(), module);
    EXPECT_EQ(win::GetModuleHandleW(u"versioned.dll"), nullptr);
    EXPECT_EQ(textOf(TextResourceLoader::GetCompanySpecificLanguageDllFileName(nullptr)),
              std::u16string(u"kl-TextResources.dll"));
    EXPECT_TRUE(TextResourceLoader::InitializeByUsingFirstAvailableThreadData());
}

TEST(TextResourceLoader, StringsByIdAndByIdText) {
    ASSERT_TRUE(TextResourceLoader::Initialize(nullptr, false));
    // The number is read from the leading digits, so "12abc" means 12. Text without leading digits
    // gives 0, which is a real string id here and not an error.
    EXPECT_EQ(textOf(TextResourceLoader::LoadStringFromResourceIdString(CXString(u"12abc"))),
              std::u16string(u"twelve"));
    EXPECT_EQ(textOf(TextResourceLoader::LoadStringFromResourceIdString(CXString(u"abc"))),
              std::u16string(u"string zero"));
    // Only the low 32 bits of the id count: 2^32 + 40 finds string 40.
    EXPECT_EQ(textOf(TextResourceLoader::LoadStringW((1ull << 32) | 40u)),
              std::u16string(u"forty"));
    // Four characters are 8 bytes, enough for "abc" and a terminator out of "abcdef". The call
    // reports the truncation, here the code for an insufficient buffer, and still leaves a
    // terminated string.
    win::WCHAR buffer[4];
    EXPECT_EQ(TextResourceLoader::LoadStringW(1, buffer, sizeof buffer),
              static_cast<win::HRESULT>(0x8007007Au));
    EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST(TextResourceLoader, BeforeInitializeTheStringsComeFromTheExecutable) {
    ASSERT_EQ(TextResourceLoader::GetInstance(), nullptr);
    // The text module has "twelve" under this id, so an empty result shows that it was not
    // consulted.
    EXPECT_TRUE(TextResourceLoader::LoadStringW(12).IsEmpty());
}

TEST(TextResourceLoader, AnExplicitPathLoadsThatModule) {
    CXString path(windowsFormOf(kVersionedDll).c_str());
    ASSERT_TRUE(TextResourceLoader::Initialize(path, false));
    EXPECT_EQ(TextResourceLoader::GetInstance(), win::GetModuleHandleW(u"versioned.dll"));
    EXPECT_TRUE(TextResourceLoader::Initialize(nullptr, false));
    // The default module is not loaded beside the explicit one.
    EXPECT_EQ(win::GetModuleHandleW(u"kl-TextResources.dll"), nullptr);
}

} // namespace
