// The scripted user of the emulated machine's headless desktop, for test
// harnesses: answers queued here are taken by the next message boxes of the
// process, oldest first, before any box falls back to its default button.
// Part of the control interface (namespace win::machine).
#pragma once

#include "CorvaneExport.h"

#include <cstddef>
#include <initializer_list>

namespace win::machine {

// Queues answers for the next boxes. Any value is given back as it stands (0:
// no box could be shown), so a test can also hand a caller an answer its box
// has no button for.
KELVO_API void scriptDesktopAnswers(std::initializer_list<int> answers);
KELVO_API void clearScriptedDesktopAnswers();
KELVO_API std::size_t scriptedDesktopAnswersLeft();

// For the headless desktop: takes the oldest scripted answer into answer;
// false when none is queued.
bool takeScriptedDesktopAnswer(int& answer);

// Build and destroy the queue; called only by the library's load-order place.
void buildDesktopScriptAtLoad();
void destroyDesktopScriptAtUnload() noexcept;

} // namespace win::machine
