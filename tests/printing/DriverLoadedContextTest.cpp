// The hosting context: from the print system's execution data when it has
// any, else from the executable's name (run for real under the hosts' names).
#include "printing/DriverLoadedContext.h"
#include "platform/machine/Machine.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace win;

// The text must end in a zero unit, since its length is found by scanning for it, and only ASCII
// survives the narrowing.
std::string narrow(const char16_t* text) {
    return std::string(text, text + std::char_traits<char16_t>::length(text));
}

// The execution data outlives a test body, so the destructor clears it even when an assertion has
// ended the test early.
class DriverLoadedContextFromExecutionData : public ::testing::Test {
protected:
    ~DriverLoadedContextFromExecutionData() override { machine::clearPrintExecutionData(); }
};

struct ExecutionCase {
    PRINT_EXECUTION_CONTEXT context;
    const char* name;
    bool spooler;
    bool isolationHost;
    bool applicationOrSplWow64;
};

TEST_F(DriverLoadedContextFromExecutionData, EachContextGivesItsKindAndTheClientProcessId) {
    // The isolation host counts as a spooler context too, and the filter pipeline is neither
    // spooler nor application. The last row passes a value outside the named contexts, which is
    // treated as an application and not as unknown.
    const ExecutionCase cases[] = {
        {PRINT_EXECUTION_CONTEXT_APPLICATION, "APPLICATION", false, false, true},
        {PRINT_EXECUTION_CONTEXT_SPOOLER_SERVICE, "SPOOLER", true, false, false},
        {PRINT_EXECUTION_CONTEXT_SPOOLER_ISOLATION_HOST, "PRINTISOLATIONHOST_AS_SPOOLER", true,
         true, false},
        {PRINT_EXECUTION_CONTEXT_FILTER_PIPELINE, "FILTERPIPELINE", false, false, false},
        {PRINT_EXECUTION_CONTEXT_WOW64, "SPLWOW64", false, false, true},
        {static_cast<PRINT_EXECUTION_CONTEXT>(9), "APPLICATION", false, false, true},
    };
    for (const ExecutionCase& c : cases) {
        // Set before the object is constructed, so that each row's fresh object meets its own
        // context and process id.
        machine::setPrintExecutionData(c.context, 1234);
        const DriverLoadedContext context;
        EXPECT_EQ(narrow(DriverLoadedContext::GetContextNameForDebugSpew()), c.name) << c.context;
        EXPECT_EQ(context.GetProcessIdOfCallingApplication(), 1234u) << c.name;
        EXPECT_EQ(context.IsSpoolerContext(), c.spooler) << c.name;
        EXPECT_EQ(context.IsPrintIsolationHostContext(), c.isolationHost) << c.name;
        EXPECT_EQ(context.IsApplicationOrSplWow64Context(), c.applicationOrSplWow64) << c.name;
        EXPECT_FALSE(context.IsUnknownContext()) << c.name;
    }
}

TEST_F(DriverLoadedContextFromExecutionData, WithoutItThisTestProgramIsAnApplication) {
    machine::clearPrintExecutionData();
    const DriverLoadedContext context;
    EXPECT_TRUE(context.IsApplicationOrSplWow64Context());
    EXPECT_FALSE(context.IsSplWow64());
    EXPECT_EQ(context.GetProcessIdOfCallingApplication(), 0u);
}

TEST_F(DriverLoadedContextFromExecutionData, BeforeWindows7TheExecutableNameDecides) {
    // The variable shares its name with the namespace, but a name before "::" is looked up only
    // among namespaces and types, so the machine:: calls below still work. It must come before the
    // version is set.
    corvane::testing::ScopedMachineFolder machine; // the version record is the machine's
    machine::WindowsVersionRecord vista;
    vista.majorVersion = vista.declaredMajorVersion = 6;
    vista.minorVersion = vista.declaredMinorVersion = 0;
    vista.buildNumber = 6002;
    ASSERT_EQ(machine::setWindowsVersion(vista), 0u);
    // The data claims the spooler with process id 99, yet the checks expect an application and 0,
    // which proves that it is ignored on version 6.0.
    machine::setPrintExecutionData(PRINT_EXECUTION_CONTEXT_SPOOLER_SERVICE, 99);
    const DriverLoadedContext context;
    EXPECT_FALSE(context.IsSpoolerContext());
    EXPECT_TRUE(context.IsApplicationOrSplWow64Context());
    EXPECT_EQ(context.GetProcessIdOfCallingApplication(), 0u);
}

