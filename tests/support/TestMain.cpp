// The main of every test executable: the whole process gets a fresh machine
// folder before any test runs, so even code outside a fixture never sees the
// user's state.
#include "support/FreshMachine.h"

#include <gmock/gmock.h>

#include <memory>

namespace {
class MachineFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { folder_ = std::make_unique<corvane::testing::ScopedMachineFolder>(); }
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<corvane::testing::ScopedMachineFolder> folder_;
};
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new MachineFolderEnvironment);
    return RUN_ALL_TESTS();
}
