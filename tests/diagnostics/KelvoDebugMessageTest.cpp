/*
 * Checks a message record that holds a text, a path, a line number and a method name, with the
 * file name worked out from the path. Values go in through the constructor and come back through
 * the getters, and the tests compare the strings as UTF-8 through one conversion helper. Copying,
 * assigning and self-assigning must leave the record's values intact.
 */
#include "diagnostics/KelvoDebugMessage.h"

#include "text/CPString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const CXString& value) {
    // The length is passed explicitly, so the text is taken by count and isn't cut at a null unit.
    return CPString(std::u16string(value, static_cast<std::size_t>(value.GetLength()))).utf8Bytes();
}

TEST(KelvoDebugMessage, DefaultIsEmptyWithLineZero) {
    const KelvoDebugMessage message;
    EXPECT_EQ(text(message.GetMessageText()), "");
    EXPECT_EQ(text(message.GetPathAndFileName()), "");
    EXPECT_EQ(text(message.GetFileName()), "");
    EXPECT_EQ(text(message.GetMethodName()), "");
    EXPECT_EQ(message.GetLineNumber(), 0u);
}

TEST(KelvoDebugMessage, FileNameIsThePartAfterTheLastBackslash) {
    struct Case {
        const char16_t* path;
        const char* fileName;
    };
    // A path ending in a backslash has nothing after the last one, so its file name is empty; a
    // path without a backslash is its own file name.
    for (const Case c : {Case{u"C:\\src\\ui\\Foo.cpp", "Foo.cpp"}, Case{u"Foo.cpp", "Foo.cpp"},
                         Case{u"C:\\src\\", ""}}) {
        const KelvoDebugMessage message(CXString(u"text"), CXString(c.path), 42,
                                        CXString(u"Printer::Open"));
        EXPECT_EQ(text(message.GetFileName()), c.fileName) << text(CXString(c.path));
        EXPECT_EQ(text(message.GetPathAndFileName()), text(CXString(c.path)));
        EXPECT_EQ(text(message.GetMessageText()), "text");
        EXPECT_EQ(text(message.GetMethodName()), "Printer::Open");
        EXPECT_EQ(message.GetLineNumber(), 42u);
    }
}

TEST(KelvoDebugMessage, CopiesAndAssignmentsCarryAllFourValues) {
    const KelvoDebugMessage original(CXString(u"m"), CXString(u"a\\b.cpp"), 7, CXString(u"f"));
    const KelvoDebugMessage copy(original);
    KelvoDebugMessage assigned;
    assigned = copy;
    for (const KelvoDebugMessage* m : {&copy, static_cast<const KelvoDebugMessage*>(&assigned)}) {
        EXPECT_EQ(text(m->GetMessageText()), "m");
        EXPECT_EQ(text(m->GetPathAndFileName()), "a\\b.cpp");
        EXPECT_EQ(text(m->GetFileName()), "b.cpp");
        EXPECT_EQ(text(m->GetMethodName()), "f");
        EXPECT_EQ(m->GetLineNumber(), 7u);
    }
    // The reference names the same object, so an assignment that released its strings before
    // copying them would lose them here.
    KelvoDebugMessage& self = assigned;
    assigned = self;
    EXPECT_EQ(text(assigned.GetMessageText()), "m");
    EXPECT_EQ(assigned.GetLineNumber(), 7u);
}

} // namespace
