/*
 * Checks that a context built from a module's manifest resource can be activated, is kept in a
 * cache handle supplied by the caller, and is INVALID_HANDLE_VALUE when it cannot be made. That
 * value in the cache also means that no context has been made yet, so each case starts by choosing
 * what the cache holds.
 */
#include "system/desktop/ActivationContextFromResource.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"
#include "platform/machine/FaultInjection.h"
#include "platform/resources/ActivationContext.h"
#include "platform/resources/FixturePaths.h"
#include "system/os/UtilitiesModule.h"

#include <gtest/gtest.h>

namespace {

using namespace corvane::testing;

const win::HANDLE kInvalid = win::INVALID_HANDLE_VALUE;

TEST(ActivationContexts, TheLibrarysOwnManifestMakesAContextThatActivates) {
    win::HANDLE cache = kInvalid;
    const win::HANDLE context = GetMyActivationContext(UtilitiesModule::handle(), &cache);
    ASSERT_NE(context, kInvalid);
    EXPECT_EQ(cache, context);
    EXPECT_EQ(GetMyActivationContext(UtilitiesModule::handle(), &cache), context);
    EXPECT_TRUE(CreateMyActivationContext(UtilitiesModule::handle(), &cache));

    win::ULONG_PTR outer = 0;
    win::ULONG_PTR inner = 0;
    ASSERT_TRUE(win::ActivateActCtx(context, &outer));
    ASSERT_TRUE(win::ActivateActCtx(context, &inner));
    // Activations form a stack. The outer cookie is refused while the inner one is on top, and the
    // refusal leaves both in place, so the right order still works afterwards.
    EXPECT_FALSE(win::DeactivateActCtx(0, outer));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(win::DeactivateActCtx(0, inner));
    EXPECT_TRUE(win::DeactivateActCtx(0, outer));
    // The cache still holds this value after the release, so it is not used again.
    win::ReleaseActCtx(context);
    EXPECT_FALSE(win::ActivateActCtx(context, &outer));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

TEST(ActivationContexts, AModuleWithoutThatManifestGivesAnInvalidHandleAndIsTriedAgain) {
    const win::HMODULE module = win::LoadLibraryW(asciiWide(kVersionedDll).c_str());
    ASSERT_NE(module, nullptr);
    win::HANDLE cache = kInvalid;
    // A failure must not settle the cache: the same variable gets a context from the next module
    // below.
    EXPECT_EQ(GetMyActivationContext(module, &cache), kInvalid);
    EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_FALSE(CreateMyActivationContext(module, &cache));
    win::FreeLibrary(module);

    const win::HMODULE text = win::LoadLibraryW(asciiWide(kTextModule).c_str());
    EXPECT_TRUE(CreateMyActivationContext(text, &cache));
    EXPECT_NE(cache, kInvalid);
    win::ReleaseActCtx(cache);
    win::FreeLibrary(text);
}

TEST(ActivationContexts, ANullCacheHandleCountsAsAContext) {
    // Null is not the marker for an empty cache, so it is handed back as it is and nothing is
    // created.
    win::HANDLE cache = nullptr;
    EXPECT_EQ(GetMyActivationContext(UtilitiesModule::handle(), &cache), nullptr);
    EXPECT_TRUE(CreateMyActivationContext(UtilitiesModule::handle(), &cache));
}

TEST(ActivationContexts, FailuresOfTheSystemGiveAnInvalidHandle) {
    EXPECT_EQ(
        CreateActivationContextFromResource(
            reinterpret_cast<win::HINSTANCE>(std::uintptr_t{0x1234}), win::MAKEINTRESOURCEW(2)),
        kInvalid);
    // Set only now, so that the first failure comes from the module handle alone.
    const win::machine::ScopedFailure failure("CreateActCtxW", win::ERROR_OUTOFMEMORY);
    EXPECT_EQ(
        CreateActivationContextFromResource(UtilitiesModule::handle(), win::MAKEINTRESOURCEW(2)),
        kInvalid);
    EXPECT_EQ(win::GetLastError(), win::ERROR_OUTOFMEMORY);
}

} // namespace