// Runs a copy of the probe program under the given file name and answers what
// it printed.
std::string contextOfExecutableNamed(const std::filesystem::path& folder, const std::string& name) {
    // The probe is copied because its own file name is what is being tested. Overwriting lets a
    // name be used again, also where the file system treats "spoolsv.exe" and "SPOOLSV.EXE" as one
    // file.
    const std::filesystem::path copy = folder / name;
    std::filesystem::copy_file(CORVANE_DRIVER_CONTEXT_PROBE, copy,
                               std::filesystem::copy_options::overwrite_existing);
    int output[2];
    if (::pipe(output) != 0) {
        return "<pipe>";
    }
    const pid_t child = ::fork();
    // The child's standard output becomes the pipe. If execl fails, _exit leaves with 127 without
    // running the exit handlers inherited from the test program, and the caller gets "<failed>".
    if (child == 0) {
        ::dup2(output[1], 1);
        ::close(output[0]);
        ::execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    std::string printed;
    char chunk[64];
    // Reading ends when every write end is closed, which is why the parent has just closed its
    // own. The output is drained before waiting, so a child facing a full pipe cannot block
    // forever.
    for (ssize_t got; (got = ::read(output[0], chunk, sizeof chunk)) > 0;) {
        printed.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Output counts only after a normal exit with code 0; the bracketed text matches no context
    // name, so the comparison fails visibly.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? printed : "<failed>";
}

// A machine whose version record says Windows Vista (6.0), for the probes
// too: they inherit its folder.
void becomeVista() {
    machine::WindowsVersionRecord vista;
    vista.majorVersion = vista.declaredMajorVersion = 6;
    vista.minorVersion = vista.declaredMinorVersion = 0;
    vista.buildNumber = 6002;
    ASSERT_EQ(machine::setWindowsVersion(vista), 0u);
}

class DriverLoadedContextFromExecutableName : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and folder_
        // takes the path only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-hosts-XXXXXX");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(DriverLoadedContextFromExecutableName, BeforeWindows7TheHostsAreKnownByNameWithoutCase) {
    becomeVista();
    // The last row shows that the whole file name is compared: "spoolsv.exe.old" begins like the
    // spooler but is an ordinary application.
    const std::pair<const char*, const char*> cases[] = {
        {"spoolsv.exe", "SPOOLER"},
        {"SPOOLSV.EXE", "SPOOLER"},
        {"PrintIsolationHost.exe", "PRINTISOLATIONHOST_AS_SPOOLER"},
        {"SPLWOW64.EXE", "SPLWOW64"},
        {"printfilterpipelinesvc.exe", "FILTERPIPELINE"},
        {"winword.exe", "APPLICATION"},
        {"spoolsv.exe.old", "APPLICATION"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(contextOfExecutableNamed(folder_, name), expected) << name;
    }
}

TEST_F(DriverLoadedContextFromExecutableName, FromWindows7OnTheNameIsNotLookedAt) {
    // Without execution data the zeroed record answers: an application.
    for (const char* name : {"spoolsv.exe", "SPLWOW64.EXE", "PrintIsolationHost.exe"}) {
        // These names gave three different hosts on Vista; here the machine keeps its initial
        // version, and each must give the same answer.
        EXPECT_EQ(contextOfExecutableNamed(folder_, name), "APPLICATION") << name;
    }
}

} // namespace
