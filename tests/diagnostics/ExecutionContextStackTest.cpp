/*
 * Checks the stack of execution contexts: its pushes and pops, its text forms, and the separate
 * dictionary of information entries it keeps by identifier. The stack takes ownership of what is
 * pushed, and a later pop names the entry by its address, so the helpers note that address before
 * handing the entry over. What a wrong pop does depends on whether a unit-test scope is open:
 * inside one it raises an error and leaves the stack unchanged, outside one it does not raise. The
 * last tests save the dictionary's state, alter the dictionary and ask whether the difference is
 * significant.
 */
#include "diagnostics/ExecutionContextStack.h"
#include "diagnostics/ExecutionContextEntry.h"
#include "diagnostics/XUnitTestFacility.h"
#include "platform/kernel/ProcessThreads.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// The thread number is read when this runs, so it must be called on the same thread that asks the
// stack for its text. It is padded to at least four hex digits.
std::string headingForCallingThread(int levels) {
    char text[96];
    std::snprintf(text, sizeof text, "Execution context (Thread=0x%04x) (%d levels deep):\r\n",
                  static_cast<unsigned int>(win::GetCurrentThreadId()), levels);
    return text;
}

std::unique_ptr<ExecutionContextEntry> entry(int id, const char* message) {
    return std::make_unique<ExecutionContextEntry>(id, 0, "C:\\src\\F.cpp", "Run", 7, false,
                                                   message);
}

// An information entry carries an identifier and a value but no source location.
std::unique_ptr<ExecutionContextEntry> info(int id, const char* value) {
    return std::make_unique<ExecutionContextEntry>(id, 0, CPString(value));
}

// The address is taken before the move, since the pointer is empty afterwards. It identifies the
// entry for a later PopContext and is good while the stack holds the entry.
const ExecutionContextEntry* push(ExecutionContextStack& stack, int id, const char* message) {
    auto owned = entry(id, message);
    const ExecutionContextEntry* address = owned.get();
    stack.PushContext(std::move(owned));
    return address;
}

// Holds a unit-test scope of the calling thread for one block.
struct UnitTestScope {
    // Tying the scope to a block ends it even when a failed assertion or an exception leaves the
    // test early. Otherwise later tests would see wrong pops raise.
    UnitTestScope() { gGlobalUnitTestFacility.beginUnitTestScope(); }
    ~UnitTestScope() { gGlobalUnitTestFacility.endUnitTestScope(); }
};

std::string text(const CPString& value) {
    return value.utf8StdString();
}

TEST(ExecutionContextStack, AnEmptyStackShowsItsHeadingForTheCallingThread) {
    ExecutionContextStack stack;
    EXPECT_EQ(std::string(stack.GetMultiLineDisplayString(true).utf8Bytes()),
              headingForCallingThread(0));
    std::string seenByOther;
    std::string expectedForOther;
    // The same stack is shown from a second thread to prove that the heading names the thread that
    // asks, not the one that created the stack. Joining at once keeps the captured references
    // valid and the results ready to compare.
    std::thread([&] {
        seenByOther = stack.GetMultiLineDisplayString(false).utf8Bytes();
        expectedForOther = headingForCallingThread(0);
    }).join();
    EXPECT_EQ(seenByOther, expectedForOther);
}

TEST(ExecutionContextStack, AMissingInformationEntryGivesTheEmptyText) {
    ExecutionContextStack stack;
    // The list mixes zero, the first and last identifiers of the table and several information
    // identifiers. A missing entry gives an empty text for each of them, not an error.
    for (int id : {0, 31500, 31701, 31702, 31706, 31710, 31711}) {
        EXPECT_EQ(std::string(stack.GetContextInformation(id).utf8Bytes()), "") << "id " << id;
    }
}

TEST(ExecutionContextStack, AnEmptyStackHasItsStatedAnswers) {
    ExecutionContextStack stack;
    // 31500 is also a real identifier, so this answer alone cannot tell an empty stack from one
    // with that entry on top.
    EXPECT_EQ(stack.GetMostRecentContext(), 31500);
    EXPECT_EQ(text(stack.GetMostRecentContextDisplayString(true)), "<No Context>");
    // The line break and the three closing tabs frame the list even when it holds no entries.
    EXPECT_EQ(text(stack.GetStackString()), "\r\n\t\t\t");
}

