/*
 * Serves memory as a file: each open handle carries its own position, while the bytes, m_capacity
 * and m_end are shared by all handles of the object. A handle must first be listed through
 * OpenCabFile or AddInstance, since reads, writes and seeks look up its instance and raise when
 * there is none. Reads stop at m_end, whereas writes are checked against m_capacity, which only
 * growable mode can raise. Refused operations leave the position as it was.
 */
#include "compression/CabBufferAsFile.h"

#include "compression/CabBufferHandleCounter.h"
#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/LocallyUniqueId.h"
#include "platform/text/CodePage.h"
#include "text/format/InternalKelvoCP.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The highest value a signed 32-bit position can hold, 2^31 - 1; seeks return positions as
// win::LONG, with -1 kept for failure.
constexpr std::uint64_t kMostPosition = 0x7FFFFFFF;

// Turns the integer handle into the pointer that the %p in the messages expects.
const void* shown(CabAbstractFile::Handle handle) noexcept {
    return reinterpret_cast<const void*>(handle);
}

} // namespace

CabBufferAsFile::CabBufferAsFile(const CXString& name, unsigned char* data, win::DWORD size,
                                 CXString* errorTextTarget)
    : CabAbstractFile(name, errorTextTarget), m_growable(false), m_fixedData(data),
      m_writableFixedData(data), m_capacity(size), m_end(size) {}

CabBufferAsFile::CabBufferAsFile(const CXString& name, const unsigned char* data, win::DWORD size,
                                 CXString* errorTextTarget)
    : CabAbstractFile(name, errorTextTarget), m_growable(false), m_fixedData(data),
      m_capacity(size), m_end(size) {}

// The size is taken once here and later changed only by WriteCabFile, so target must outlive this
// file and not be resized elsewhere while it is in use. A null target gives size 0 and makes every
// open fail.
CabBufferAsFile::CabBufferAsFile(const CXString& name, ByteBuffer* target,
                                 CXString* errorTextTarget)
    : CabAbstractFile(name, errorTextTarget), m_growable(true), m_target(target),
      m_capacity(target != nullptr ? target->getDword() : 0), m_end(m_capacity) {}

CabBufferAsFile::CabBufferAsFile(OwnBufferTag, const CXString& name, CXString* errorTextTarget)
    : CabAbstractFile(name, errorTextTarget), m_growable(true), m_target(&m_ownBuffer) {}

// The common cleanup has to run here, while DoCloseCabFile still resolves to this class.
CabBufferAsFile::~CabBufferAsFile() {
    DoCommonDestroy();
}

// Looked up on each use rather than stored, because growing the ByteBuffer can move its bytes.
const unsigned char* CabBufferAsFile::DataStart() const noexcept {
    return m_growable ? (m_target != nullptr ? m_target->data() : nullptr) : m_fixedData;
}

CabOpenBufferAsFileInstance& CabBufferAsFile::GetOpenBufferAsFileInstance(Handle handle) const {
    // A dynamic_cast of null is null, so the one test below covers both an unlisted handle and an
    // instance of another kind.
    auto* instance = dynamic_cast<CabOpenBufferAsFileInstance*>(FindInstance(handle));
    if (instance == nullptr) {
        kelvoThrow<CPExceptionFileOperationCompression>(
            KELVO_THROW_SITE_IN("CPExceptionFileOperationCompression",
                                "CabBufferAsFile::GetOpenBufferAsFileInstance", KC_COMPRESS),
            "The specified file handle (0x%p) is not associated with this file object ('%s').",
            shown(handle), GetName());
    }
    return *instance;
}

win::UINT CabBufferAsFile::ReadCabFile(Handle handle, void* buffer, win::UINT count, int*) {
    CabOpenBufferAsFileInstance& instance = GetOpenBufferAsFileInstance(handle);
    const auto position = static_cast<win::DWORD>(instance.GetPosition());
    // Besides reporting end of file as 0 bytes, this keeps the unsigned subtraction below from
    // wrapping when a seek has gone past the end.
    if (position >= m_end) {
        return 0;
    }
    // With m_end 10, position 8 and count 5, 2 bytes are copied and the position becomes 10; the
    // next read returns 0.
    const win::UINT copied = std::min<win::DWORD>(m_end - position, count);
    std::memcpy(buffer, DataStart() + position, copied);
    instance.SetPosition(static_cast<win::LONG>(position + copied));
    return copied;
}

win::UINT CabBufferAsFile::WriteCabFile(Handle handle, const void* buffer, win::UINT count, int*) {
    CabOpenBufferAsFileInstance& instance = GetOpenBufferAsFileInstance(handle);
    // Added in 64 bits, so a large count cannot wrap round and pass the limit check.
    const auto position = static_cast<std::uint64_t>(instance.GetPosition());
    const std::uint64_t newEnd = position + count;
    if (newEnd > kMostPosition || (!m_growable && m_writableFixedData == nullptr)) {
        return 0xFFFFFFFFu;
    }
    if (newEnd > m_capacity) {
        if (!m_growable || m_target == nullptr) {
            return 0xFFFFFFFFu;
        }
        m_capacity = static_cast<win::DWORD>(newEnd);
        // New bytes are zero, which also fills any gap left by a seek past the end: with capacity
        // 10, 4 bytes written at position 20 make the size 24 and leave bytes 10 to 19 zero.
        m_target->resize(m_capacity, 0);
    }
    // Taken only after the resize, which may have moved the data.
    unsigned char* start = m_growable ? m_target->data() : m_writableFixedData;
    // An empty write may come with null pointers, which memcpy does not allow even for a length of
    // 0.
    if (count > 0) {
        std::memcpy(start + position, buffer, count);
    }
    instance.SetPosition(static_cast<win::LONG>(newEnd));
    m_end = static_cast<win::DWORD>(newEnd);
    if (m_growable && m_target->size() > m_capacity) {
        m_target->resize(m_capacity);
    }
    return count;
}

