// Usage telemetry as a caller and the service see it: the mode and its key,
// the standard properties and context tags of the events the loopback
// listener receives, the identity texts behind the hashes, and the probes.
#include "protection/TelemetryUtility.h"
#include "protection/TelemetryLanguageNames.h"
#include "protection/TelemetryModeChoice.h"

#include "platform/WinError.h"
#include "platform/crypto/Crypt.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/GeoLocationControl.h"
#include "platform/machine/ProductIdentityControl.h"
#include "platform/machine/TelemetryControl.h"
#include "platform/machine/UiLanguageControl.h"
#include "platform/machine/WindowsVersion.h"
#include "platform/registry/Registry.h"
#include "platform/security/UserNameEx.h"
#include "platform/telemetry/TelemetryListener.h"
#include "system/os/OperatingSystem.h"
#include "system/user/User.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using win::machine::TelemetryListener;

// Copies unit by unit with no conversion to UTF-8, so the result equals the text only for ASCII. A
// unit such as 0x00F6 would become one byte instead of the two that UTF-8 uses.
std::string narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// The length comes from GetLength, not from a search for the terminator, so a comparison covers
// the whole string even if a null unit sits inside it.
std::u16string textOf(const CXString& text) {
    return std::u16string(static_cast<const char16_t*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

// Goes through CXString so that the expected texts get their lower case from MakeLower. The
// argument is a copy, and the caller's text stays as it was.
std::u16string lower(std::u16string text) {
    CXString lowered(text.c_str(), static_cast<int>(text.size()));
    lowered.MakeLower();
    return textOf(lowered);
}

// A JSON member as the SDK writes it: "name":"value".
std::string member(const std::string& name, const std::u16string& value) {
    // The quotes on both sides make a find match the whole name and the whole value: "Arch":"x64"
    // is not found in "Arch":"x64a", and an empty value gives "name":"". The value is not
    // JSON-escaped, so one with a quote or a backslash would not match an escaped body.
    return "\"" + name + "\":\"" + narrow(value) + "\"";
}

// Returns void because the ASSERT macros leave the function with a plain return. A failed ASSERT
// ends only this helper; the calling test records the failure and carries on.
void writeMachineText(const char16_t* keyPath, const char16_t* name, const std::u16string& value) {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0,
                                   win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    // The size is in bytes and counts the terminator: "1809" has 4 units, so (4 + 1) * 2 = 10
    // bytes, and an empty text is still 2 bytes long.
    ASSERT_EQ(win::RegSetValueExW(key, name, 0, win::REG_SZ,
                                  reinterpret_cast<const win::BYTE*>(value.c_str()),
                                  static_cast<win::DWORD>((value.size() + 1) * 2)),
              0);
    win::RegCloseKey(key);
}

// Each test gets its own listener, so the posts it receives count from index 0. The two
// environment variables belong to the whole process, which is why they are cleared both before and
// after a test.
class Telemetry : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ::unsetenv("xTelemetryMode");
        ::unsetenv("USERDNSDOMAIN");
        // The listener must start before the routing, because the routing is given the port that
        // the started listener reports.
        listener_.start();
        win::machine::routeTelemetryToLoopback(listener_.port());
    }
    void TearDown() override {
        // The route is turned away from the listener while listener_ still exists; the member is
        // destroyed only later, with the fixture, so telemetry of a later test is not left
        // pointing at its port.
        win::machine::routeTelemetryToRecorder();
        ::unsetenv("xTelemetryMode");
        ::unsetenv("USERDNSDOMAIN");
    }

    // The body of the index-th post the listener received.
    std::string body(std::size_t index) {
        // Posts arrive asynchronously, so this waits until index + 1 of them are there: index 0
        // needs one post. It is an EXPECT because ASSERT cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(listener_.waitForRequests(index + 1, 10s));
        const auto requests = listener_.requests();
        // After a timeout the index may lie past the end; the empty text then makes a search for
        // an expected part fail instead of reading outside the vector.
        return index < requests.size() ? requests[index].body : std::string();
    }

    // The body of one event tracked by a new object.
    std::string bodyOfOneEvent() {
        // The count before the event is the index of the post the event causes. With three earlier
        // posts it is 3, and body(3) waits for the fourth. This lets a loop call the method
        // repeatedly in one test.
        const std::size_t before = listener_.requests().size();
        TelemetryUtility telemetry;
        telemetry.TrackEvent(u"ModeProbe", {}, {});
        // The post is awaited while the telemetry object is still alive; its destructor runs only
        // after the returned text has been built.
        return body(before);
    }

    TelemetryListener listener_;
};

