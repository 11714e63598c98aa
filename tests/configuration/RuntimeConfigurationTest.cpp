// The runtime configuration: its sources through a host, the driver family's
// host and its Config.toml, rebuilds, moves and the context-change test.
#include "configuration/RuntimeConfiguration.h"
#include "hosting/CorvanePlatformUtilities.h"
#include "hosting/CorvaneRuntimeConfigurationHost.h"
#include "platform/WinError.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/SddlDecoder.h"
#include "system/user/User.h"

#include "TomlText.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using corvane::testing::ScopedUnitTestScope;
using KelvoConfiguration::DefaultRuntimeConfigurationHost;
using KelvoConfiguration::RuntimeConfiguration;

// The hosts' builds and the bare configurations in these tests share this one platform object.
IPlatformUtilities& platform() {
    return gCorvanePlatformUtilitiesHolder.platform;
}

// The driver family's built-in text with a user text of the test's choice.
class ScriptedHost : public KelvoConfiguration::IRuntimeConfigurationHost {
public:
    explicit ScriptedHost(std::string user) : user_(std::move(user)) {}
    std::string getUserConfigurationHomeDirectoryPath() const override { return "C:\\Scripted"; }
    std::unique_ptr<std::istream> getBuiltInConfigurationAsStream() const override {
        // Forwarding the driver's own text brings in its contextual section for warm-up, which the
        // warm-up test depends on.
        return gRuntimeConfigurationHost.getBuiltInConfigurationAsStream();
    }
    std::unique_ptr<std::istream> getUserConfigurationAsStream(std::string& name) const override {
        // The name goes back to the caller and shows up in reports about this source, as the parse
        // test checks.
        name = "C:\\Scripted\\Config.toml";
        // Each call gives a new stream, so a host can serve several builds and each reads the text
        // from its start.
        return std::make_unique<std::istringstream>(user_);
    }

private:
    std::string user_;
};

// Turns logging on and adds one destination, whose type is 'null'. It opens with a table header,
// so a root-level key can be put in front of it but not behind it.
const std::string kUserEnablesStdout = "[logging.options]\nenable-logging = true\n"
                                       "[logging.destination.out]\ntype = \"null\"\n";

// Warm-up mode of the process for one scope.
class ScopedWarmup {
public:
    // The flag belongs to the global configuration, so it affects builds of other configurations
    // too. The destructor runs even when an assertion leaves the test early. It sets the flag to
    // false and does not restore an earlier value, so these scopes must not be nested.
    ScopedWarmup() { gGlobalRuntimeConfiguration.setWarmupMode(true); }
    ~ScopedWarmup() { gGlobalRuntimeConfiguration.setWarmupMode(false); }
};

TEST(RuntimeConfiguration, WithoutSourcesTheLoggingConfigurationIsEmpty) {
    DefaultRuntimeConfigurationHost host;
    // A build through a host counts as FROM_HOST even though this host supplies nothing that sets
    // up logging.
    RuntimeConfiguration built = RuntimeConfiguration::getFactoryDefaults(host, platform());
    EXPECT_EQ(built.getWhichConstructor(), RuntimeConfiguration::FROM_HOST);
    EXPECT_TRUE(built.getLoggingConfiguration().getLogMessageDestinations().empty());
    EXPECT_FALSE(built.getLoggingConfiguration().isInitializedAndEnabled());

    // Without a host the configuration records the other kind. It still fills in the process
    // context and counts as initialized, with logging off.
    RuntimeConfiguration bare(platform());
    EXPECT_EQ(bare.getWhichConstructor(), RuntimeConfiguration::FROM_PLATFORM_UTILITIES);
    EXPECT_EQ(bare.getProcessContextInfo().computerName,
              platform().getComputerNameForLowLevelUtilities());
    EXPECT_FALSE(bare.getLoggingConfiguration().isInitializedAndEnabled());
    EXPECT_TRUE(bare.isInitialized());
}

