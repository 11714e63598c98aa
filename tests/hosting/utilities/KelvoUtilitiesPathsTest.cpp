/*
 * Checks how KelvoUtilities takes paths apart into file name, folder, extension and the rest.
 * Every input in the table goes through all four functions, which makes their different treatment
 * of quotes and dots visible side by side.
 */
#include "hosting/utilities/KelvoUtilities.h"

#include "hosting/utilities/KelvoUtilitiesTestSupport.h"

#include <gtest/gtest.h>

namespace {

using corvane::testing::printable;
using corvane::testing::textOf;

// One input and what each of the four functions returns for it.
struct PathCase {
    const char16_t* input;
    const char16_t* fileName;
    const char16_t* path;
    const char16_t* withoutExtension;
    const char16_t* extension;
};

TEST(KelvoPathPieces, SplitAtTheLastBackslashAndTheLastDot) {
    // The last dot is looked for in the whole text, so C:\dir.d\file splits inside its folder
    // name. The folder part starts behind the first quote, and the file name and extension end
    // with the closing quote, which drops " -x" from the third input.
    const PathCase cases[] = {
        {u"C:\\dir\\app.exe", u"app.exe", u"C:\\dir\\", u"C:\\dir\\app", u".exe"},
        {u"\"C:\\dir\\app.exe\"", u"app.exe\"", u"C:\\dir\\", u"\"C:\\dir\\app", u".exe\""},
        {u"\"C:\\dir\\app.exe\" -x", u"app.exe\"", u"C:\\dir\\", u"\"C:\\dir\\app", u".exe\""},
        {u"app.exe", u"app.exe", u"", u"app", u".exe"},
        {u"C:\\dir.d\\file", u"file", u"C:\\dir.d\\", u"C:\\dir", u".d\\file"},
        {u"C:\\dir\\", u"", u"C:\\dir\\", u"C:\\dir\\", u""},
        {u"C:\\a\\b\"c\\d", u"d", u"c\\", u"C:\\a\\b\"c\\d", u""},
        {u"C:\\a\\b\"c", u"b\"", u"", u"C:\\a\\b\"c", u""}, // the quote after the last backslash
        {u"a/b.c", u"a/b.c", u"", u"a/b", u".c"},           // only the backslash separates
        {u"", u"", u"", u"", u""},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(textOf(KelvoUtilities::getFileNameFromFullPath(c.input)), c.fileName)
            << printable(c.input);
        EXPECT_EQ(textOf(KelvoUtilities::getPathFromFileName(c.input)), c.path)
            << printable(c.input);
        EXPECT_EQ(textOf(KelvoUtilities::GetNameWithoutExtension(c.input)), c.withoutExtension)
            << printable(c.input);
        EXPECT_EQ(textOf(KelvoUtilities::GetExtensionFromFileName(c.input)), c.extension)
            << printable(c.input);
    }
}

TEST(KelvoPathPieces, NameWithoutExtensionOrSpacesRemovesOnlyBlanks) {
    // Only the last dot starts the extension: ".exe" goes first, then the space, and ".v2" stays.
    EXPECT_EQ(textOf(KelvoUtilities::GetNameWithoutExtensionOrSpaces(u"My App.v2.exe")),
              u"MyApp.v2");
    // Blanks are spaces alone; the tab stays.
    EXPECT_EQ(textOf(KelvoUtilities::GetNameWithoutExtensionOrSpaces(u" a\tb c ")), u"a\tbc");
    EXPECT_EQ(textOf(KelvoUtilities::GetNameWithoutExtensionOrSpaces(u"  .txt")), u"");
}

} // namespace