TEST(ExecutionContextStack, PushMakesTheTopAndMarksTheIndentLevel) {
    ExecutionContextStack stack;
    auto owned = entry(31540, "abc");
    const ExecutionContextEntry* address = owned.get();
    stack.PushContext(std::move(owned));
    // The emptied pointer shows that the stack has taken ownership, so the entry is reached
    // through the saved address from here on.
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(address->GetIndentLevel(), -1);
    EXPECT_EQ(stack.GetMostRecentContext(), 31540);
    EXPECT_EQ(text(stack.GetMostRecentContextDisplayString(true)),
              "EXECUTE_CONSTRAINT: abc (F.cpp, Run line 7)");
    stack.PopContext(address);
    EXPECT_EQ(stack.GetMostRecentContext(), 31500);
}

// The two forms indent by different rules. GetStackString puts the first three entries at the same
// indent and the fourth two blanks further in, while GetMultiLineDisplayString adds two blanks for
// each level, giving 2, 4, 6 and 8. Entries with and without a message alternate so that both
// kinds are covered.
TEST(ExecutionContextStack, IndentsOfTheTwoMultiLineForms) {
    ExecutionContextStack stack;
    push(stack, 31501, "");
    push(stack, 31502, "two");
    push(stack, 31503, "");
    push(stack, 31504, "four");
    EXPECT_EQ(text(stack.GetStackString()),
              "\r\n"
              "\t\t\t\t  ECIE_ACTIVE_DEFAULTS_CAPABILITIES_VALIDATION\r\n"
              "\t\t\t\t  ECIE_ADVANCED_KCPT_FILTER_GENERATE_ADVANCED_PDL::COMMENT:: two\r\n"
              "\t\t\t\t  ECIE_APPLICATION_ON_CANCEL_PROCESSING\r\n"
              "\t\t\t\t    ECIE_APPLICATION_ON_CLOSE_PROCESSING::COMMENT:: four\r\n"
              "\t\t\t");
    EXPECT_EQ(text(stack.GetMultiLineDisplayString(true)),
              headingForCallingThread(4) +
                  "  ACTIVE_DEFAULTS_CAPABILITIES_VALIDATION (F.cpp, Run line 7)\r\n"
                  "    ADVANCED_KCPT_FILTER_GENERATE_ADVANCED_PDL: two (F.cpp, Run line 7)\r\n"
                  "      APPLICATION_ON_CANCEL_PROCESSING (F.cpp, Run line 7)\r\n"
                  "        APPLICATION_ON_CLOSE_PROCESSING: four (F.cpp, Run line 7)\r\n");
    // Passing false drops the messages "two" and "four" but keeps the locations and the indents.
    EXPECT_EQ(text(stack.GetMultiLineDisplayString(false)),
              headingForCallingThread(4) +
                  "  ACTIVE_DEFAULTS_CAPABILITIES_VALIDATION (F.cpp, Run line 7)\r\n"
                  "    ADVANCED_KCPT_FILTER_GENERATE_ADVANCED_PDL (F.cpp, Run line 7)\r\n"
                  "      APPLICATION_ON_CANCEL_PROCESSING (F.cpp, Run line 7)\r\n"
                  "        APPLICATION_ON_CLOSE_PROCESSING (F.cpp, Run line 7)\r\n");
}

TEST(ExecutionContextStack, AnOutOfOrderPopInsideAUnitTestScopeRaisesAndChangesNothing) {
    ExecutionContextStack stack;
    const ExecutionContextEntry* bottom = push(stack, 31501, "a");
    push(stack, 31502, "b");
    // The scope opens after the pushes and lasts to the end of the test, so the checks after the
    // catch also run inside it.
    UnitTestScope scope;
    try {
        stack.PopContext(bottom);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        // Only the start of the text is compared, which leaves room for anything the exception
        // adds after it. Both entries appear with their messages, the wanted one first and the
        // actual top second.
        EXPECT_EQ(std::string(error.what())
                      .rfind("ExecutionContextStack::PopContext() Error: Expected to pop this "
                             "context, 'ACTIVE_DEFAULTS_CAPABILITIES_VALIDATION: a (F.cpp, Run "
                             "line 7)', but this one is on top of the stack, "
                             "'ADVANCED_KCPT_FILTER_GENERATE_ADVANCED_PDL: b (F.cpp, Run line 7)'!",
                             0),
                  0u)
            << error.what();
    }
    // The error has to come before any removal: "b" is still on top and both levels are still
    // there.
    EXPECT_EQ(text(stack.GetMostRecentContextDisplayString(false)),
              "ADVANCED_KCPT_FILTER_GENERATE_ADVANCED_PDL (F.cpp, Run line 7)");
    EXPECT_NE(text(stack.GetMultiLineDisplayString(false)).find("(2 levels deep)"),
              std::string::npos);
}