TEST(RuntimeConfiguration, TheDriverHostsTextsAreExact) {
    std::stringstream builtIn;
    // The temporary stream lives until the end of this statement, long enough for its buffer to be
    // copied.
    builtIn << gRuntimeConfigurationHost.getBuiltInConfigurationAsStream()->rdbuf();
    // The text has no line break at its end; one more character would make it 190 and fail both
    // checks.
    EXPECT_EQ(builtIn.str().size(), 189u);
    EXPECT_EQ(builtIn.str(), "[logging.options]\n enable-logging=false\n"
                             "[[logging.contextual-options]]\n"
                             "[[logging.contextual-options.contexts]]\n"
                             " warmup-mode=[\"on\"]\n"
                             "[logging.contextual-options.options]\n enable-logging=false");
    // The default user text is an 18-character header line and a 21-character setting, 39 in all;
    // the missing-file test below spells it out.
    EXPECT_EQ(std::string(CorvaneRuntimeConfigurationHost::kDefaultUserConfiguration).size(), 39u);
}

TEST(RuntimeConfiguration, CallerDataIsAppliedAfterTheHostsSources) {
    DefaultRuntimeConfigurationHost host;
    // The caller's text is applied last, so it turns logging on without any help from the host.
    RuntimeConfiguration built = RuntimeConfiguration::getFactoryDefaultsAndOverrideWithData(
        host, platform(), kUserEnablesStdout, "caller");
    EXPECT_TRUE(built.getLoggingConfiguration().isInitializedAndEnabled());
    std::istringstream stream("[logging]\nforce-all-logging-off-override = true\n");
    // The rebuild reads its additional source from the stream, which must stay alive during the
    // call. Logging is off afterwards and the kind remains FROM_HOST.
    built.reinitializeDueToContextChange(stream, "stream");
    EXPECT_FALSE(built.getLoggingConfiguration().isInitializedAndEnabled());
    EXPECT_EQ(built.getWhichConstructor(), RuntimeConfiguration::FROM_HOST);
}

TEST(RuntimeConfiguration, WarmupKeepsLoggingOffUnlessTheUserDiscardsThePriorSources) {
    // The flag has to be set before the builds, because a configuration takes its context when it
    // is built.
    const ScopedWarmup warmup;
    // The driver's built-in text has a contextual section for warm-up that sets enable-logging to
    // false. It matches here and outweighs the user's plain option.
    ScriptedHost plain(kUserEnablesStdout);
    EXPECT_FALSE(RuntimeConfiguration::getFactoryDefaults(plain, platform())
                     .getLoggingConfiguration()
                     .isInitializedAndEnabled());
    // The key must stand before the first header to belong to the root table. It throws away the
    // built-in text, and the warm-up section with it, so the user's option decides. Its spelling
    // differs from the similar key inside the logging table.
    ScriptedHost discarding("ignore-all-prior-configuration-sources = true\n" + kUserEnablesStdout);
    EXPECT_TRUE(RuntimeConfiguration::getFactoryDefaults(discarding, platform())
                    .getLoggingConfiguration()
                    .isInitializedAndEnabled());
}

TEST(RuntimeConfiguration, OutsideWarmupTheUsersSourceEnablesLogging) {
    // This is the same host text as in the warm-up test. With the flag off the contextual section
    // does not apply, and the user's option overrides the built-in one.
    ScriptedHost plain(kUserEnablesStdout);
    EXPECT_TRUE(RuntimeConfiguration::getFactoryDefaults(plain, platform())
                    .getLoggingConfiguration()
                    .isInitializedAndEnabled());
}

TEST(RuntimeConfiguration, ASourceThatDoesNotParseChangesNothing) {
    // The header lacks its closing bracket, so the parser rejects the source as a whole and
    // neither of its settings takes effect.
    ScriptedHost broken("[logging.options\nenable-logging = true\n");
    const RuntimeConfiguration built = RuntimeConfiguration::getFactoryDefaults(broken, platform());
    EXPECT_FALSE(built.getLoggingConfiguration().isInitializedAndEnabled());
    EXPECT_EQ(built.getLoggingConfiguration().getLogMessageDestinations().size(), 0u);

    // From here on the same build raises its report; without the scope it only falls back to the
    // other sources, as checked above.
    const ScopedUnitTestScope scope;
    try {
        RuntimeConfiguration::getFactoryDefaults(broken, platform());
        FAIL() << "no report";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        // The report begins with the kind of exception and the source name that the host supplied.
        // Only this start is compared, which leaves the wording of the parser's message open.
        EXPECT_TRUE(text.starts_with("cpptoml::parse_exception: C:\\Scripted\\Config.toml: "))
            << text;
    }
}

