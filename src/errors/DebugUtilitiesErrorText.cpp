// The text of a Windows error code, as every message of the library that names
// one shows it. It keeps the thread's last-error value, so a caller may build
// its message between a failing call and its own GetLastError.
#include "errors/DebugUtilities.h"

#include "errors/LastErrorPreserver.h"
#include "platform/kernel/Heap.h"
#include "platform/text/SystemMessages.h"
#include "text/CPStringUtils.h"
#include "text/format/SafeFormatWorker.h"

namespace DebugUtilities {
namespace {

// FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
// FORMAT_MESSAGE_MAX_WIDTH_MASK: the system text on one line.
constexpr win::DWORD kSystemMessageFlags = 0x11FF;
constexpr win::DWORD kUserDefaultLanguage = 0x400;

template <class... Args>
void appendFormatted(std::string& result, const char* format, const Args&... args) {
    InternalKelvoCP::FormatStringBuffer<1024> buffer;
    InternalKelvoCP::SafeFormatWorker(buffer, format, args...);
    result.append(buffer.getText());
}

// The system's message buffer, released on the process heap however the
// description ends.
class SystemMessageBuffer {
public:
    SystemMessageBuffer() = default;
    SystemMessageBuffer(const SystemMessageBuffer&) = delete;
    SystemMessageBuffer& operator=(const SystemMessageBuffer&) = delete;
    ~SystemMessageBuffer() {
        if (text_ != nullptr) {
            win::HeapFree(win::GetProcessHeap(), 0, text_);
        }
    }
    win::LPWSTR* address() noexcept { return &text_; }
    const win::WCHAR* text() const noexcept { return text_; }

private:
    win::LPWSTR text_ = nullptr;
};

} // namespace

std::string formatLastErrorDisplayString(win::DWORD code, bool withLabel) {
    const LastErrorPreserver keep;
    SystemMessageBuffer message;
    win::FormatMessageW(kSystemMessageFlags, nullptr, code, kUserDefaultLanguage,
                        reinterpret_cast<win::LPWSTR>(message.address()), 0, nullptr);
    const std::string label = withLabel ? "GetLastError()" : "";
    const std::string text = message.text() != nullptr
                                 ? CPStringUtils::narrowToStdString(message.text())
                                 : std::string("Unknown value");
    std::string result;
    if (code == 0) {
        appendFormatted(result, "%s%s%s", label, withLabel ? ": " : "", text);
    } else {
        appendFormatted(result, "%s%s%s (%lu/0x%lx)", label, withLabel ? " = " : "", text, code,
                        code);
    }
    return result;
}

} // namespace DebugUtilities
