/*
 * Checks trace records and the scope object that owns one. A scope starts empty, creates its
 * record when tracing is initiated and passes later exit identifiers on to it; initiating again
 * replaces the record. Since the fields are private, the tests look at them through a friend
 * class, which also exposes the pointer the scope holds.
 */
#include "diagnostics/Tracer.h"
#include "diagnostics/TraceScope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// The records have no accessors; this friend reads their fields for the tests.
class TracerInspection {
public:
    static std::string file(const Tracer& t) { return t.m_sourceFileName.utf8Bytes(); }
    static std::uint32_t line(const Tracer& t) { return t.m_sourceLine; }
    static std::string function(const Tracer& t) { return t.m_functionName.utf8Bytes(); }
    static std::uint64_t first(const Tracer& t) { return t.m_firstValue; }
    static std::uint64_t second(const Tracer& t) { return t.m_secondValue; }
    static std::string text(const Tracer& t) { return t.m_text.utf8Bytes(); }
    static bool flag(const Tracer& t) { return t.m_flag; }
    static bool exitSet(const Tracer& t) { return t.m_exitIdentifierSet; }
    static std::string exitText(const Tracer& t) { return t.m_exitIdentifier.utf8Bytes(); }
    // Returns the scope's pointer without taking ownership, or null before tracing is initiated;
    // it is good only until the scope replaces its tracer.
    static const Tracer* held(const TraceScope& s) { return s.m_tracer.get(); }
};

namespace {

using I = TracerInspection;

TEST(Tracer, CopiesEverythingAndStartsWithoutExitIdentifier) {
    // The largest 64-bit value would come back changed if the record stored it in a narrower
    // field.
    const std::uint64_t first = 0xFFFFFFFFFFFFFFFFull;
    const std::uint64_t second = 7;
    std::string file = "Foo.cpp";
    Tracer tracer(file.c_str(), 42, "DoWork", first, second, "abc", true);
    // Changing the caller's string after construction shows that the record took a copy and
    // doesn't keep the pointer it was given.
    file = "changed";
    EXPECT_EQ(I::file(tracer), "Foo.cpp");
    EXPECT_EQ(I::line(tracer), 42u);
    EXPECT_EQ(I::function(tracer), "DoWork");
    EXPECT_EQ(I::first(tracer), first);
    EXPECT_EQ(I::second(tracer), 7u);
    EXPECT_EQ(I::text(tracer), "abc");
    EXPECT_TRUE(I::flag(tracer));
    EXPECT_FALSE(I::exitSet(tracer));
    EXPECT_EQ(I::exitText(tracer), "");
}

TEST(Tracer, ExitIdentifierIsTheDecimalInParenthesesAndALaterCallReplacesIt) {
    const std::uint64_t zero = 0;
    Tracer tracer("F.cpp", 1, "f", zero, zero, "", false);
    struct Case {
        std::uint32_t id;
        const char* expected;
    };
    // One tracer serves the three cases, so an identifier that was appended would give "(0)(42)"
    // in the second. The last case is the largest 32-bit value and would show as "(-1)" if
    // formatted as signed.
    for (const Case c : {Case{0, "(0)"}, Case{42, "(42)"}, Case{4294967295u, "(4294967295)"}}) {
        tracer.SetExitIdentifier(c.id);
        EXPECT_TRUE(I::exitSet(tracer)) << c.id;
        EXPECT_EQ(I::exitText(tracer), c.expected) << c.id;
    }
}

TEST(TraceScope, ExitIdentifierWithoutTracerDoesNothing) {
    TraceScope scope;
    scope.SetExitIdentifier(5);
    EXPECT_EQ(I::held(scope), nullptr);
}

TEST(TraceScope, InitiatingTwiceReplacesTheTracerWithAFreshOne) {
    TraceScope scope;
    const std::uint64_t one = 1;
    const std::uint64_t two = 2;
    Tracer& firstTracer = scope.InitiateTracing("A.cpp", 10, "a", one, one, "first", false);
    scope.SetExitIdentifier(9);
    EXPECT_EQ(I::held(scope), &firstTracer);
    EXPECT_EQ(I::exitText(firstTracer), "(9)");

    // The reference to the first tracer must not be used after this call, because the scope no
    // longer holds that object.
    Tracer& secondTracer = scope.InitiateTracing("B.cpp", 20, "b", two, two, "second", true);
    EXPECT_EQ(I::held(scope), &secondTracer);
    EXPECT_EQ(I::file(secondTracer), "B.cpp");
    EXPECT_EQ(I::line(secondTracer), 20u);
    EXPECT_EQ(I::text(secondTracer), "second");
    EXPECT_EQ(I::first(secondTracer), 2u);
    EXPECT_TRUE(I::flag(secondTracer));
    EXPECT_FALSE(I::exitSet(secondTracer)) << "the new tracer took the old exit identifier";
    scope.SetExitIdentifier(4294967295u);
    EXPECT_EQ(I::exitText(secondTracer), "(4294967295)");
}

} // namespace