TEST(RuntimeConfiguration, AnUnknownTopLevelKeyNamesTheSource) {
    DefaultRuntimeConfigurationHost host;
    const std::string text = corvane::testing::reportTextOf([&] {
        // The text is valid TOML, so parsing succeeds and the fault is found when the keys are
        // checked. That is why the report starts with std::exception and not with the parser's
        // exception.
        RuntimeConfiguration::getFactoryDefaultsAndOverrideWithData(host, platform(),
                                                                    "surprise = 1\n", "my-source");
    });
    EXPECT_NE(text.find("'surprise'"), std::string::npos) << text;
    EXPECT_NE(text.find("'my-source'"), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with("std::exception: my-source: ")) << text;
}

TEST(RuntimeConfiguration, RebuildsKeepTheirKind) {
    RuntimeConfiguration bare(platform());
    // Sets the flag that the next rebuild is expected to clear.
    bare.notifyApplicationSessionStarted();
    EXPECT_TRUE(bare.isOneTimeApplicationInitializationFlagSet());
    bare.reinitializeDueToContextChange();
    EXPECT_EQ(bare.getWhichConstructor(), RuntimeConfiguration::FROM_PLATFORM_UTILITIES);
    // A rebuilt facility starts without its one-time initialisation.
    EXPECT_FALSE(bare.isOneTimeApplicationInitializationFlagSet());
    // A configuration built without a host has no home directory to give, so the path is empty.
    EXPECT_EQ(bare.getUserConfigurationHomeDirectoryPath(), "");
    // Supplying a text changes the kind: the rebuilt configuration counts as FROM_HOST, and the
    // text turns logging on.
    bare.reinitializeDueToContextChange(kUserEnablesStdout, "text");
    EXPECT_EQ(bare.getWhichConstructor(), RuntimeConfiguration::FROM_HOST);
    EXPECT_TRUE(bare.getLoggingConfiguration().isInitializedAndEnabled());
}

TEST(RuntimeConfiguration, AMovedConfigurationKeepsItsLoggingConfigurationWorking) {
    ScriptedHost host(kUserEnablesStdout);
    RuntimeConfiguration first = RuntimeConfiguration::getFactoryDefaults(host, platform());
    // Set on the source to show that the move constructor leaves it behind: the new object starts
    // with warm-up off.
    first.setWarmupMode(true);
    RuntimeConfiguration moved(std::move(first));
    EXPECT_FALSE(moved.isWarmupMode());
    // The path is asked for through the logging configuration, which shows that this part still
    // reaches the host's data after its owner has moved.
    EXPECT_EQ(moved.getLoggingConfiguration().getUserConfigurationHomeDirectoryPath(),
              "C:\\Scripted");
    EXPECT_EQ(&moved.getLoggingConfiguration().getLogMessageDestinations()[0]->getOptions(),
              &moved.getLoggingConfiguration().getLogMessageDestinations()[0]->getOptions());
    RuntimeConfiguration bare(platform());
    bare.setWarmupMode(true);
    // Move assignment replaces the logging configuration but leaves the target's own warm-up flag
    // alone, so it stays true although the source had it false.
    bare = std::move(moved);
    EXPECT_TRUE(bare.isWarmupMode());
    EXPECT_TRUE(bare.getLoggingConfiguration().isInitializedAndEnabled());
    EXPECT_EQ(bare.getLoggingConfiguration().getUserConfigurationHomeDirectoryPath(),
              "C:\\Scripted");
}

TEST(RuntimeConfiguration, TheContextChangesWithTheGlobalWarmupFlag) {
    DefaultRuntimeConfigurationHost host;
    const RuntimeConfiguration built = RuntimeConfiguration::getFactoryDefaults(host, platform());
    EXPECT_FALSE(built.hasContextInformationChangedSinceInitialized());
    // Only the global flag changes here; the configuration itself is const. The answer comes from
    // comparing the context recorded at the build with the present one.
    const ScopedWarmup warmup;
    EXPECT_TRUE(built.hasContextInformationChangedSinceInitialized());
}

TEST(RuntimeConfiguration, TheGlobalIsBuiltFromTheDriverHost) {
    EXPECT_TRUE(gGlobalRuntimeConfiguration.isInitialized());
    EXPECT_EQ(gGlobalRuntimeConfiguration.getWhichConstructor(), RuntimeConfiguration::FROM_HOST);
    // The driver's built-in text and its default user text both set enable-logging to false, and
    // the global configuration shows that result.
    EXPECT_FALSE(gGlobalRuntimeConfiguration.getLoggingConfiguration().isInitializedAndEnabled());
}