// With no unit-test scope open, the middle entry is taken out and its neighbours stay in order,
// with no exception to the caller.
TEST(ExecutionContextStack, AnOutOfOrderPopOutsideAUnitTestScopeRemovesTheEntry) {
    ExecutionContextStack stack;
    push(stack, 31501, "");
    const ExecutionContextEntry* middle = push(stack, 31502, "");
    push(stack, 31503, "");
    stack.PopContext(middle);
    EXPECT_EQ(text(stack.GetStackString()),
              "\r\n\t\t\t\t  ECIE_ACTIVE_DEFAULTS_CAPABILITIES_VALIDATION\r\n"
              "\t\t\t\t  ECIE_APPLICATION_ON_CANCEL_PROCESSING\r\n\t\t\t");
}

TEST(ExecutionContextStack, AnEntryAllowedOutOfOrderIsRemovedWithoutAWord) {
    ExecutionContextStack stack;
    const ExecutionContextEntry* bottom = push(stack, 31501, "");
    push(stack, 31502, "");
    // The permission can be given through a pointer to const, so the address returned by push is
    // enough. It wins over the open unit-test scope, in which the same pop would otherwise raise.
    bottom->AllowContextToBeRemovedOutOfOrder();
    UnitTestScope scope;
    stack.PopContext(bottom);
    EXPECT_EQ(stack.GetMostRecentContext(), 31502);
    // The remaining entry moves up to the first level and is indented by two blanks, because the
    // indent follows the present position and not the one at the time of the push.
    EXPECT_EQ(text(stack.GetMultiLineDisplayString(false)),
              headingForCallingThread(1) +
                  "  ADVANCED_KCPT_FILTER_GENERATE_ADVANCED_PDL (F.cpp, Run line 7)\r\n");
}

TEST(ExecutionContextStack, EmptyStackAndStrangerPopsRaiseOnlyInsideAUnitTestScope) {
    ExecutionContextStack stack;
    const auto stranger = entry(31509, "x");
    // Outside a unit-test scope, popping from an empty stack does nothing the caller can see.
    stack.PopContext(stranger.get());
    push(stack, 31501, "");
    // The permission covers the order of removal, not membership. An entry that was never pushed
    // is ignored here and still raises once the scope below is open.
    stranger->AllowContextToBeRemovedOutOfOrder();
    stack.PopContext(stranger.get());
    EXPECT_EQ(stack.GetMostRecentContext(), 31501);

    UnitTestScope scope;
    EXPECT_THROW(stack.PopContext(stranger.get()), std::runtime_error);
    EXPECT_EQ(stack.GetMostRecentContext(), 31501);
    ExecutionContextStack empty;
    try {
        empty.PopContext(stranger.get());
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        // Here the whole text must match, whereas the out-of-order test compares just the
        // beginning.
        EXPECT_STREQ(error.what(),
                     "ExecutionContextStack::PopContext() Error: The stack of execution "
                     "contexts is empty! Cannot pop this context: INIT_OVERRIDDEN_DEFAULTS_WITH_"
                     "FACTORY_DEFAULTS: x (F.cpp, Run line 7)");
    }
}