// Needs no fixture: version and environment go in as arguments and the two results come back
// through references, so neither the process environment nor the machine plays a part.
TEST(TelemetryModeChoice, TheVersionAndTheEnvironmentChooseModeAndKey) {
    struct Case {
        const char16_t* version;
        const char16_t* environment;
        const char16_t* mode;
        const char16_t* key;
    };
    // The environment wins when it equals test, dev or prod as a whole word in any case: "pRoD"
    // overrides a version ending in 999, while "Tests" does not count and leaves the choice to the
    // version. There, 999 anywhere in the fourth part means Dev, so 19990 matches. A 999 in the
    // third part, or in a version of two parts, does not.
    const std::vector<Case> cases = {
        {u"8.158.0.0", u"", u"Prod", CORVANE_TELEMETRY_PRODUCTION_KEY},
        {u"8.158.0.999", u"", u"Dev", CORVANE_TELEMETRY_DEVELOPER_KEY},
        {u"8.158.0.19990", u"", u"Dev", CORVANE_TELEMETRY_DEVELOPER_KEY},
        {u"8.158.999.0", u"", u"Prod", CORVANE_TELEMETRY_PRODUCTION_KEY},
        {u"8.999", u"", u"Prod", CORVANE_TELEMETRY_PRODUCTION_KEY},
        {u"8.158.0.0", u"test", u"Test", CORVANE_TELEMETRY_TEST_KEY},
        {u"8.158.0.0", u"DEV", u"Dev", CORVANE_TELEMETRY_DEVELOPER_KEY},
        {u"8.158.0.999", u"pRoD", u"Prod", CORVANE_TELEMETRY_PRODUCTION_KEY},
        {u"8.158.0.999", u"Tests", u"Dev", CORVANE_TELEMETRY_DEVELOPER_KEY},
        {u"8.158.0.0", u"other", u"Prod", CORVANE_TELEMETRY_PRODUCTION_KEY},
    };
    for (const Case& entry : cases) {
        // Both outputs are new in each round, so a result left over from the case before cannot
        // satisfy the check.
        std::u16string key;
        std::u16string mode;
        TelemetryModeChoice::Choose(entry.version, entry.environment, key, mode);
        EXPECT_EQ(mode, entry.mode) << narrow(entry.version) << " / " << narrow(entry.environment);
        EXPECT_EQ(key, entry.key) << narrow(entry.version) << " / " << narrow(entry.environment);
    }
}

