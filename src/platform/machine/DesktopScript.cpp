// The queue lives in storage of its own, built by the library's load-order
// place and destroyed there at unload, so no static constructor or destructor
// of another file can meet it half made. Outside that time it holds nothing and
// takes nothing.
#include "platform/machine/DesktopScript.h"

#include "text/memory/ExplicitLifetime.h"

#include <deque>
#include <mutex>

namespace win::machine {
namespace {

constinit std::mutex gScriptLock;
constinit ExplicitLifetime<std::deque<int>> gScript;

} // namespace

void scriptDesktopAnswers(std::initializer_list<int> answers) {
    const std::lock_guard guard(gScriptLock);
    if (gScript.isBuilt()) {
        gScript.get().insert(gScript.get().end(), answers.begin(), answers.end());
    }
}

void clearScriptedDesktopAnswers() {
    const std::lock_guard guard(gScriptLock);
    if (gScript.isBuilt()) {
        gScript.get().clear();
    }
}

std::size_t scriptedDesktopAnswersLeft() {
    const std::lock_guard guard(gScriptLock);
    return gScript.isBuilt() ? gScript.get().size() : 0;
}

bool takeScriptedDesktopAnswer(int& answer) {
    const std::lock_guard guard(gScriptLock);
    if (!gScript.isBuilt() || gScript.get().empty()) {
        return false;
    }
    answer = gScript.get().front();
    gScript.get().pop_front();
    return true;
}

void buildDesktopScriptAtLoad() {
    const std::lock_guard guard(gScriptLock);
    if (!gScript.isBuilt()) {
        gScript.construct();
    }
}

void destroyDesktopScriptAtUnload() noexcept {
    const std::lock_guard guard(gScriptLock);
    gScript.destroy();
}

} // namespace win::machine