TEST(ExecutionContextStack, TheDictionaryIgnoresEmptyValuesAndReplacesByIdentifier) {
    ExecutionContextStack stack;
    auto empty = info(31702, "");
    stack.AddContextInformationDictionaryEntry(std::move(empty));
    // An entry with an empty value is refused and stays with the caller, since std::move by itself
    // transfers nothing. A caller may therefore test the pointer after the call.
    EXPECT_NE(empty, nullptr);
    EXPECT_FALSE(stack.DoesContextInformationDictionaryEntryExist(31702));
    stack.AddContextInformationDictionaryEntry(info(31702, "First"));
    // A second entry with the same identifier replaces the first, so "Second" is what the lookup
    // returns.
    stack.AddContextInformationDictionaryEntry(info(31702, "Second"));
    stack.AddContextInformationDictionaryEntry(info(31701, "10.0.0.1"));
    EXPECT_EQ(text(stack.GetContextInformation(31702)), "Second");
    ASSERT_NE(stack.TryGetContextInformationDictionaryEntry(31701), nullptr);
    const auto state = stack.GetContextInformationState();
    // The size is asserted before the elements are read, because indexing a shorter state would be
    // undefined. The pairs come out in identifier order: 31701 is first although it was added
    // last.
    ASSERT_EQ(state.size(), 2u);
    EXPECT_EQ(state[0].first, 31701);
    EXPECT_EQ(state[1].first, 31702);
    EXPECT_EQ(text(state[1].second), "Second");
    stack.RemoveContextInformationDictionaryEntry(31701);
    EXPECT_EQ(stack.TryGetContextInformationDictionaryEntry(31701), nullptr);
    stack.RemoveAllContextInformationDictionaryEntries();
    EXPECT_FALSE(stack.DoesContextInformationDictionaryEntryExist(31702));
}

// Each row is one change made to a dictionary that already holds a printer name and a make and
// model, together with whether that change should count.
struct ChangeCase {
    const char* what;
    int id; // 0: remove the printer name instead
    const char* value;
    bool changed;
};

// Setting a fact to the value it already has does not count, and neither does removing the printer
// name. A changed make and model is ignored, while adding 31709, absent from the saved state,
// counts.
TEST(ExecutionContextStack, TheChangeCheckCountsOnlyTheFactsTheDescriptionShows) {
    const ChangeCase cases[] = {
        {"new printer name", 31702, "Other", true},
        {"same printer name", 31702, "Printer", false},
        {"make and model only", 31706, "Changed", false},
        {"printer name removed", 0, "", false},
        {"driver PDL added", 31709, "PCL", true},
        {"identifier outside the information range", 31600, "x", false},
    };
    for (const ChangeCase& c : cases) {
        // Each case starts from a new stack, so no change carries over into the next one.
        ExecutionContextStack stack;
        stack.AddContextInformationDictionaryEntry(info(31702, "Printer"));
        stack.AddContextInformationDictionaryEntry(info(31706, "Make"));
        // The saved state must not follow later edits to the dictionary, or the comparison would
        // never find a difference. The check right after it confirms that an untouched dictionary
        // reports no change.
        const auto saved = stack.GetContextInformationState();
        EXPECT_FALSE(stack.HasContextInformationStateChangedSignificantly(saved)) << c.what;
        if (c.id == 0) {
            stack.RemoveContextInformationDictionaryEntry(31702);
        } else {
            stack.AddContextInformationDictionaryEntry(info(c.id, c.value));
        }
        EXPECT_EQ(stack.HasContextInformationStateChangedSignificantly(saved), c.changed) << c.what;
    }
}

// A saved state is a plain list of pairs, so one built by hand can repeat an identifier. The first
// pair is compared with the current "Printer": with "Printer" first nothing has changed, with
// "Other" first it has.
TEST(ExecutionContextStack, TheFirstPairOfARepeatedIdentifierCounts) {
    ExecutionContextStack stack;
    stack.AddContextInformationDictionaryEntry(info(31702, "Printer"));
    const ExecutionContextStack::ContextInformationState saved{{31702, CPString("Printer")},
                                                               {31702, CPString("Other")}};
    EXPECT_FALSE(stack.HasContextInformationStateChangedSignificantly(saved));
    const ExecutionContextStack::ContextInformationState reversed{{31702, CPString("Other")},
                                                                  {31702, CPString("Printer")}};
    EXPECT_TRUE(stack.HasContextInformationStateChangedSignificantly(reversed));
}

} // namespace