win::LONG CabBufferAsFile::SeekCabFile(Handle handle, win::LONG distance, int origin, int* error) {
    CabOpenBufferAsFileInstance& instance = GetOpenBufferAsFileInstance(handle);
    // Stays -1 for an unknown origin, so that case fails in the same range check as a bad
    // position. The sums are 64-bit and cannot overflow.
    std::int64_t target = -1;
    switch (origin) {
    case 0:
        target = distance;
        break;
    case 1:
        target = std::int64_t{instance.GetPosition()} + distance;
        break;
    case 2:
        // Counts from the capacity, not from m_end: capacity 10 and distance -4 give position 6.
        target = std::int64_t{m_capacity} + distance;
        break;
    default:
        break;
    }
    if (target < 0 || target > static_cast<std::int64_t>(kMostPosition)) {
        if (error != nullptr) {
            *error = 9;
        }
        AppendErrorText(InternalKelvoCP::formatToCXString(
            "CabBufferAsFile::SeekCabFile(0x%p, %ld, 0x%x): illegal seek position results! ",
            shown(handle), distance, origin));
        return -1;
    }
    // Positions past the end are accepted; a read there returns 0, and a write there grows the
    // buffer or, in fixed mode, is refused.
    instance.SetPosition(static_cast<win::LONG>(target));
    return static_cast<win::LONG>(target);
}

// There is nothing on disk to remove, so deletion just reports success and leaves the buffer
// alone.
int CabBufferAsFile::DeleteCabFile(int*) {
    return 0;
}

KlvUniquePtr<CabAbstractFile> CabBufferAsFile::GetTempCabFile(char* buffer, int size) {
    win::LUID luid{};
    win::AllocateLocallyUniqueId(&luid);
    // A LowPart of 0x1a and a HighPart of 0 give cbaf0x1a0x0.
    const CXString name = InternalKelvoCP::formatToCXString(
        "cbaf0x%x0x%x", static_cast<unsigned>(luid.LowPart), static_cast<unsigned>(luid.HighPart));
    const int written = size <= 0 || buffer == nullptr
                            ? 0
                            : win::WideCharToMultiByte(win::CP_ACP, 0, name, name.GetLength() + 1,
                                                       buffer, size, nullptr, nullptr);
    if (written <= 0) {
        // Read before any formatting, since later calls could overwrite the thread's last error.
        const win::DWORD lastError = win::GetLastError();
        AppendErrorText(InternalKelvoCP::formatToCXString(
            "CabBufferAsFile::GetTempCabFile(): Failed to copy the temporary file name ('%s', "
            "size=%ld) into the buffer (size=%ld)! %s ",
            name, static_cast<win::LONG>(name.GetLength()), static_cast<win::LONG>(size),
            DebugUtilities::formatLastErrorDisplayString(lastError, true)));
        return nullptr;
    }
    buffer[written - 1] = '\0';
    // The new file writes its messages to this file's effective text. When that is this object's
    // own text, the temporary file must not outlive this object.
    return KlvUniquePtr<CabAbstractFile>(
        new CabBufferAsFile(OwnBufferTag{}, name, &GetEffectiveErrorText()));
}

CabAbstractFile::Handle CabBufferAsFile::GetOpenInfo(win::USHORT* date, win::USHORT* time,
                                                     win::USHORT* attributes, int* error) {
    *date = 0;
    *time = 0;
    *attributes = 0;
    // Going through OpenCabFile, not DoOpenCabFile, lists the instance, so the returned handle
    // works in later reads and seeks.
    return OpenCabFile(0, 0, error);
}

KlvUniquePtr<CabAbstractOpenFileInstance> CabBufferAsFile::DoOpenCabFile(int, int, int* error) {
    if (m_target == nullptr && m_fixedData == nullptr) {
        if (error != nullptr) {
            *error = 2;
        }
        AppendErrorText(CXString(
            "CabBufferAsFile::DoOpenCabFile(): There's no buffer specified to serve as the "
            "pseudo-file (all possible buffer pointers are NULL)! "));
        // An instance with handle -1 stands for the failure; OpenCabFile sees the -1 and does not
        // list it.
        return KlvUniquePtr<CabAbstractOpenFileInstance>(new CabOpenBufferAsFileInstance(-1));
    }
    return KlvUniquePtr<CabAbstractOpenFileInstance>(
        new CabOpenBufferAsFileInstance(CabBufferHandleCounter::Next()));
}

// A buffer handle holds no system resource, so closing only reports success; the instance and its
// position last until it is removed from the list.
int CabBufferAsFile::DoCloseCabFile(Handle, int*) {
    return 0;
}