TEST_F(Telemetry, TheEnvironmentChoosesTheKeyAndThePlainNamesOutsideProduction) {
    struct Case {
        const char* environment; // null: unset
        const char16_t* key;
        bool plainNames;
    };
    // An empty or unknown value behaves like an unset one and falls back to the version, which
    // gives production here. "testtt" and "DevelopmentMode" show that a mere prefix is not enough.
    const std::vector<Case> cases = {
        {nullptr, CORVANE_TELEMETRY_PRODUCTION_KEY, false},
        {"", CORVANE_TELEMETRY_PRODUCTION_KEY, false},
        {"test", CORVANE_TELEMETRY_TEST_KEY, true},
        {"Dev", CORVANE_TELEMETRY_DEVELOPER_KEY, true},
        {"PROD", CORVANE_TELEMETRY_PRODUCTION_KEY, false},
        {"testtt", CORVANE_TELEMETRY_PRODUCTION_KEY, false},
        {"DevelopmentMode", CORVANE_TELEMETRY_PRODUCTION_KEY, false},
        {"bogus", CORVANE_TELEMETRY_PRODUCTION_KEY, false},
    };
    // The plain names are read once, before the loop, since the cases change only the environment.
    // The ASSERTs stop the test if a name is unavailable, because the comparisons below would then
    // mean nothing.
    CXString computer = OperatingSystem::GetFullComputerName();
    CXString domain;
    ASSERT_TRUE(User::GetCurrentUsersDomain(domain));
    CXString user;
    ASSERT_TRUE(User::GetCurrentUserName(user));
    for (const Case& entry : cases) {
        // A null pointer cannot be streamed as text, so the unset case gets a label of its own for
        // the failure messages.
        const std::string label = entry.environment != nullptr ? entry.environment : "(unset)";
        if (entry.environment != nullptr) {
            ::setenv("xTelemetryMode", entry.environment, 1);
        } else {
            ::unsetenv("xTelemetryMode");
        }
        // A new object per case is essential: the key is settled when the object is made, so a
        // shared object would send the first case's key every time.
        const std::string sent = bodyOfOneEvent();
        EXPECT_NE(sent.find(member("iKey", entry.key)), std::string::npos) << label;
        // The check works in both directions. For "Dev" all three plain names must be in the body;
        // for "PROD" none of them may appear, even though the hashed identities are still sent.
        const bool hasNames =
            sent.find(member("device_Id_Name", textOf(computer))) != std::string::npos;
        EXPECT_EQ(hasNames, entry.plainNames) << label;
        EXPECT_EQ(sent.find(member("userDomain_Name", textOf(domain))) != std::string::npos,
                  entry.plainNames)
            << label;
        EXPECT_EQ(sent.find(member("user_Id_Name", textOf(user))) != std::string::npos,
                  entry.plainNames)
            << label;
    }
}

TEST_F(Telemetry, EachEventRereadsTheModeForTheNamesButNotForTheKey) {
    // The object must be made before the variable is set. Its constructor then sees no mode and
    // takes the production key, while TrackEvent sees Dev and adds the plain names, so one event
    // shows both moments.
    TelemetryUtility telemetry;
    ::setenv("xTelemetryMode", "Dev", 1);
    telemetry.TrackEvent(u"AfterTheSwitch", {}, {});
    const std::string sent = body(0);
    EXPECT_NE(sent.find(member("iKey", CORVANE_TELEMETRY_PRODUCTION_KEY)), std::string::npos);
    // Only the member's name is searched for, since its presence alone shows that the mode was
    // read again.
    EXPECT_NE(sent.find("\"device_Id_Name\":"), std::string::npos);
}

