/*
 * Sends ICMP echo requests over Linux echo sockets that sit behind handles. The create functions
 * open a socket for one family and put its object in the process's handle table; the send
 * functions look it up through sendEcho, which checks the arguments, waits for the answer and lets
 * the reply data land directly in the caller's buffer. The send function then writes the fixed
 * reply record in front of that data. Failures are reported through the last error.
 */
#include "platform/network/IcmpEcho.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/network/LinuxSockets.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace win {
namespace {

using SystemResolver::Family;

constexpr std::size_t kIcmpErrorRoom = 8; // the room Windows keeps for an ICMP error message

// One echo socket of one family. Sends on one handle run one at a time, so
// the options each send sets stay its own.
class IcmpObject final : public HandleObject {
public:
    // The kind this class registers under, passed on to HandleObject by the constructor.
    static constexpr HandleKind kKind = HandleKind::IcmpFile;
    IcmpObject(int fd, Family family) noexcept : HandleObject(kKind), fd_(fd), family_(family) {}
    // The object owns the socket, so it is closed when the last shared reference goes. A close
    // error has nowhere to be reported.
    ~IcmpObject() override {
        int ignored = 0;
        LinuxSockets::close(fd_, ignored);
    }

    Family family() const noexcept { return family_; }

    LinuxSockets::EchoStatus echo(const LinuxSockets::EchoRequest& request,
                                  LinuxSockets::EchoReply& reply, std::uint8_t* data,
                                  std::size_t room, int& errorNumber) {
        // Held for the whole exchange, not just the send, so a second thread using the same handle
        // waits until the first has its reply or its timeout.
        const std::lock_guard<std::mutex> lock(sending_);
        return LinuxSockets::echo(fd_, request, reply, data, room, errorNumber);
    }

private:
    int fd_;
    Family family_;
    std::mutex sending_;
};

// Shared by both create functions, each of which passes its own fault point so that a failure can
// be injected for one family alone.
HANDLE createEcho(machine::FaultPoint point, Family family) noexcept {
    if (machine::failsByInjection(point)) {
        return INVALID_HANDLE_VALUE;
    }
    int errorNumber = 0;
    const int fd = LinuxSockets::openEcho(family, errorNumber);
    if (fd < 0) {
        SetLastError(translateErrno(errorNumber));
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<IcmpObject> object;
    try {
        object = std::make_shared<IcmpObject>(fd, family);
    } catch (...) {
        // No object exists yet to own the socket, so it has to be closed by hand. Once make_shared
        // has succeeded the destructor does this, which is why the failure path below has no
        // close.
        LinuxSockets::close(fd, errorNumber);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE handle = HandleTable::process().addAs<HANDLE>(std::move(object));
    // The table reports failure as null, but callers of these functions test for
    // INVALID_HANDLE_VALUE.
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// Zero is the number of replies, which is how both send functions signal failure; the reason is in
// the last error.
DWORD failWith(DWORD error) noexcept {
    SetLastError(error);
    return 0;
}

// Unreachable destinations get the IP status codes that callers of the ICMP functions look for;
// other errors take the general errno translation.
DWORD errorOfSend(int errorNumber) noexcept {
    switch (errorNumber) {
    case ENETUNREACH:
        return IP_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH:
        return IP_DEST_HOST_UNREACHABLE;
    default:
        return translateErrno(errorNumber);
    }
}

// What the two send functions have in common, so that sendEcho can serve both. replyRecordSize is
// the size of the family's fixed reply record and thus also the offset at which the reply data
// begins.
struct SendArguments {
    HANDLE handle;
    Family family;
    HANDLE event;
    PIO_APC_ROUTINE apcRoutine;
    const void* requestData;
    std::uint16_t requestSize;
    const IP_OPTION_INFORMATION* options;
    void* replyBuffer;
    DWORD replySize;
    std::size_t replyRecordSize;
};

// Checks the arguments and sends; on success reply and the data behind the
// reply record are filled. 0 or the error to fail with.
DWORD sendEcho(const SendArguments& given, LinuxSockets::EchoRequest& request,
               LinuxSockets::EchoReply& reply) {
    const auto object = HandleTable::process().find<IcmpObject>(given.handle);
    if (object == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    // A handle opened for the other family is refused here. Null request data is allowed only
    // together with a size of zero.
    if (object->family() != given.family || given.replyBuffer == nullptr ||
        (given.requestData == nullptr && given.requestSize != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    // Sends are synchronous only, so a request for completion by event or APC is turned down
    // before anything is sent.
    if (given.event != nullptr || given.apcRoutine != nullptr) {
        return ERROR_NOT_SUPPORTED;
    }
    // With 32 bytes of request data the buffer needs the record plus 40 bytes. Passing this check
    // also guarantees that the subtraction for the data room below cannot wrap.
    if (given.replySize < given.replyRecordSize + given.requestSize + kIcmpErrorRoom) {
        return IP_BUF_TOO_SMALL;
    }
    request.data = static_cast<const std::uint8_t*>(given.requestData);
    request.size = given.requestSize;
    // Only the TTL is taken from the options. -1 marks their absence, a value that the one-byte
    // Ttl cannot hold.
    request.ttl = given.options != nullptr ? given.options->Ttl : -1;
    // The data is received straight into its final place behind the record, so the record must be
    // written later without touching it.
    auto* data = static_cast<std::uint8_t*>(given.replyBuffer) + given.replyRecordSize;
    int errorNumber = 0;
    switch (
        object->echo(request, reply, data, given.replySize - given.replyRecordSize, errorNumber)) {
    case LinuxSockets::EchoStatus::Replied:
        return 0;
    case LinuxSockets::EchoStatus::TimedOut:
        return IP_REQ_TIMED_OUT;
    default:
        return errorOfSend(errorNumber);
    }
}

// A null address, which the caller may pass as source, yields one with only the family set. The
// port is not carried over.
SystemResolver::Address addressOf(const SOCKADDR_IN6* given) noexcept {
    SystemResolver::Address address;
    address.family = Family::IPv6;
    if (given != nullptr) {
        address.flowInfo = given->sin6_flowinfo;
        address.scopeId = given->sin6_scope_id;
        std::memcpy(address.bytes.data(), given->sin6_addr.Byte, 16);
    }
    return address;
}

} // namespace

HANDLE IcmpCreateFile() noexcept {
    return createEcho(machine::FaultPoint::IcmpCreateFile, Family::IPv4);
}

HANDLE Icmp6CreateFile() noexcept {
    return createEcho(machine::FaultPoint::Icmp6CreateFile, Family::IPv6);
}

BOOL IcmpCloseHandle(HANDLE handle) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::IcmpCloseHandle)) {
        return FALSE;
    }
    // Removing takes the handle out of the table, so closing it a second time ends here with
    // ERROR_INVALID_HANDLE.
    if (HandleTable::process().remove<IcmpObject>(handle) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD IcmpSendEcho2(HANDLE handle, HANDLE event, PIO_APC_ROUTINE apcRoutine, void*,
                    IPAddr destination, void* requestData, std::uint16_t requestSize,
                    IP_OPTION_INFORMATION* options, void* replyBuffer, DWORD replySize,
                    DWORD timeout) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::IcmpSendEcho2)) {
        return 0;
    }
    try {
        LinuxSockets::EchoRequest request;
        request.destination.family = Family::IPv4;
        // Copied as raw bytes without swapping, since an IPAddr already holds the address in
        // network order.
        std::memcpy(request.destination.bytes.data(), &destination, 4);
        request.timeoutMs = timeout;
        LinuxSockets::EchoReply reply;
        const SendArguments given{
            handle,      Family::IPv4, event,       apcRoutine, requestData,
            requestSize, options,      replyBuffer, replySize,  sizeof(ICMP_ECHO_REPLY)};
        if (const DWORD error = sendEcho(given, request, reply); error != 0) {
            return failWith(error);
        }
        // Assembled in a local and copied over at the end, so the caller's buffer needs no
        // particular alignment for the field writes.
        ICMP_ECHO_REPLY record{};
        std::memcpy(&record.Address, reply.from.bytes.data(), 4);
        record.Status = IP_SUCCESS;
        record.RoundTripTime = reply.roundTripMs;
        const std::size_t room = replySize - sizeof record;
        // Limited to the room behind the record, so DataSize does not count bytes that lie past
        // the caller's buffer.
        record.DataSize = static_cast<std::uint16_t>(std::min(reply.size, room));
        // Points into the caller's own buffer, so it is valid only while that buffer exists and
        // stays in place.
        record.Data = static_cast<BYTE*>(replyBuffer) + sizeof record;
        record.Options.Ttl = static_cast<BYTE>(reply.ttl);
        std::memcpy(replyBuffer, &record, sizeof record);
        return 1;
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

DWORD Icmp6SendEcho2(HANDLE handle, HANDLE event, PIO_APC_ROUTINE apcRoutine, void*,
                     SOCKADDR_IN6* source, SOCKADDR_IN6* destination, void* requestData,
                     std::uint16_t requestSize, IP_OPTION_INFORMATION* options, void* replyBuffer,
                     DWORD replySize, DWORD timeout) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::Icmp6SendEcho2)) {
        return 0;
    }
    // Checked before the handle is looked up: a null destination gives ERROR_INVALID_PARAMETER
    // even when the handle is bad as well.
    if (destination == nullptr || destination->sin6_family != AF_INET6) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    try {
        LinuxSockets::EchoRequest request;
        request.source = addressOf(source);
        request.destination = addressOf(destination);
        request.timeoutMs = timeout;
        LinuxSockets::EchoReply reply;
        const SendArguments given{
            handle,      Family::IPv6, event,       apcRoutine, requestData,
            requestSize, options,      replyBuffer, replySize,  sizeof(ICMPV6_ECHO_REPLY)};
        if (const DWORD error = sendEcho(given, request, reply); error != 0) {
            return failWith(error);
        }
        // Unlike the IPv4 record, no data pointer or size is set here; callers find the echoed
        // data directly behind the record.
        ICMPV6_ECHO_REPLY record{};
        record.Address.sin6_flowinfo = reply.from.flowInfo;
        std::memcpy(record.Address.sin6_addr, reply.from.bytes.data(), 16);
        record.Address.sin6_scope_id = reply.from.scopeId;
        record.Status = IP_SUCCESS;
        record.RoundTripTime = reply.roundTripMs;
        std::memcpy(replyBuffer, &record, sizeof record);
        return 1;
    } catch (...) {
        // As in the IPv4 function, an exception must not leave a noexcept function, so it becomes
        // a failed send.
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
