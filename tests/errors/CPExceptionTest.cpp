/*
 * Checks who owns what in the exception classes: messages and throw-site texts are copied in, a
 * copied exception gets its own what() buffer, and a moved one hands its buffer over. Buffer
 * ownership is tested by comparing the pointers that what() returns, so the order of the what()
 * calls and the moves matters. The remaining tests cover the test for the exception family,
 * readable class names and the text form of a throw site.
 */
#include "errors/ExceptionClasses.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/kernel/LastError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ios>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace {

DebugContextReference site(bool isNoexcept = false) {
    DebugContextReference reference("src/text/CPString.cpp", 412, "CPString::at", KC_UTILDLL);
    reference.isNoexcept = isNoexcept;
    return reference;
}

// Reaches the protected members a class that finishes its message uses.
class MessageReplacingException : public CPExceptionOSApiError {
public:
    using CPExceptionOSApiError::CPExceptionOSApiError;
    // The two overloads reach the two protected setters, one for a C string and one for a string
    // that is moved in.
    void replace(const char* text) { setExceptionMessage(text); }
    void replace(std::string&& text) { setExceptionMessage(std::move(text)); }
};

TEST(CPException, CopiesACallersTextMessage) {
    auto text = std::make_unique<std::string>("Index 7 is out of range");
    const CPExceptionOutOfRange e(text->c_str(), 5, DebugContextCopy(site()));
    // The caller's string is first overwritten and then freed, so an exception that had kept just
    // the pointer would show the wrong text or read freed memory.
    text->assign("changed");
    text.reset();
    EXPECT_STREQ(e.getExceptionMessage(), "Index 7 is out of range");
    EXPECT_STREQ(e.getExceptionLocationFullFileName(), "src/text/CPString.cpp");
    EXPECT_STREQ(e.getExceptionLocationFunctionName(), "CPString::at");
    EXPECT_EQ(e.getExceptionLocationLineNumber(), 412);
    EXPECT_EQ(e.getExceptionDebugContext().flags(), KC_UTILDLL);
}

TEST(CPException, CopyBuildsItsOwnWhatBufferAndMoveTakesTheSourcesOver) {
    CPExceptionOutOfRange original("message", 5, DebugContextCopy(site()));
    // Calling what() before the copy and the move gives the original a buffer whose address can be
    // followed.
    const char* originalText = original.what();

    CPExceptionOutOfRange copy(original);
    const char* copyText = copy.what();
    // Different addresses with equal text show that the copy does not share the original's buffer.
    EXPECT_NE(copyText, originalText);
    EXPECT_STREQ(copyText, originalText);

    CPExceptionOutOfRange moved(std::move(original));
    // The message leaves the source and an empty one stays behind, while the throw site can still
    // be read from it.
    EXPECT_STREQ(original.getExceptionMessage(), "");
    EXPECT_STREQ(moved.getExceptionMessage(), "message");
    EXPECT_STREQ(original.getExceptionLocationFunctionName(), "CPString::at");
    // The pointer obtained before the move stays valid, since the buffer now belongs to the new
    // object.
    EXPECT_EQ(moved.what(), originalText);
}

TEST(CPException, AssignmentKeepsTheTargetsBufferUnlessItMoves) {
    CPExceptionOutOfRange source("source", 1, DebugContextCopy(site()));
    // The message, the last error and the noexcept mark all differ from the source, so each can be
    // seen to change with the assignment.
    CPExceptionOutOfRange target("target", 2, DebugContextCopy(site(true)));
    const char* targetText = target.what();
    target = source;
    // Copy assignment puts the new text into the buffer the target already has, so the address
    // does not change.
    EXPECT_EQ(target.what(), targetText);
    EXPECT_STREQ(target.getExceptionMessage(), "source");
    EXPECT_EQ(target.getLastErrorValue(), 1u);
    EXPECT_FALSE(target.getExceptionDebugContext().isNoexcept());

    // The source needs its own buffer before the move; the target must then return this very
    // address.
    const char* sourceText = source.what();
    target = std::move(source);
    EXPECT_EQ(target.what(), sourceText);
    EXPECT_STREQ(source.getExceptionMessage(), "");

    // Moving an object onto itself must not empty its message.
    target = std::move(target);
    EXPECT_STREQ(target.getExceptionMessage(), "source");
}

TEST(CPException, SetExceptionMessageReplacesTheText) {
    MessageReplacingException e("first", 0, DebugContextCopy(site()));
    e.replace("second");
    EXPECT_STREQ(e.getExceptionMessage(), "second");
    e.replace(std::string("third"));
    EXPECT_STREQ(e.getExceptionMessage(), "third");
}

TEST(CPException, IsCPExceptionTellsTheFamilyApart) {
    // The exception is passed as a standard exception, so the answer has to come from its dynamic
    // type.
    EXPECT_TRUE(CPException::isCPException(CPExceptionAssertion(0, DebugContextCopy(site()))));
    EXPECT_FALSE(CPException::isCPException(std::runtime_error("x")));
    EXPECT_FALSE(CPException::isCPException(std::bad_alloc()));
}

// Class names in texts are the readable ones, without what g++ adds to them.
TEST(CPException, ClassNamesInTextsAreReadable) {
    const std::ios_base::failure streamFailure("bad stream");
    // Only the start is compared, because the standard library may add the text of the error code
    // to what().
    EXPECT_THAT(CPException::getExceptionDescription(streamFailure),
                ::testing::StartsWith("Object of std::ios_base::failure\n\n\tbad stream"));
    const std::filesystem::filesystem_error fileFailure(
        "gone", std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_THAT(CPException::getExceptionDescription(fileFailure),
                ::testing::StartsWith("Object of std::filesystem::filesystem_error\n\n\t"));
    EXPECT_EQ(CPExceptionOutOfRange(0, DebugContextCopy(site())).getExceptionType(),
              "CPExceptionOutOfRange");
}

TEST(DebugContextCopy, LogStringNamesFileLineFunctionAndTheNoexceptMark) {
    win::SetLastError(31);
    EXPECT_EQ(DebugContextCopy(site()).getLogString(),
              "src/text/CPString.cpp (line 412) in CPString::at");
    EXPECT_EQ(DebugContextCopy(site(true)).getLogString(),
              "src/text/CPString.cpp (line 412) in CPString::at (noexcept)");
    // The largest unsigned line number is printed as a signed value, so 0xFFFFFFFF appears as -1.
    EXPECT_EQ(DebugContextCopy(DebugContextReference("f.cpp", 0xFFFFFFFFu, "g", 0)).getLogString(),
              "f.cpp (line -1) in g");
    EXPECT_EQ(win::GetLastError(), 31u);
}

TEST(DebugContextCopy, CopiesTheReferencesTextsAndValues) {
    char file[] = "src/a.cpp";
    char function[] = "A::b";
    DebugContextReference reference(file, 9, function, KC_REGISTRY);
    reference.addFlags(KC_ERR).addOptions(KC_UTILDLL);
    const DebugContextCopy copy(reference);
    // The caller's arrays are changed after the copy is made; the old texts below show that the
    // characters were copied and not just the pointers.
    file[0] = 'X';
    function[0] = 'X';
    EXPECT_EQ(copy.file(), "src/a.cpp");
    EXPECT_EQ(copy.function(), "A::b");
    EXPECT_EQ(copy.line(), 9u);
    // Flags and options end up in one value: the category given at construction, the added flag
    // and the added option.
    EXPECT_EQ(copy.flags(), KC_REGISTRY | KC_ERR | KC_UTILDLL);
    EXPECT_FALSE(copy.isNoexcept());
}

} // namespace