TEST_F(Telemetry, AnEventCarriesTheStandardPropertiesTheCallersDataAndTheSixTags) {
    TelemetryUtility telemetry;
    // The caller's "Arch" clashes with a standard property on purpose, while "Queue" does not.
    // 0.25 is exact in binary, so its printed form involves no rounding.
    telemetry.TrackEvent(u"PrintJobDone", {{u"Arch", u"bogus"}, {u"Queue", u"Office"}},
                         {{u"Pages", 3}, {u"Seconds", 0.25}});
    const std::string sent = body(0);

    // A second object computes the expected ids from the same machine. The hashes depend only on
    // the names and the product data, so they equal those in the event, and this object tracks
    // nothing itself.
    TelemetryUtility probes;
    const std::u16string deviceId = probes.GetDeviceIdForTheComputer();
    CXString domain;
    User::GetCurrentUsersDomain(domain);
    CXString user;
    User::GetCurrentUserName(user);
    // Each part is looked for on its own, so the order of the properties and tags does not matter;
    // only the two measurements are held to one order. The session id is new each time, so just
    // its name can be expected.
    const std::vector<std::string> expected = {
        "\"name\":\"PrintJobDone\"",
        member("ApplicationName", u"V4"),
        member("ApplicationVersion", u"8.158.0.0"),
        member("Arch", u"x64"),
        member("ClientAppLang", u"English (United States)"),
        member("ClientOSLang", u"en-US"),
        member("ClientOSRegion", u"United States"),
        member("ClientOSBuild", u"19045"),
        member("device_Id", deviceId),
        member("Queue", u"Office"),
        "\"measurements\":{\"Pages\":3,\"Seconds\":0.25}",
        member("ai.device.id", deviceId),
        member("ai.device.osVersion", u"Win10"),
        member("ai.device.roleInstance",
               TelemetryUtility::GetCaseInsensitiveHashGuid(textOf(domain))),
        member("ai.device.roleName", TelemetryUtility::GetCaseInsensitiveHashGuid(textOf(user))),
        member("ai.user.id", probes.GetUserId(CXString())),
        "\"ai.session.id\":\"",
    };
    for (const std::string& part : expected) {
        EXPECT_NE(sent.find(part), std::string::npos) << part << "\n in " << sent;
    }
    // The whole body is searched, not just the Arch member, so the caller's value may not survive
    // under another name either.
    EXPECT_EQ(sent.find("bogus"), std::string::npos) << "the caller's Arch is replaced";
    EXPECT_EQ(sent.find("\"UserDomain\""), std::string::npos) << "no USERDNSDOMAIN, no domain";
    // A GUID text has 32 hex digits and 4 hyphens. The check also rules out an empty device id,
    // which would make the comparisons above match two empty members.
    EXPECT_EQ(deviceId.size(), 36u);
}

TEST_F(Telemetry, AProbeThatFindsNothingSendsEmptyTextButAnEmptyPlainNameIsLeftOut) {
    ::setenv("xTelemetryMode", "Test", 1);
    // Nation 1 is unknown to the machine, so the region probe comes back empty.
    ASSERT_EQ(win::machine::setUserGeoNation(1), win::TRUE);
    std::string sent;
    {
        // The inner block limits the failure to this one event. bodyOfOneEvent creates the object,
        // tracks and waits inside it, so every step of the event runs while the computer name is
        // unavailable.
        win::machine::ScopedFailure noComputerName("GetComputerNameExW", win::ERROR_NOT_FOUND,
                                                   1000);
        sent = bodyOfOneEvent();
    }
    EXPECT_NE(sent.find(member("ClientOSRegion", u"")), std::string::npos) << sent;
    EXPECT_EQ(sent.find("\"device_Id_Name\""), std::string::npos) << sent;
    // The user's name does not depend on the failed call. Finding it shows that the Test mode did
    // add plain names, so the missing device name is due to its being empty.
    EXPECT_NE(sent.find("\"user_Id_Name\":"), std::string::npos) << sent;
}

TEST_F(Telemetry, TheUserDomainIsSentOnlyAsTheHashOfUserDnsDomain) {
    ::setenv("USERDNSDOMAIN", "CORP.EXAMPLE.COM", 1);
    // The hash is taken from the lower-case spelling while the variable holds upper case; their
    // equality shows that case does not change the identity.
    const std::u16string hash = TelemetryUtility::GetCaseInsensitiveHashGuid(u"corp.example.com");
    EXPECT_EQ(TelemetryUtility().GetUserDomain(), hash);
    const std::string sent = bodyOfOneEvent();
    EXPECT_NE(sent.find(member("UserDomain", hash)), std::string::npos) << sent;
    EXPECT_EQ(sent.find("CORP.EXAMPLE"), std::string::npos);
    ::setenv("USERDNSDOMAIN", "", 1);
    // An empty variable gives an empty text, not the hash of an empty text, so the result does not
    // look like a real domain.
    EXPECT_EQ(TelemetryUtility().GetUserDomain(), u"");
}