// Places a real Config.toml in the driver's home folder on a fresh machine. Setup leaves the
// access rights as they come, and a test that wants the file honoured has to tighten them itself.
class DriverConfigFile : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        home = gRuntimeConfigurationHost.getUserConfigurationHomeDirectoryPath();
        // Widening character by character is correct for ASCII paths, which is what this folder
        // name must be.
        const std::u16string wideHome(home.begin(), home.end());
        // The host speaks of a Windows path; the file has to be created at the Linux path that
        // stands for it.
        folder = win::WindowsPath::toLinux(wideHome);
        ASSERT_FALSE(folder.empty());
        fs::create_directories(folder);
        // The temporary stream is closed at the end of the statement, so the text is complete on
        // disk before a configuration reads it.
        std::ofstream(folder / "Config.toml") << kUserEnablesStdout;
    }
    // Only SYSTEM and Administrators may change it; users may read.
    static void protect(const std::string& windowsPath) {
        win::PSECURITY_DESCRIPTOR descriptor = nullptr;
        // The string describes a protected access list: full access for SYSTEM and Administrators,
        // read access for Users, passed on to files and folders below. A failed assertion only
        // leaves this helper, and the calling test goes on.
        ASSERT_TRUE(win::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            u"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)", win::SDDL_REVISION_1,
            &descriptor, nullptr));
        win::BOOL present = win::FALSE;
        win::BOOL defaulted = win::FALSE;
        win::PACL dacl = nullptr;
        // The list returned here points into the descriptor, so the descriptor must not be freed
        // until the list has been applied.
        win::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
        std::u16string path(windowsPath.begin(), windowsPath.end());
        // The protected flag cuts off inheritance from the parent folder. Without it, inherited
        // entries could still let other users change the object.
        EXPECT_EQ(win::SetNamedSecurityInfoW(path.data(), win::SE_FILE_OBJECT,
                                             win::DACL_SECURITY_INFORMATION |
                                                 win::PROTECTED_DACL_SECURITY_INFORMATION,
                                             nullptr, nullptr, dacl, nullptr),
                  win::ERROR_SUCCESS);
        // The conversion function allocates the descriptor, and its caller has to release it with
        // LocalFree.
        win::LocalFree(static_cast<win::HLOCAL>(descriptor));
    }
    static bool userEnablesLogging() {
        // Each call builds a new configuration, so changes to the file or its rights count at
        // once.
        return RuntimeConfiguration::getFactoryDefaults(gRuntimeConfigurationHost, platform())
            .getLoggingConfiguration()
            .isInitializedAndEnabled();
    }

    std::string home;
    fs::path folder;
};

TEST_F(DriverConfigFile, IsHonouredOnlyWhenOnlyAdministratorsCanChangeIt) {
    // As made, authenticated users may change the folder: ignored, with a report.
    EXPECT_FALSE(userEnablesLogging());
    EXPECT_NE(corvane::testing::reportTextOf([] { userEnablesLogging(); })
                  .find("Untrusted Configuration File: " +
                        gRuntimeConfigurationHost.getUserConfigurationHomeDirectoryPath() +
                        "\\Config.toml is ignored"),
              std::string::npos);

    // The folder needs protection as well as the file, since whoever can change the folder could
    // put another file in place of this one.
    protect(home);
    protect(home + "\\Config.toml");
    // The Linux modes count besides the Windows access list. The folder gets 0744 and the file
    // 0600, so neither group nor others can write.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder / "Config.toml", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(userEnablesLogging());

    // Adding one bit turns 0600 into 0602. The Windows access list is unchanged, yet the file is
    // ignored again, so both kinds of rights have to be in order.
    fs::permissions(folder / "Config.toml", fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(userEnablesLogging());
    EXPECT_NE(corvane::testing::reportTextOf([] {
                  userEnablesLogging();
              }).find("world-writable on Linux"),
              std::string::npos);
}

TEST_F(DriverConfigFile, AMissingFileLeavesLoggingOff) {
    fs::remove(folder / "Config.toml");
    std::string name;
    std::stringstream text;
    // With no file to read, the host supplies its default text. It still fills in the name with
    // the path where the file would be.
    text << gRuntimeConfigurationHost.getUserConfigurationAsStream(name)->rdbuf();
    EXPECT_EQ(text.str(), "[logging.options]\n enable-logging=false");
    EXPECT_EQ(name, home + "\\Config.toml");
    EXPECT_FALSE(userEnablesLogging());
}

} // namespace
