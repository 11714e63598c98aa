// Reading profile files: sections and keys without regard to case, the
// default, Windows' truncation of values and lists, the encodings a file may
// be in, and the file's security checked for the reader.
#include "platform/kernel/PrivateProfile.h"
#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/security/AclFunctions.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/SddlDecoder.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace win;

// Writes small profile files onto the emulated machine's drive, reads them back with
// GetPrivateProfileStringW, and checks the answered count, the characters placed in the buffer and
// the last error. The fixture's write puts the bytes on disk and gives back a Windows path, read
// calls the function on a buffer prefilled with '#', and text cuts that buffer to the answered
// count. All but the encoding test read the manifest below. Their expectations depend on its
// details: the order of the sections, the mixed line ends, the key without an equals sign, and a
// section that comes back in another case.
constexpr const char kManifest[] = "; a driver manifest\r\n"
                                   "[DriverConfig]\r\n"
                                   "PrinterDriverID = {0F4130DD-19C7-7ab6-99A1-980F03B2EE4E}\r\n"
                                   "  Quoted=\"  spaced  \"\r\n"
                                   "Single='x'\r\n"
                                   "Empty=\r\n"
                                   "Flag\r\n"
                                   "[KL-Private]\n"
                                   "DriverPlatform=KL6P2.0\n"
                                   "[driverconfig]\n"
                                   "PrinterDriverID=second section is not read\n";

class PrivateProfile : public corvane::testing::FreshMachineTest {
protected:
    // Writes bytes as C:\Profiles\<name> and answers its Windows path.
    std::u16string write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path folder = machineFolder() / "drive_c" / "Profiles";
        // An existing folder is not an error here, so a test may write several files.
        std::filesystem::create_directories(folder);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test can read it. Binary mode keeps \r\n and \n as given.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        // Each byte of the name becomes one UTF-16 unit, which is right for ASCII names only.
        return u"C:\\Profiles\\" + std::u16string(name.begin(), name.end());
    }
    // The answer and what the buffer of size characters received.
    static std::pair<DWORD, std::u16string> read(const char16_t* section, const char16_t* key,
                                                 const char16_t* defaultText,
                                                 const std::u16string& file, DWORD size = 260) {
        // The '#' filler shows which characters the call wrote and which it left alone.
        std::u16string buffer(size + 1, u'#');
        const DWORD answered =
            GetPrivateProfileStringW(section, key, defaultText, buffer.data(), size, file.c_str());
        return {answered, buffer.substr(0, size)};
    }
    // The cut goes by the answered count and not by the terminator, so a wrong count shows up as a
    // wrong text.
    static std::u16string text(const std::pair<DWORD, std::u16string>& answer) {
        return answer.second.substr(0, answer.first);
    }
};

TEST_F(PrivateProfile, FindsSectionsAndKeysWithoutRegardToCase) {
    const std::u16string file = write("manifest.ini", kManifest);
    // Quoted loses its one pair of quotes but keeps the blanks inside them. Empty and Flag exist
    // without a value, so they answer an empty text and not the default. A lookup that reached the
    // later [driverconfig] section would answer "second section is not read".
    const struct {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    } cases[] = {
        {u"DriverConfig", u"PrinterDriverID", u"{0F4130DD-19C7-7ab6-99A1-980F03B2EE4E}"},
        {u"DRIVERCONFIG", u"printerdriverid", u"{0F4130DD-19C7-7ab6-99A1-980F03B2EE4E}"},
        {u"kl-private", u"DRIVERPLATFORM", u"KL6P2.0"},
        {u"DriverConfig", u"Quoted", u"  spaced  "},
        {u"DriverConfig", u"Single", u"x"},
        {u"DriverConfig", u"Empty", u""},
        {u"DriverConfig", u"Flag", u""},
    };
    for (const auto& each : cases) {
        // A leftover error is planted so that the 0 expected below proves that success clears it.
        SetLastError(77);
        const auto answer = read(each.section, each.key, u"default", file);
        EXPECT_EQ(text(answer), each.value);
        // The count leaves out the terminator, so the terminator stands exactly at that index.
        EXPECT_EQ(answer.second[answer.first], u'\0');
        EXPECT_EQ(GetLastError(), 0u);
    }
}