TEST_F(Telemetry, DestroyingTheObjectSendsWhatTheServiceRefused) {
    // The refusal is set before the object exists, so the very first post meets it.
    listener_.answerWith(503);
    {
        TelemetryUtility telemetry;
        telemetry.TrackEvent(u"Refused", {}, {});
        // The first post has to arrive before the answer changes. If 200 were set earlier, that
        // post could be accepted and no second one would follow.
        ASSERT_TRUE(listener_.waitForRequests(1, 10s));
        // The switch must come before the closing brace, because the destructor sends the refused
        // event again there and needs a service that accepts it.
        listener_.answerWith(200);
    }
    // Index 0 is the refused post; index 1 is the repeat made by the destructor, which must carry
    // the same event.
    const std::string sent = body(1);
    EXPECT_NE(sent.find("\"name\":\"Refused\""), std::string::npos) << sent;
}

TEST_F(Telemetry, AClosedPortNeverReachesTheCaller) {
    // SetUp has already routed telemetry to this port, so after the stop the route leads to a port
    // where nobody listens.
    listener_.stop();
    TelemetryUtility telemetry;
    EXPECT_NO_THROW(telemetry.TrackEvent(u"Nowhere", {{u"a", u"b"}}, {}));
}

TEST_F(Telemetry, CopiesShareOneClientWhichTheLastDeletes) {
    // Held by a pointer so that the original can be destroyed at a chosen moment, before the copy
    // is used.
    auto original = std::make_unique<TelemetryUtility>();
    TelemetryUtility copy(*original);
    {
        // This object starts with a client of its own and gives it up in the assignment. At the
        // end of the block it goes away while two others still hold the shared client, which must
        // therefore stay alive.
        TelemetryUtility assigned;
        assigned = *original;
        assigned.TrackEvent(u"FromTheAssigned", {}, {});
    }
    // From here on the copy is the only holder. A client deleted together with the original would
    // break the TrackEvent that follows.
    original.reset();
    copy.TrackEvent(u"FromTheCopy", {}, {});
    EXPECT_NE(body(0).find("FromTheAssigned"), std::string::npos);
    EXPECT_NE(body(1).find("FromTheCopy"), std::string::npos);
}

TEST(TelemetryHashes, AreCaseBlindGuidsAndBase64OfSixteenDigestBytes) {
    // These are the first sixteen bytes of the SHA-256 digest of "abc", printed in digest order:
    // ba 78 16 bf begins the text. No group is byte-swapped, as a printed Windows GUID structure
    // would be.
    EXPECT_EQ(TelemetryUtility::GetCaseInsensitiveHashGuid(u"ABC"),
              u"ba7816bf-8f01-cfea-4141-40de5dae2223");
    EXPECT_EQ(TelemetryUtility::GetCaseInsensitiveHashGuid(u"abc"),
              u"ba7816bf-8f01-cfea-4141-40de5dae2223");
    const CXString base64 = TelemetryUtility::GetCaseInsensitiveBase64EncodedHash(u"ABC");
    EXPECT_EQ(textOf(base64), u"ungWv48Bz+pBQUDeXa4iIw");
    // Sixteen bytes take 24 Base64 characters with two of padding; the padding is dropped, which
    // leaves 22.
    EXPECT_EQ(base64.GetLength(), 22);
    EXPECT_EQ(TelemetryUtility::Get16ByteHashOfLowerCaseUtf8FromUnicodeString(u"abc").size(), 16u);
}

TEST(TelemetryHashes, AFailedDigestGivesZeros) {
    // When the hash object cannot be created, the result keeps its full sixteen bytes, all zero,
    // so the GUID built from it still has its usual shape.
    win::machine::ScopedFailure failure("CryptCreateHash", win::NTE_FAIL);
    EXPECT_EQ(TelemetryUtility::Get16ByteHashOfLowerCaseUtf8FromUnicodeString(u"abc"),
              ByteBuffer(16, static_cast<unsigned char>(0)));
    // Armed again so that the second hash meets the failure too, whether or not the first one has
    // used it up.
    win::machine::failNextCalls("CryptCreateHash", win::NTE_FAIL);
    EXPECT_EQ(TelemetryUtility::GetCaseInsensitiveHashGuid(u"abc"),
              u"00000000-0000-0000-0000-000000000000");
}

