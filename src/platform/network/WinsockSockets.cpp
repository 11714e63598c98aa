/*
 * Opens and closes Linux sockets behind handles and reads the host's name. socket opens a
 * descriptor, wraps it in a SocketObject and adds that to the process's handle table, whose handle
 * is the SOCKET the caller gets. closesocket takes the object out of the table again, and the
 * descriptor is closed by the object's destructor. Linux error numbers from opening are translated
 * to Winsock's codes on the way out.
 */
#include "platform/network/WinsockSockets.h"

#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/network/LinuxSockets.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace win {
namespace {

// A Linux socket descriptor; closed with the object, when its last user lets go.
class SocketObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Socket;
    explicit SocketObject(int fd) noexcept : HandleObject(kKind), fd_(fd) {}
    ~SocketObject() override {
        // A destructor has no caller to report to, so the error of the close is dropped.
        int ignored = 0;
        LinuxSockets::close(fd_, ignored);
    }

private:
    int fd_;
};

// Winsock's codes are its own, not the system error codes of Windows.
DWORD winsockErrorOf(int errorNumber) noexcept {
    switch (errorNumber) {
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case ESOCKTNOSUPPORT:
        return WSAESOCKTNOSUPPORT;
    case EPROTONOSUPPORT:
        return WSAEPROTONOSUPPORT;
    case EPROTOTYPE:
        return WSAEPROTOTYPE;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    // Any other error number still has to become a Winsock code, so it is reported as a lack of
    // buffers.
    default:
        return WSAENOBUFS;
    }
}

SOCKET failWith(DWORD error) noexcept {
    SetLastError(error);
    return INVALID_SOCKET;
}

} // namespace

SOCKET socket(int family, int type, int protocol) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::socket)) {
        return INVALID_SOCKET;
    }
    if (family != AF_INET && family != AF_INET6) {
        return failWith(WSAEAFNOSUPPORT);
    }
    const auto linuxFamily =
        family == AF_INET6 ? SystemResolver::Family::IPv6 : SystemResolver::Family::IPv4;
    int errorNumber = 0;
    const int fd = LinuxSockets::open(linuxFamily, type, protocol, errorNumber);
    if (fd < 0) {
        return failWith(winsockErrorOf(errorNumber));
    }
    std::shared_ptr<SocketObject> object;
    try {
        object = std::make_shared<SocketObject>(fd);
    } catch (...) {
        // No object owns the descriptor yet when make_shared throws, so it must be closed by hand
        // or it would leak.
        LinuxSockets::close(fd, errorNumber);
        return failWith(WSAENOBUFS);
    }
    const std::uintptr_t handle = HandleTable::process().add(std::move(object));
    // The table answers 0 when it gives no handle; callers test for INVALID_SOCKET, so 0 is
    // translated.
    return handle != 0 ? handle : failWith(WSAENOBUFS);
}

int closesocket(SOCKET socket) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::closesocket)) {
        return SOCKET_ERROR;
    }
    if (HandleTable::process().remove<SocketObject>(reinterpret_cast<const void*>(socket)) ==
        nullptr) {
        SetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    return 0;
}

int gethostname(char* name, int namelen) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::gethostname)) {
        return SOCKET_ERROR;
    }
    char host[256] = {};
    // One byte less than the array is offered, so the zeroed last byte ends the name even if it
    // was cut off. A failed call is treated as an empty name, which needs 1 byte.
    if (::gethostname(host, sizeof host - 1) != 0) {
        host[0] = '\0';
    }
    const std::size_t needed = std::strlen(host) + 1;
    // The sign is tested before the cast, which would turn -1 into a huge size.
    if (name == nullptr || namelen < 0 || static_cast<std::size_t>(namelen) < needed) {
        SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::memcpy(name, host, needed);
    return 0;
}

} // namespace win