TEST_F(PrivateProfile, AnswersTheDefaultWithoutItsTrailingBlanks) {
    const std::u16string file = write("manifest.ini", kManifest);
    // Only trailing blanks go: " x " becomes " x". The error tells the two missing paths apart:
    // C:\Profiles exists because write made it, so only the file is missing there, while
    // C:\Nowhere is missing itself.
    const struct {
        const char* what;
        const char16_t* section;
        const char16_t* key;
        const char16_t* defaultText;
        std::u16string file;
        const char16_t* value;
        DWORD error;
    } cases[] = {
        {"a missing key", u"DriverConfig", u"Nope", u"fallback  ", file, u"fallback",
         ERROR_FILE_NOT_FOUND},
        {"a missing section", u"Nope", u"PrinterDriverID", u" x ", file, u" x",
         ERROR_FILE_NOT_FOUND},
        {"a null default", u"Nope", u"Nope", nullptr, file, u"", ERROR_FILE_NOT_FOUND},
        {"a missing file", u"DriverConfig", u"PrinterDriverID", u"d", u"C:\\Profiles\\none.ini",
         u"d", ERROR_FILE_NOT_FOUND},
        {"a folder without a file", u"DriverConfig", u"PrinterDriverID", u"d",
         u"C:\\Nowhere\\none.ini", u"d", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& each : cases) {
        const auto answer = read(each.section, each.key, each.defaultText, each.file);
        EXPECT_EQ(text(answer), each.value) << each.what;
        EXPECT_EQ(GetLastError(), each.error) << each.what;
    }
}

TEST_F(PrivateProfile, CutsValuesAndListsAsWindowsDoes) {
    const std::u16string file = write("manifest.ini", kManifest);
    // A cut value keeps size - 1 characters and one terminator; a cut list keeps size - 2 and ends
    // in two. The full section list counts 13 + 11 + 13 = 37 with a zero after each name, and one
    // more zero ends it. At size 16 there is room for 14: "DriverConfig", its zero and "K". The
    // repeated section is listed again under its own spelling.
    const struct {
        const char* what;
        const char16_t* section;
        const char16_t* key;
        DWORD size;
        DWORD answered;
        // The literals are built with an explicit length, since a plain conversion would stop at
        // the first zero inside them.
        std::u16string written; // the first size characters
    } cases[] = {
        {"a value that fits", u"KL-Private", u"DriverPlatform", 8, 7,
         std::u16string(u"KL6P2.0\0", 8)},
        {"a value one too long", u"KL-Private", u"DriverPlatform", 7, 6,
         std::u16string(u"KL6P2.\0", 7)},
        {"a value into one character", u"KL-Private", u"DriverPlatform", 1, 0,
         std::u16string(1, u'\0')},
        {"a default cut", u"KL-Private", u"Nope", 4, 3, std::u16string(u"dfl\0", 4)},
        {"the section names", nullptr, nullptr, 40, 37,
         std::u16string(u"DriverConfig\0KL-Private\0driverconfig\0\0", 38) + u"##"},
        {"the section names cut", nullptr, nullptr, 16, 14,
         std::u16string(u"DriverConfig\0K\0\0", 16)},
        {"the key names", u"KL-Private", nullptr, 20, 15,
         std::u16string(u"DriverPlatform\0\0", 16) + u"####"},
        {"the key names cut", u"KL-Private", nullptr, 6, 4, std::u16string(u"Driv\0\0", 6)},
    };
    for (const auto& each : cases) {
        SetLastError(0);
        const auto answer = read(each.section, each.key, u"dflt", file, each.size);
        EXPECT_EQ(answer.first, each.answered) << each.what;
        // The expected texts are as long as the buffer, so the '#' at their end also proves that
        // nothing is written after the list's last zero.
        EXPECT_EQ(answer.second.substr(0, each.written.size()), each.written.substr(0, each.size))
            << each.what;
    }
    // The value has 7 characters and the buffer 3, and the error is cleared first, so
    // ERROR_MORE_DATA can only come from this cut.
    SetLastError(0);
    read(u"KL-Private", u"DriverPlatform", u"", file, 3);
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    // With a size of 0 there is no room even for a terminator, so the buffer must stay as it was.
    std::u16string untouched = u"##";
    EXPECT_EQ(GetPrivateProfileStringW(u"KL-Private", u"DriverPlatform", u"", untouched.data(), 0,
                                       file.c_str()),
              0u);
    EXPECT_EQ(untouched, u"##");
}

TEST_F(PrivateProfile, ReadsUtf16AndUtf8FilesByTheirMarkAndOthersAsAnsi) {
    // Puts the byte order mark first and then both halves of each unit: U+0416 becomes 16 04 in
    // little endian and 04 16 in big endian.
    auto utf16 = [](const std::u16string& text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t unit : text) {
            const char low = static_cast<char>(unit & 0xFF);
            const char high = static_cast<char>(unit >> 8);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    // U+0416 does not exist in code page 1252, so this value survives only if the file is really
    // decoded as Unicode.
    const std::u16string contents = u"[Pr\u00e9f]\r\nCl\u00e9=\u0416\u00e9t\u00e9\r\n";
    // The byte literals are split before "f" because a hex escape takes in every hex digit after
    // it. In the ANSI case byte 80 must become the euro sign, which tells code page 1252 from
    // Latin-1.
    const struct {
        const char* what;
        std::string bytes;
        const char16_t* section;
        const char16_t* value;
    } cases[] = {
        {"UTF-16LE", utf16(contents, false), u"PR\u00c9F", u"\u0416\u00e9t\u00e9"},
        {"UTF-16BE", utf16(contents, true), u"pr\u00e9f", u"\u0416\u00e9t\u00e9"},
        {"UTF-8",
         "\xEF\xBB\xBF[Pr\xC3\xA9"
         "f]\nCl\xC3\xA9=\xD0\x96\xC3\xA9t\xC3\xA9\n",
         u"Pr\u00e9f", u"\u0416\u00e9t\u00e9"},
        {"ANSI 1252",
         "[Pr\xE9"
         "f]\nCl\xE9=\xE9t\xE9 \x80\n",
         u"Pr\u00e9f", u"\u00e9t\u00e9 \u20ac"},
    };
    int index = 0;
    for (const auto& each : cases) {
        const std::u16string file = write("encoded" + std::to_string(index++) + ".ini", each.bytes);
        EXPECT_EQ(text(read(each.section, u"CL\u00c9", u"none", file)), each.value) << each.what;
    }
}

TEST_F(PrivateProfile, RefusedReadersGetTheDefault) {
    const std::u16string file = write("manifest.ini", kManifest);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A protected list that gives full file access to SYSTEM and the Administrators group and to
    // nobody else.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        u"D:P(A;;FA;;;SY)(A;;FA;;;BA)", SDDL_REVISION_1, &descriptor, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    // The call takes a writable string, so it gets a copy of the path.
    std::u16string path = file;
    ASSERT_EQ(SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, dacl, nullptr),
              ERROR_SUCCESS);
    // The list points into the descriptor, so the descriptor may be freed only after the list has
    // been applied.
    LocalFree(static_cast<HLOCAL>(descriptor));

    // The test's own identity can still read the file, so the refusal below comes from the change
    // of user and not from a broken file.
    EXPECT_EQ(text(read(u"KL-Private", u"DriverPlatform", u"", file)), u"KL6P2.0");
    const auto user = machine::ScopedThreadIdentity::asLinuxUser(4242);
    EXPECT_EQ(text(read(u"KL-Private", u"DriverPlatform", u"refused", file)), u"refused");
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(PrivateProfile, AnInjectedFailureIsAFileThatCannotBeRead) {
    const std::u16string file = write("manifest.ini", kManifest);
    // The failure is used up by the first read; the second finds the value again, which shows that
    // nothing of the failure is remembered.
    machine::failNextCalls("GetPrivateProfileStringW", ERROR_SHARING_VIOLATION);
    EXPECT_EQ(text(read(u"KL-Private", u"DriverPlatform", u"d", file)), u"d");
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(text(read(u"KL-Private", u"DriverPlatform", u"d", file)), u"KL6P2.0");
}

} // namespace