TEST(TelemetryLanguageNames, AreTheNamesTheServiceKnowsSpellingIncluded) {
    // The misspelt names are part of what is expected, so correcting one in the table fails here.
    // The lookup respects case: "en-us" is found and "EN-US" is not, so callers must pass
    // lower-case codes. An unknown code gives an empty name.
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"en-us", u"English (United States)"},
        {u"de", u"German"},
        {u"pt-br", u"Portugese (Brazilian)"},
        {u"zh-cht", u"Tradiational Chinese"},
        {u"hr", u"Croation"},
        {u"uk", u"Ukranian"},
        {u"nl", u"Netherlands"},
        {u"xx", u""},
        {u"EN-US", u""},
        {u"", u""},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(TelemetryLanguageNames::NameOf(code), name) << narrow(code);
    }
}

TEST_F(Telemetry, ProbesReadTheMachine) {
    // One object serves the whole test while the machine changes under it, so each new answer
    // shows that the probe reads at the time of the call and not in the constructor.
    TelemetryUtility telemetry;
    EXPECT_EQ(telemetry.GetClientAppLang(), u"English (United States)");
    // 0x0407 is the Windows language identifier of German (Germany).
    ASSERT_EQ(win::machine::setUserDefaultUILanguage(0x0407), win::TRUE);
    EXPECT_EQ(telemetry.GetClientAppLang(), u"German");

    EXPECT_EQ(telemetry.GetCurrentOSRegion(), u"United States");
    ASSERT_EQ(win::machine::setUserGeoNation(94), win::TRUE);
    EXPECT_EQ(telemetry.GetCurrentOSRegion(), u"Germany");
    ASSERT_EQ(win::machine::setUserGeoNation(1), win::TRUE);
    EXPECT_EQ(telemetry.GetCurrentOSRegion(), u"") << "a nation the machine does not know";

    const char16_t* currentVersionKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    EXPECT_EQ(telemetry.GetClientOSVersion(), u"2009") << "Windows 10 22H2's release";
    writeMachineText(currentVersionKey, u"ReleaseId", u"1809");
    EXPECT_EQ(telemetry.GetClientOSVersion(), u"1809");
    // An empty ReleaseId counts as none: the probe does not return the empty text but falls back
    // to 6.3.
    writeMachineText(currentVersionKey, u"ReleaseId", u"");
    EXPECT_EQ(telemetry.GetClientOSVersion(), u"6.3");

    EXPECT_EQ(telemetry.GetClientOSLang(), u"en-US");
    // The registry holds the locale as eight hex digits, and the probe turns 00000407 into the
    // name de-DE.
    writeMachineText(u"SYSTEM\\CurrentControlSet\\Control\\Nls\\Locale", u"", u"00000407");
    EXPECT_EQ(telemetry.GetClientOSLang(), u"de-DE");

    // A copy of the current record. The loop changes just the machine type and the build number
    // and hands it back, so the other fields keep their values.
    win::machine::WindowsVersionRecord record = win::machine::windowsVersion();
    EXPECT_EQ(telemetry.GetClientOSBuild(), u"19045");
    EXPECT_EQ(telemetry.GetArchitecture(), u"x64");
    // The values are the Windows machine constants for ARM64, x86 and x64. x64 comes last although
    // the machine began with it, so that answer too has to be read after a change.
    for (const auto& [machine, name] : std::vector<std::pair<win::WORD, std::u16string>>{
             {0xAA64, u"ARM64"}, {0x014C, u"x86"}, {0x8664, u"x64"}}) {
        record.nativeMachine = machine;
        record.buildNumber = 22631;
        // This setter returns an error code, where 0 is success, unlike the setters above that
        // return TRUE.
        ASSERT_EQ(win::machine::setWindowsVersion(record), 0u);
        EXPECT_EQ(telemetry.GetArchitecture(), name) << machine;
        EXPECT_EQ(telemetry.GetClientOSBuild(), u"22631");
    }
}

