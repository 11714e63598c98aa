#include "platform/desktop/Messages.h"

#include "platform/WinError.h"
#include "platform/desktop/MessageQueue.h"
#include "platform/kernel/LastError.h"

namespace win {
namespace {

// The thread's own messages are all a headless thread has.
bool servesOwnQueue(const MSG* message, HWND window, UINT filterMin, UINT filterMax) noexcept {
    const auto value = reinterpret_cast<std::intptr_t>(window);
    if (message == nullptr || (value != 0 && value != -1) || filterMin != 0 || filterMax != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

} // namespace

BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                  UINT removeMessage) noexcept {
    if (!servesOwnQueue(message, window, filterMin, filterMax)) {
        return FALSE;
    }
    try {
        return MessageQueue::current().peek(*message, (removeMessage & PM_REMOVE) != 0) ? TRUE
                                                                                        : FALSE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) noexcept {
    if (!servesOwnQueue(message, window, filterMin, filterMax)) {
        return -1;
    }
    try {
        MessageQueue::current().get(*message);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
    return message->message == WM_QUIT ? 0 : 1;
}

void PostQuitMessage(int exitCode) noexcept {
    try {
        MessageQueue::current().postQuit(exitCode);
    } catch (...) {
        // No queue can be made: there is no loop to end either.
    }
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    try {
        const std::shared_ptr<MessageQueue> queue = MessageQueue::ofThread(threadId);
        if (queue == nullptr) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        MSG posted{};
        posted.message = message;
        posted.wParam = wParam;
        posted.lParam = lParam;
        queue->post(posted);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL TranslateMessage(const MSG*) noexcept {
    return FALSE;
}

LRESULT DispatchMessageW(const MSG*) noexcept {
    return 0;
}

} // namespace win
