/*
 * Checks what NetWkstaUserGetInfo reports at levels 0 and 1, and how the blocks it hands out are
 * given back. A successful call stores a new block through its last parameter, the level says
 * which structure the bytes hold, and the caller returns the block with NetApiBufferFree. Both
 * functions return their code directly, so GetLastError plays no part here. The expected names
 * come from AccountDirectory and GetUserNameW, except under SYSTEM.
 */
#include "platform/network/WorkstationUser.h"
#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/UserName.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class WorkstationUserTest : public corvane::testing::FreshMachineTest {};

std::u16string userName() {
    win::WCHAR buffer[300] = {};
    win::DWORD size = 300;
    EXPECT_TRUE(win::GetUserNameW(buffer, &size));
    return buffer;
}

TEST_F(WorkstationUserTest, LevelOneNamesTheUserAndTheLocalLogon) {
    unsigned char* block = nullptr;
    ASSERT_EQ(win::NetWkstaUserGetInfo(nullptr, 1, &block), win::NERR_Success);
    ASSERT_NE(block, nullptr);
    // The cast must match the level asked for: level 1 gives WKSTA_USER_INFO_1. Its strings are to
    // be read before the block is freed.
    const auto* info = reinterpret_cast<const win::WKSTA_USER_INFO_1*>(block);
    EXPECT_EQ(std::u16string(info->wkui1_username), userName());
    EXPECT_EQ(std::u16string(info->wkui1_logon_domain), win::AccountDirectory::machineDomain());
    EXPECT_EQ(std::u16string(info->wkui1_oth_domains), u"");
    // With a local logon the machine is its own logon server, so domain and server are the same
    // text.
    EXPECT_EQ(std::u16string(info->wkui1_logon_server), win::AccountDirectory::machineDomain());
    EXPECT_EQ(win::NetApiBufferFree(block), win::NERR_Success);
}

TEST_F(WorkstationUserTest, LevelZeroAndTheImpersonatedUser) {
    const auto system = win::machine::ScopedThreadIdentity::asSystem();
    unsigned char* block = nullptr;
    ASSERT_EQ(win::NetWkstaUserGetInfo(nullptr, 0, &block), win::NERR_Success);
    EXPECT_EQ(std::u16string(reinterpret_cast<win::WKSTA_USER_INFO_0*>(block)->wkui0_username),
              u"SYSTEM");
    // The next call overwrites the pointer, so the first block has to be freed before it.
    win::NetApiBufferFree(block);
    ASSERT_EQ(win::NetWkstaUserGetInfo(nullptr, 1, &block), win::NERR_Success);
    EXPECT_EQ(std::u16string(reinterpret_cast<win::WKSTA_USER_INFO_1*>(block)->wkui1_logon_domain),
              u"NT AUTHORITY");
    win::NetApiBufferFree(block);
}

TEST_F(WorkstationUserTest, BadArgumentsAndFaultsGiveTheirCodesAndNoBlock) {
    // Starts as a pointer that is not null, so the check for null below proves that the refused
    // call cleared it.
    unsigned char* block = reinterpret_cast<unsigned char*>(&block);
    EXPECT_EQ(win::NetWkstaUserGetInfo(nullptr, 1101, &block), win::ERROR_INVALID_LEVEL);
    EXPECT_EQ(block, nullptr);
    win::WCHAR server[] = u"OTHER";
    // Naming another server is refused, even with a valid level and a place for the block.
    EXPECT_EQ(win::NetWkstaUserGetInfo(server, 1, &block), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(win::NetWkstaUserGetInfo(nullptr, 1, nullptr), win::ERROR_INVALID_PARAMETER);
    win::machine::ScopedFailure failure("NetWkstaUserGetInfo", win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(win::NetWkstaUserGetInfo(nullptr, 1, &block), win::ERROR_ACCESS_DENIED);
}

TEST_F(WorkstationUserTest, FreeRefusesWhatItDidNotHandOutAndAcceptsNull) {
    EXPECT_EQ(win::NetApiBufferFree(nullptr), win::NERR_Success);
    // The address of a local variable was never handed out as a block, so it must be refused
    // rather than freed.
    int stray = 0;
    EXPECT_EQ(win::NetApiBufferFree(&stray), win::ERROR_INVALID_PARAMETER);
    unsigned char* block = nullptr;
    ASSERT_EQ(win::NetWkstaUserGetInfo(nullptr, 1, &block), win::NERR_Success);
    EXPECT_EQ(win::NetApiBufferFree(block), win::NERR_Success);
    EXPECT_EQ(win::NetApiBufferFree(block), win::ERROR_INVALID_PARAMETER); // a second free
}

} // namespace