TEST(TelemetrySessions, AreNewLowerCaseGuidsEachTime) {
    TelemetryUtility telemetry;
    const std::u16string first = telemetry.GetSessionId();
    const std::u16string second = telemetry.GetSessionId();
    EXPECT_NE(first, second);
    for (const std::u16string& id : {first, second}) {
        // The length is asserted first because the hyphen positions below hold only for a text of
        // 36 units.
        ASSERT_EQ(id.size(), 36u) << narrow(id);
        for (std::size_t i = 0; i < id.size(); ++i) {
            // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 8 + 1 + 4 = 13, 18 and 23.
            // Upper-case digits are refused.
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            const char16_t unit = id[i];
            EXPECT_TRUE(hyphen ? unit == u'-'
                               : (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f'))
                << narrow(id);
        }
    }
}

TEST_F(Telemetry, TheIdentitiesAreHashedFromTheMachinesNamesAndProduct) {
    ASSERT_EQ(win::machine::setProductIdentity(u"4C4C4544-0042-3010", u"SN-77"), win::TRUE);
    writeMachineText(u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", u"Domain",
                     u"Corp.Example");
    char16_t sam[300] = {};
    win::DWORD size = 300;
    ASSERT_TRUE(win::GetUserNameExW(win::NameSamCompatible, sam, &size));
    // On success GetUserNameExW sets the size to the number of characters without the terminator,
    // so it can serve as the length directly.
    const std::u16string samName(sam, size);
    const std::u16string samDomain = samName.substr(0, samName.find(u'\\'));
    // Only the computer name is in lower case in the joined text; the two domains keep their
    // spelling. The hashing later lowers everything.
    const std::u16string names =
        lower(textOf(OperatingSystem::GetFullComputerName())) + u"." + samDomain + u".Corp.Example";

    TelemetryUtility telemetry;
    EXPECT_EQ(telemetry.GetComputerNameDotUserDomainNameDotComputerDomainName(), names);
    // Building the joined names leaves the device source empty; GetDeviceIdForTheComputer is what
    // fills it.
    EXPECT_TRUE(telemetry.GetDeviceIdSource().IsEmpty());
    const std::u16string device = u"4C4C4544-0042-3010 : SN-77 : " + names;
    EXPECT_EQ(telemetry.GetDeviceIdForTheComputer(),
              TelemetryUtility::GetCaseInsensitiveHashGuid(device));
    // The source is the text as hashed, that is in lower case, and it can be read only after the
    // id has been asked for.
    EXPECT_EQ(textOf(telemetry.GetDeviceIdSource()), lower(device));

    EXPECT_EQ(telemetry.GetUserId(CXString(u"Alice")),
              TelemetryUtility::GetCaseInsensitiveHashGuid(u"Alice : " + names));
    EXPECT_EQ(textOf(telemetry.GetUserIdSource()), u"alice : " + lower(names));
    CXString user;
    ASSERT_TRUE(User::GetCurrentUserName(user));
    // An empty name stands for the current user. The id itself is ignored here, since the source
    // shows which name went into it.
    telemetry.GetUserId(CXString());
    EXPECT_EQ(textOf(telemetry.GetUserIdSource()), lower(textOf(user) + u" : " + names));

    // Without COM the product data cannot be read. The call then returns false and leaves both
    // outputs alone, which the "kept" values make visible.
    win::machine::ScopedFailure noWmi("CoCreateInstance", static_cast<win::DWORD>(win::E_FAIL));
    std::u16string uuid = u"kept";
    std::u16string serial = u"kept";
    EXPECT_FALSE(telemetry.Get_SytemUUID_BiosSerial(uuid, serial));
    EXPECT_EQ(uuid + serial, u"keptkept");
    win::machine::failNextCalls("CoCreateInstance", static_cast<win::DWORD>(win::E_FAIL));
    telemetry.GetDeviceIdForTheComputer();
    // UUID and serial are both empty, but their separators stay: "" + " : " + "" + " : " gives " :
    // : " with two spaces in the middle.
    EXPECT_EQ(textOf(telemetry.GetDeviceIdSource()), u" :  : " + lower(names));
}

} // namespace
