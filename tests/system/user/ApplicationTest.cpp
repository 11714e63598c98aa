/*
 * Checks how the program finds out which application it is serving, and what it derives from that:
 * names, version, description, special cases and the context for driver defaults. Most tests
 * replace the process command line for a scope and compare the answers, because the host's name is
 * taken from there. For splwow64 the answer comes instead from a client process reported by the
 * print system or, failing that, from the foreground window's process. The second fixture builds
 * small window trees, brings one to the front and asks which context it stands for. Files with
 * version resources are copied under program names where a test needs a served program.
 */
#include "system/user/Application.h"
#include "system/processes/XProcess.h"

#include "errors/ExceptionClasses.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/WindowClasses.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/CommandLineControl.h"
#include "platform/machine/MachineLocale.h"
#include "platform/machine/SpoolerControl.h"

#include "support/CaptureException.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using win::machine::ScopedProcessCommandLine;

std::u16string textOf(const CXString& text) {
    return std::u16string(static_cast<const win::WCHAR*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

// Changes the letters A to Z alone; other characters pass through unchanged, which is enough for
// the paths compared here.
std::u16string lower(std::u16string text) {
    for (char16_t& unit : text) {
        if (unit >= u'A' && unit <= u'Z') {
            unit = static_cast<char16_t>(unit - u'A' + u'a');
        }
    }
    return text;
}

std::u16string ownProgram() {
    win::WCHAR buffer[1024] = {};
    win::GetModuleFileNameW(nullptr, buffer, 1024);
    return buffer;
}

// Turns a short name into a file of the fixture folder, such as "v1234" into v1234.dll.
fs::path versionFixture(const char* name) {
    return fs::path(CORVANE_VERSION_FIXTURES) / (std::string(name) + ".dll");
}

std::u16string windowsFormOf(const fs::path& path) {
    return win::WindowsPath::fromLinux(path);
}

// A program that lives until it is killed, started under the given file name.
class NamedChild {
public:
    // Returns once the process shows the new program as its executable, or after 200 tries of 5
    // ms, about one second. Without the wait, a lookup by pid could still find the test program.
    NamedChild(const fs::path& folder, const char* fileName) {
        const fs::path program = folder / fileName;
        fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl(program.c_str(), fileName, "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Until exec has happened /proc/<pid>/exe names the test program.
        for (int i = 0;
             i < 200 && fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe") != program;
             ++i) {
            ::usleep(5000);
        }
    }
    ~NamedChild() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    win::DWORD pid() const { return static_cast<win::DWORD>(pid_); }

private:
    pid_t pid_ = -1;
};

class ApplicationTest : public corvane::testing::FreshMachineTest {
protected:
    // The reported print client is state outside the fixture; left in place, it would decide the
    // answer of a later splwow64 test.
    ~ApplicationTest() override { win::machine::clearPrintExecutionData(); }
    fs::path scratch() const {
        // May be called repeatedly: the folder is the same one, and creating it again is no error.
        // Tests rely on this to rebuild the path of a file they put there.
        const fs::path folder = machineFolder() / "scratch";
        fs::create_directories(folder);
        return folder;
    }
    // A copy of a version fixture under an executable's name.
    std::u16string fixtureAsProgram(const char* fixture, const char* programName) const {
        // The content decides version and description, the new name decides what the application
        // is called, so the two can be combined freely.
        const fs::path program = scratch() / programName;
        fs::copy_file(versionFixture(fixture), program, fs::copy_options::overwrite_existing);
        return windowsFormOf(program);
    }
};

TEST_F(ApplicationTest, HostPathIsLowerCaseAndCutAfterItsExtension) {
    // The test program's own name has no ".exe": the command line decides.
    ScopedProcessCommandLine line(u"  \"C:\\Program Files\\App\\App.EXE\" /print x.doc");
    // Leading blanks and quotes go, the text is lowered and everything after ".exe" is dropped,
    // here " /print x.doc". The blank inside "program files" must survive.
    EXPECT_EQ(textOf(Application::GetCallingApplicationPathAndFilename()),
              u"c:\\program files\\app\\app.exe");
    EXPECT_EQ(textOf(Application::GetCallingApplicationOrDllPathAndFilename()),
              u"c:\\program files\\app\\app.exe");
    EXPECT_EQ(textOf(Application::GetCallingApplicationFilename()), u"app.exe");
    EXPECT_EQ(textOf(Application::GetCallingApplicationFilenameWithoutExtension()), u"app");
}

TEST_F(ApplicationTest, WithoutAnExtensionTheCleanedCommandLineIsTheAnswer) {
    ScopedProcessCommandLine line(u" \"My Tool\" --Flag ");
    // With no extension to cut at, the arguments stay: blanks at both ends and the quotes are
    // removed, the rest is lowered.
    EXPECT_EQ(textOf(Application::GetCallingApplicationPathAndFilename()), u"my tool --flag");
}

TEST_F(ApplicationTest, Rundll32ResolvesToTheRestOfItsCommandLine) {
    ScopedProcessCommandLine line(u"rundll32.exe printui.dll,PrintUIEntry /p");
    // The host name and the blank after it are removed, leaving the DLL with its entry point and
    // arguments.
    EXPECT_EQ(textOf(Application::GetCallingApplicationOrDllPathAndFilename()),
              u"printui.dll,printuientry /p");
    // The rest holds no backslash, so the file name is the whole of it.
    EXPECT_EQ(textOf(Application::GetCallingApplicationFilename()), u"printui.dll,printuientry /p");
    // This call still answers with the host, rundll32, and not with the DLL it serves.
    EXPECT_EQ(textOf(Application::GetCallingApplicationFilenameWithoutExtension()), u"rundll32");
}

TEST_F(ApplicationTest, Splwow64ResolvesToTheClientThePrintSystemNames) {
    // The blank in the name matters for the last check, where "client app.exe" has to become
    // "clientapp".
    const NamedChild client(scratch(), "Client App.exe");
    // Needs the pid of a running process, so the client is started first and must live until the
    // checks are done.
    win::machine::setPrintExecutionData(win::PRINT_EXECUTION_CONTEXT_WOW64, client.pid());
    ScopedProcessCommandLine line(u"C:\\Windows\\splwow64.exe 8192");
    // The command line names splwow64, yet the answer is the path of the reported process, in
    // lower case.
    EXPECT_EQ(textOf(Application::GetCallingApplicationOrDllPathAndFilename()),
              lower(windowsFormOf(scratch() / "Client App.exe")));
    EXPECT_EQ(textOf(Application::GetCallingApplicationFilename()), u"client app.exe");
    EXPECT_EQ(textOf(Application::GetCallingApplicationFilenameWithoutExtensionOrSpaces()),
              u"clientapp");
}

TEST_F(ApplicationTest, Splwow64ServingItselfNamesExplorer) {
    const NamedChild client(scratch(), "splwow64.exe");
    // The reported client is itself called splwow64.exe, so following it would lead back to the
    // host; a fixed "explorer.exe" is returned instead.
    win::machine::setPrintExecutionData(win::PRINT_EXECUTION_CONTEXT_WOW64, client.pid());
    ScopedProcessCommandLine line(u"C:\\Windows\\splwow64.exe 8192");
    EXPECT_EQ(textOf(Application::GetCallingApplicationOrDllPathAndFilename()), u"explorer.exe");
}

TEST_F(ApplicationTest, ProcessExecutableNameKeepsItsCase) {
    EXPECT_EQ(textOf(Application::GetProcessExecutableName(static_cast<unsigned long>(::getpid()))),
              ownProgram());
    // No executable can be named for pid 0, and the answer is an empty string rather than an
    // error.
    EXPECT_TRUE(Application::GetProcessExecutableName(0).IsEmpty());
    // XProcess answers the same.
    EXPECT_EQ(textOf(XProcess::GetProcessExecutableName(static_cast<unsigned long>(::getpid()))),
              ownProgram());
}

TEST_F(ApplicationTest, VersionAndKpifNameComeFromTheServedFile) {
    const std::u16string program = fixtureAsProgram("v1234", "Served.exe");
    // The quotes let the path contain blanks, and the argument after them must not reach the file
    // lookup.
    ScopedProcessCommandLine line((u"\"" + program + u"\" /x").c_str());
    EXPECT_EQ(textOf(Application::GetCallingApplicationOrDllVersionString()), u"1.2.3.4");
    // Both start with a value so that the checks prove they were overwritten.
    CXString name(u"old");
    CXString version(u"old");
    EXPECT_TRUE(Application::GetApplicationNameAndVersionForKpif(name, version));
    EXPECT_EQ(textOf(name), u"served.exe");
    EXPECT_EQ(textOf(version), u"1.2.3.4");
}

TEST_F(ApplicationTest, AFileWithoutVersionHasAnEmptyVersion) {
    ScopedProcessCommandLine line(u"C:\\Missing\\App.exe");
    // The program does not exist on disk, which yields an empty version and no exception.
    EXPECT_TRUE(Application::GetCallingApplicationOrDllVersionString().IsEmpty());
    CXString name;
    CXString version(u"old");
    // Still true, because the name comes from the command line and needs no file; the old version
    // text must be cleared.
    EXPECT_TRUE(Application::GetApplicationNameAndVersionForKpif(name, version));
    EXPECT_EQ(textOf(name), u"app.exe");
    EXPECT_TRUE(version.IsEmpty());
}

TEST_F(ApplicationTest, EmptyDescriptionPathThrows) {
    // The description methods are called on an object, unlike the static name and version queries
    // above.
    const Application application;
    const auto caught = corvane::testing::captureException<CPExceptionApplicationFailure>(
        [&] { application.GetCallingApplicationDescription(CXString()); });
    ASSERT_TRUE(caught);
    EXPECT_STREQ(caught->getExceptionMessage(),
                 "PrintDriver::GetCallingApplicationDescription(): Invalid Application path");
}

TEST_F(ApplicationTest, TheOnlyTranslationIsUsedWhateverTheUserLanguage) {
    // German is set while the fixture has English alone, so a strict match by language would find
    // nothing.
    ASSERT_TRUE(win::machine::setUserDefaultLocale(u"de-DE")); // LANGID 0x0407
    const Application application;
    const CXString path(windowsFormOf(versionFixture("englishonly")).c_str());
    EXPECT_EQ(textOf(application.GetCallingApplicationDescription(path)), u"English description");
}

TEST_F(ApplicationTest, ATranslationInTheUsersLanguageIsChosen) {
    const Application application;
    const CXString path(windowsFormOf(versionFixture("twolanguages")).c_str());
    // Asked before the locale changes, so the English table answers; the same path then gives the
    // German one.
    EXPECT_EQ(textOf(application.GetCallingApplicationDescription(path)), u"Unicode English");
    ASSERT_TRUE(win::machine::setUserDefaultLocale(u"de-DE"));
    // Its table has no FileDescription or ProductName: the internal name.
    EXPECT_EQ(textOf(application.GetCallingApplicationDescription(path)),
              u"Deutscher interner Name");
}

TEST_F(ApplicationTest, NoDescriptionToBeFoundThrowsNamingThePath) {
    const Application application;
    // Both files exist but yield no usable description. That is an error naming the path, unlike a
    // missing file, which leads on to the served program.
    for (const char* fixture : {"nameless", "untranslated"}) {
        const CXString path(windowsFormOf(versionFixture(fixture)).c_str());
        const auto caught = corvane::testing::captureException<CPExceptionApplicationFailure>(
            [&] { application.GetCallingApplicationDescription(path); });
        ASSERT_TRUE(caught) << fixture;
        const std::u16string wide = windowsFormOf(versionFixture(fixture));
        EXPECT_EQ(std::string(caught->getExceptionMessage()),
                  "PrintDriver::GetCallingApplicationDescription(): Unable to located a suitable "
                  "description for " +
                      std::string(wide.begin(), wide.end())); // an ASCII path
    }
}

TEST_F(ApplicationTest, DescriptionFallsBackToTheServedFileThenToNothing) {
    const Application application;
    const std::u16string program = fixtureAsProgram("englishonly", "Host.exe");
    {
        ScopedProcessCommandLine line(program.c_str());
        // The path given does not exist, so the served program, here the copied fixture, supplies
        // the description.
        EXPECT_EQ(textOf(application.GetCallingApplicationDescription(u"C:\\none\\missing.exe")),
                  u"English description");
        // Without an argument the served program is asked directly.
        EXPECT_EQ(textOf(application.GetCallingApplicationDescription()), u"English description");
    }
    ScopedProcessCommandLine line(u"C:\\none\\other.exe");
    // Now neither file exists. The result is empty and nothing is thrown.
    EXPECT_TRUE(application.GetCallingApplicationDescription(u"C:\\none\\missing.exe").IsEmpty());
}

TEST_F(ApplicationTest, SpecialApplicationsByName) {
    const Application application;
    EXPECT_TRUE(application.IsMsBinderTempSpoolFile(u"C:\\Temp\\OBD1234.TMP"));
    EXPECT_FALSE(application.IsMsBinderTempSpoolFile(u"C:\\Temp\\x1234.tmp"));
    // An empty name is simply no match.
    EXPECT_FALSE(application.IsMsBinderTempSpoolFile(CXString()));
    // The mixed spellings show that case does not count, while the name itself must fit:
    // "acrord.exe" without its number is refused below.
    for (const char16_t* acrobat : {u"Acrobat.exe", u"ACRORD32.EXE", u"acrord64.exe"}) {
        EXPECT_TRUE(Application::IsApplicationFromAdobeAcrobatFamily(acrobat));
    }
    EXPECT_FALSE(Application::IsApplicationFromAdobeAcrobatFamily(u"acrord.exe"));
    EXPECT_TRUE(Application::IsApplicationMicrosoftWord(u"WinWord.EXE"));
    EXPECT_FALSE(Application::IsApplicationMicrosoftWord(u"word.exe"));
    {
        ScopedProcessCommandLine line(u"C:\\Tools\\Test It.exe");
        EXPECT_TRUE(Application::IsCallingApplicationTheBoundsCheckerTestApp());
    }
    // The scope has ended and the real command line is back, so the match is gone.
    EXPECT_FALSE(Application::IsCallingApplicationTheBoundsCheckerTestApp());
}

TEST_F(ApplicationTest, PhotoWizardModuleIsSeenOnceLoaded) {
    EXPECT_FALSE(Application::IsCallingApplicationUsingPhotoWizDll());
    const fs::path module = scratch() / "photowiz.dll";
    // Any loadable library will do here; it is the file name that is looked for among the loaded
    // modules.
    fs::copy_file(versionFixture("v1000"), module);
    const win::HMODULE loaded = win::LoadLibraryW(windowsFormOf(module).c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(Application::IsCallingApplicationUsingPhotoWizDll());
    EXPECT_TRUE(Application::DoesApplicationNeedCustomSizeRemovedFromPrintCapabilitiesXml());
    // The answer follows the current state of the process: it turns false again as soon as the
    // library is unloaded.
    win::FreeLibrary(loaded);
    EXPECT_FALSE(Application::IsCallingApplicationUsingPhotoWizDll());
}

} // namespace

// --- What the foreground window tells -----------------------------------------

namespace {

using Context = ApplicationContext::ExplorerContext;

// Supplies windows for the foreground checks and removes them afterwards. A test builds the whole
// tree first and then calls SetForegroundWindow on its top window, since the contexts depend on
// what is found below it.
class ApplicationWindowsTest : public corvane::testing::FreshMachineTest {
protected:
    ~ApplicationWindowsTest() override {
        // Goes backwards so that children are destroyed before their parents; the IsWindow check
        // passes over windows that are already gone.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            if (win::IsWindow(*it)) {
                win::DestroyWindow(*it);
            }
        }
    }
    win::HWND topLevel(const char16_t* className = u"Static") {
        const win::HWND window = win::CreateWindowExW(0, className, u"", 0, 0, 0, 100, 100, nullptr,
                                                      nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        made_.push_back(window);
        return window;
    }
    win::HWND child(win::HWND parent, int id, const char16_t* className = u"Static") {
        // For a child window the menu parameter carries the control id, which is why a number is
        // cast to a menu handle.
        const win::HWND window = win::CreateWindowExW(
            0, className, u"", win::WS_CHILD, 0, 0, 10, 10, parent,
            reinterpret_cast<win::HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        made_.push_back(window);
        return window;
    }
    void controls(win::HWND parent, std::initializer_list<int> ids) {
        for (const int id : ids) {
            child(parent, id);
        }
    }
    // A foreground window whose first child is the printer property sheet.
    win::HWND propertySheetInFront() {
        const win::HWND frame = topLevel();
        // The controls go below this child and not below the frame, so recognising the sheet takes
        // a step down from the foreground window.
        const win::HWND sheet = child(frame, 100);
        controls(sheet, {1145, 4507, 3014, 4629, 3003, 3223});
        win::SetForegroundWindow(frame);
        return frame;
    }
    // Passes the host name and both switches explicitly, so the command line plays no part in
    // these results.
    static Context contextOf(const char16_t* name, bool consoleRule, bool hostContext) {
        CXString text(name);
        return Application::GetDriverDefaultsContext(text, consoleRule, hostContext);
    }

private:
    // Kept in creation order, which the destructor relies on.
    std::vector<win::HWND> made_;
};

TEST_F(ApplicationWindowsTest, OtherHostsWithoutWindows) {
    // Precondition of the test: any window in front could change the results below.
    ASSERT_EQ(win::GetForegroundWindow(), nullptr);
    EXPECT_EQ(contextOf(u"notepad.exe", false, false), ApplicationContext::DefaultContext);
    EXPECT_EQ(contextOf(u"notepad.exe", false, true), ApplicationContext::ApplicationHostContext);
    // mstsc.exe gets the host context with both switches off, while notepad.exe needs hostContext
    // for it.
    EXPECT_EQ(contextOf(u"mstsc.exe", false, false), ApplicationContext::ApplicationHostContext);
    EXPECT_EQ(contextOf(u"mmc.exe", true, false), ApplicationContext::DefaultContext);
}

TEST_F(ApplicationWindowsTest, ThePropertySheetInFrontIsItsContextForEveryHost) {
    propertySheetInFront();
    // The sheet in front outranks the hostContext switch, which gave the host context for the same
    // name without windows.
    EXPECT_EQ(contextOf(u"notepad.exe", false, true), ApplicationContext::PropertySheetContext);
    EXPECT_EQ(contextOf(u"explorer.exe", false, false), ApplicationContext::PropertySheetContext);
    EXPECT_EQ(contextOf(u"rundll32.exe", false, false), ApplicationContext::PropertySheetContext);
    // The exception: mstsc.exe keeps its own context even with the sheet in front.
    EXPECT_EQ(contextOf(u"mstsc.exe", false, false), ApplicationContext::ApplicationHostContext);
    EXPECT_EQ(contextOf(u"Notepad.exe", false, false), ApplicationContext::PropertySheetContext);
}

TEST_F(ApplicationWindowsTest, AWindowWithoutControlsDependsOnTheConsoleRule) {
    // A bare window, so none of the known control sets is found and the name together with the
    // console rule decides.
    win::SetForegroundWindow(topLevel());
    EXPECT_EQ(contextOf(u"mmc.exe", false, false), ApplicationContext::PropertySheetContext);
    EXPECT_EQ(contextOf(u"rundll32.exe", false, false), ApplicationContext::DefaultContext);
    // With the rule on, rundll32.exe changes from the default to the property sheet context, here
    // even with a full path; explorer.exe and printui.exe stay at the default.
    EXPECT_EQ(contextOf(u"c:\\windows\\rundll32.exe", true, false),
              ApplicationContext::PropertySheetContext);
    EXPECT_EQ(contextOf(u"explorer.exe", true, false), ApplicationContext::DefaultContext);
    EXPECT_EQ(contextOf(u"printui.exe", true, false), ApplicationContext::DefaultContext);
    EXPECT_EQ(contextOf(u"MMC.EXE", false, false),
              ApplicationContext::DefaultContext); // exact names
}

TEST_F(ApplicationWindowsTest, TheShellsItemViewOrFolderDialogIsTheExplorerView) {
    win::WNDCLASSEXW record{};
    record.cbSize = sizeof record;
    record.lpfnWndProc = win::DefWindowProcW;
    record.lpszClassName = u"DirectUIHWND";
    // The class must exist before a child of it can be created below; the default window procedure
    // is enough, as the window has nothing to do.
    ASSERT_NE(win::RegisterClassExW(&record), 0);
    const win::HWND shell = topLevel();
    child(shell, 1, u"DirectUIHWND");
    win::SetForegroundWindow(shell);
    EXPECT_EQ(contextOf(u"explorer.exe", false, false), ApplicationContext::ExplorerViewContext);
    EXPECT_EQ(contextOf(u"rundll32.exe_devicesettings", false, false),
              ApplicationContext::ExplorerViewContext);
    // The same window gives mmc.exe a different context, so the shell's item view counts for some
    // hosts and not for others.
    EXPECT_EQ(contextOf(u"mmc.exe", false, false), ApplicationContext::PropertySheetContext);

    const win::HWND dialog = topLevel();
    // A second way to be recognised: no special window class, but a dialog holding these control
    // ids.
    controls(dialog, {2, 9, 12327, 12323, 12324, 12325});
    win::SetForegroundWindow(dialog);
    EXPECT_EQ(contextOf(u"printui.exe", false, false), ApplicationContext::ExplorerViewContext);
}

TEST_F(ApplicationWindowsTest, TheDeviceSettingsWindowsAreTheDefaultForConsoleHosts) {
    const win::HWND frame = topLevel();
    // These ids sit directly on the foreground window; the second set below sits one level down,
    // on a child page.
    controls(frame, {9000, 9001});
    win::SetForegroundWindow(frame);
    EXPECT_EQ(contextOf(u"mmc.exe", true, false), ApplicationContext::DefaultContext);

    const win::HWND other = topLevel();
    const win::HWND page = child(other, 7);
    controls(page, {3000, 3001, 4632, 4640, 4641, 3007});
    win::SetForegroundWindow(other);
    // Over a bare window the same host with the rule on gets the property sheet context, so it is
    // the controls that lead to the default here.
    EXPECT_EQ(contextOf(u"rundll32.exe", true, false), ApplicationContext::DefaultContext);
}

TEST_F(ApplicationWindowsTest, TheServedApplicationsNameDecidesWithoutArguments) {
    win::SetForegroundWindow(topLevel());
    {
        // The name is taken from the command line, where the path is cut after ".exe" and the
        // console file behind it is ignored.
        ScopedProcessCommandLine line(u"C:\\Windows\\System32\\mmc.exe printmanagement.msc");
        EXPECT_EQ(Application::GetDriverDefaultsContext(false),
                  ApplicationContext::PropertySheetContext);
    }
    ScopedProcessCommandLine line(u"C:\\Tools\\notepad.exe");
    EXPECT_EQ(Application::GetDriverDefaultsContext(true), ApplicationContext::DefaultContext);
}

TEST_F(ApplicationWindowsTest, Splwow64WithoutAReportedClientTakesTheForegroundProcess) {
    ScopedProcessCommandLine line(u"C:\\Windows\\splwow64.exe 8192");
    // Neither a reported client nor a foreground window exists yet, so there is nothing to name.
    EXPECT_TRUE(Application::GetCallingApplicationOrDllPathAndFilename().IsEmpty());
    const win::HWND owner = topLevel();
    // Without the child style, the parent argument makes owner an owner and not a parent, so this
    // is a top-level window that can be brought to the front.
    const win::HWND owned =
        win::CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    win::SetForegroundWindow(owned);
    // The test process created the window in front, so its own program is the expected answer, in
    // lower case.
    EXPECT_EQ(textOf(Application::GetCallingApplicationOrDllPathAndFilename()),
              lower(ownProgram()));
    // Created without the fixture's helper and therefore not in its list, so it is destroyed here.
    win::DestroyWindow(owned);
}

} // namespace
