#include "diagnostics/ExecutionContextStack.h"
#include "platform/kernel/ProcessThreads.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string headingForCallingThread(int levels) {
    char text[96];
    std::snprintf(text, sizeof text, "Execution context (Thread=0x%04x) (%d levels deep):\r\n",
                  static_cast<unsigned int>(win::GetCurrentThreadId()), levels);
    return text;
}

TEST(ExecutionContextStack, AnEmptyStackShowsItsHeadingForTheCallingThread) {
    ExecutionContextStack stack;
    EXPECT_EQ(std::string(stack.GetMultiLineDisplayString(true).utf8Bytes()),
              headingForCallingThread(0));
    std::string seenByOther;
    std::string expectedForOther;
    std::thread([&] {
        seenByOther = stack.GetMultiLineDisplayString(false).utf8Bytes();
        expectedForOther = headingForCallingThread(0);
    }).join();
    EXPECT_EQ(seenByOther, expectedForOther);
}

TEST(ExecutionContextStack, AMissingInformationEntryGivesTheEmptyText) {
    ExecutionContextStack stack;
    for (int id : {0, 31500, 31701, 31702, 31706, 31710, 31711}) {
        EXPECT_EQ(std::string(stack.GetContextInformation(id).utf8Bytes()), "") << "id " << id;
    }
}

} // namespace
