// Printer: the queue's printer data, read with size retries and written only
// when it changes.
#include "printing/Printer.h"

#include "errors/ExceptionClasses.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ThreadCreation.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "values/ByteBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads, writes and deletes values of a queue's printer data through the spooler. The overloads
// differ in where the handle comes from: the object's own handle_, a handle passed in, or a
// temporary Printer opened by queue name. They all end in the static functions that work on a
// plain handle, and the forms without a key name put in GetPrinterDriverDataKeyName(). A read asks
// for the size first and then fetches with retries, because the value can change in between. A
// write first compares with what is stored and leaves an identical value alone.
constexpr win::DWORD kNoType = 0xFFFFFFFF;
// Counts the fetches after the first one, so a value is fetched at most 1 + 5 = 6 times.
constexpr int kRetries = 5;

bool meansMoreData(win::DWORD status) noexcept {
    return status == win::ERROR_MORE_DATA || status == win::ERROR_INSUFFICIENT_BUFFER;
}

// The bytes read as UTF-16 text up to the first zero unit; the two zero bytes
// appended end a text stored without one (and an odd last byte).
CXString textOf(ByteBuffer& bytes) {
    bytes.push_back(0);
    bytes.push_back(0);
    std::size_t units = 0;
    // The bound keeps both bytes of a unit inside the buffer. 41 00 42 00 becomes six bytes and
    // stops at the zero unit, giving "AB"; the odd 41 00 42 becomes five, its last byte is paired
    // with an appended zero, and the bound stops it, also at "AB".
    while (units * 2 + 1 < bytes.size() && (bytes[units * 2] != 0 || bytes[units * 2 + 1] != 0)) {
        ++units;
    }
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), bytes.data(), units * 2);
    return CXString(text.c_str());
}

// Runs work on a temporary handle of the queue; false when it cannot be opened.
template <class Work>
bool onTemporaryHandle(const win::WCHAR* queueName, bool allAccess, Work&& work) {
    // The handle belongs to temporary and is closed when this block is left, so work must not keep
    // it for later use.
    try {
        Printer temporary;
        const win::HANDLE printer = allAccess ? temporary.CreateAllAccessHandle(queueName)
                                              : temporary.CreateHandle(queueName);
        return work(printer);
    } catch (const CPExceptionPrinterFailure&) {
        return false;
    }
}

bool succeeded(win::DWORD status) noexcept {
    // The registry-style spooler calls return their status, so it is copied to the last-error
    // value for callers that get just a bool. Success sets it to 0.
    win::SetLastError(status);
    return status == 0;
}

} // namespace

// Fetches into data at its present size and grows it while the spooler says it is too small. The
// caller gets the last status, and data and type are filled in through the references.
win::DWORD Printer::CallGetPrinterDataExWithRetries(win::HANDLE printer, const win::WCHAR* keyName,
                                                    const win::WCHAR* valueName, ByteBuffer& data,
                                                    win::DWORD& type) {
    win::DWORD reported = 0;
    auto fetch = [&] {
        // data is captured by reference, so each call passes the size it has by then. An empty
        // buffer goes in as null with size 0, which makes the call a size query.
        const win::DWORD status = win::GetPrinterDataExW(
            printer, keyName, valueName, &type, data.empty() ? nullptr : data.data(),
            static_cast<win::DWORD>(data.size()), &reported);
        win::SetLastError(status);
        return status;
    };
    win::DWORD status = fetch();
    for (int retry = 1; retry <= kRetries && meansMoreData(status); ++retry) {
        if (retry == kRetries) {
            win::Sleep(0); // the writer that keeps growing it may need the processor
        }
        // The buffer grows to the reported size but does not shrink between tries: with 10 bytes
        // held and 24 reported it becomes 24, with 10 held and 8 reported it stays 10.
        data.resize(std::max<std::size_t>(data.size(), reported), 0);
        status = fetch();
    }
    // Cuts the buffer to the bytes the last call reported, as the value may have become shorter
    // than the space made for it. Callers take data.size() as the value's length.
    data.resize(reported, 0);
    return status;
}

// Clears the outputs, asks for the size with no buffer, then fetches. The other read overloads
// come down to this one.
bool Printer::GetPrinterDataExW(win::HANDLE printer, const win::WCHAR* keyName,
                                const win::WCHAR* valueName, ByteBuffer& data, win::DWORD& type) {
    data.clear();
    type = kNoType;
    win::DWORD needed = 0;
    const win::DWORD sized =
        win::GetPrinterDataExW(printer, keyName, valueName, &type, nullptr, 0, &needed);
    win::SetLastError(sized);
    // A size query that returns 0 ends here too, so a value without data gives false while the
    // last-error value is 0.
    if (!meansMoreData(sized) || needed == 0) {
        return false;
    }
    data.resize(needed, 0);
    const win::DWORD status =
        CallGetPrinterDataExWithRetries(printer, keyName, valueName, data, type);
    win::SetLastError(status);
    return status == 0;
}

bool Printer::GetPrinterDataExW(const win::WCHAR* keyName, const win::WCHAR* valueName,
                                ByteBuffer& data, win::DWORD& type) const {
    return GetPrinterDataExW(handle_, keyName, valueName, data, type);
}

// The default access is enough for reading. When the queue cannot be opened, data and type keep
// what they held before, since the clearing is done by the handle overload.
bool Printer::GetPrinterDataExW(const win::WCHAR* queueName, const win::WCHAR* keyName,
                                const win::WCHAR* valueName, ByteBuffer& data, win::DWORD& type) {
    return onTemporaryHandle(queueName, false, [&](win::HANDLE printer) {
        return GetPrinterDataExW(printer, keyName, valueName, data, type);
    });
}

bool Printer::GetPrinterDataW(const win::WCHAR* valueName, ByteBuffer& data,
                              win::DWORD& type) const {
    return GetPrinterDataExW(handle_, GetPrinterDriverDataKeyName(), valueName, data, type);
}

bool Printer::GetPrinterDataW(win::HANDLE printer, const win::WCHAR* valueName, ByteBuffer& data,
                              win::DWORD& type) {
    return GetPrinterDataExW(printer, GetPrinterDriverDataKeyName(), valueName, data, type);
}

bool Printer::GetPrinterDataW(const win::WCHAR* queueName, const win::WCHAR* valueName,
                              ByteBuffer& data, win::DWORD& type) {
    return GetPrinterDataExW(queueName, GetPrinterDriverDataKeyName(), valueName, data, type);
}

// A failed read and an empty text both give an empty string. The stored type is not looked at: the
// bytes are taken as UTF-16 whatever it says.
CXString Printer::GetPrinterDataString(const win::WCHAR* keyName,
                                       const win::WCHAR* valueName) const {
    ByteBuffer bytes;
    win::DWORD type = kNoType;
    if (!GetPrinterDataExW(handle_, keyName, valueName, bytes, type)) {
        return CXString();
    }
    return textOf(bytes);
}

bool Printer::GetPrinterDataDword(const win::WCHAR* keyName, const win::WCHAR* valueName,
                                  win::DWORD& out) const {
    ByteBuffer bytes;
    win::DWORD type = kNoType;
    // The length must be exactly four bytes; otherwise out is left untouched.
    if (!GetPrinterDataExW(handle_, keyName, valueName, bytes, type) || bytes.size() != 4) {
        return false;
    }
    // The lowest byte comes first: 10 27 00 00 gives 0x10 + 0x27 * 256 = 10000.
    out = static_cast<win::DWORD>(bytes[0]) | static_cast<win::DWORD>(bytes[1]) << 8 |
          static_cast<win::DWORD>(bytes[2]) << 16 | static_cast<win::DWORD>(bytes[3]) << 24;
    return true;
}

// Returns 0 without writing when the stored type, size and bytes all match. A failed query or a
// difference falls through to the write, and so do arguments that cannot be compared, so that the
// spooler's own status reaches the caller.
win::DWORD Printer::SetPrinterDataExWrapper(win::HANDLE printer, const win::WCHAR* keyName,
                                            const win::WCHAR* valueName, win::DWORD type,
                                            const win::BYTE* data, win::DWORD size) {
    if (IsValidHandle(printer) && keyName != nullptr && valueName != nullptr && data != nullptr &&
        size != 0) {
        win::DWORD storedType = kNoType;
        win::DWORD storedSize = 0;
        const win::DWORD sized = win::GetPrinterDataExW(printer, keyName, valueName, &storedType,
                                                        nullptr, 0, &storedSize);
        // Size and type are compared before the bytes are read, so storing 8 bytes over 6 goes
        // straight to the write.
        if (meansMoreData(sized) && storedSize == size && storedType == type) {
            ByteBuffer stored(storedSize, 0);
            win::DWORD readSize = 0;
            // The value may change after the size query, so the second read must succeed and
            // report the same size before its bytes are compared.
            if (win::GetPrinterDataExW(printer, keyName, valueName, &storedType, stored.data(),
                                       storedSize, &readSize) == 0 &&
                readSize == size && std::memcmp(stored.data(), data, size) == 0) {
                return 0;
            }
        }
    }
    return win::SetPrinterDataExW(printer, keyName, valueName, type, const_cast<win::BYTE*>(data),
                                  size);
}

bool Printer::SetPrinterDataExW(win::HANDLE printer, const win::WCHAR* keyName,
                                const win::WCHAR* valueName, win::DWORD type, void* data,
                                win::DWORD size) {
    return succeeded(SetPrinterDataExWrapper(printer, keyName, valueName, type,
                                             static_cast<const win::BYTE*>(data), size));
}

bool Printer::SetPrinterDataExW(const win::WCHAR* keyName, const win::WCHAR* valueName,
                                win::DWORD type, void* data, win::DWORD size) const {
    return SetPrinterDataExW(handle_, keyName, valueName, type, data, size);
}

bool Printer::SetPrinterDataExW(const win::WCHAR* queueName, const win::WCHAR* keyName,
                                const win::WCHAR* valueName, win::DWORD type, void* data,
                                win::DWORD size) {
    // Writing needs more than default access, so the temporary handle is opened with all access; a
    // queue that refuses it gives false.
    return onTemporaryHandle(queueName, true, [&](win::HANDLE printer) {
        return SetPrinterDataExW(printer, keyName, valueName, type, data, size);
    });
}

bool Printer::SetPrinterDataW(win::HANDLE printer, const win::WCHAR* valueName, win::DWORD type,
                              void* data, win::DWORD size) {
    return SetPrinterDataExW(printer, GetPrinterDriverDataKeyName(), valueName, type, data, size);
}

bool Printer::SetPrinterDataW(const win::WCHAR* valueName, win::DWORD type, void* data,
                              win::DWORD size) const {
    return SetPrinterDataExW(handle_, GetPrinterDriverDataKeyName(), valueName, type, data, size);
}

bool Printer::SetPrinterDataW(const win::WCHAR* queueName, const win::WCHAR* valueName,
                              win::DWORD type, void* data, win::DWORD size) {
    return SetPrinterDataExW(queueName, GetPrinterDriverDataKeyName(), valueName, type, data, size);
}

bool Printer::SetPrinterDataString(const win::WCHAR* valueName, CXString text) const {
    return SetPrinterDataString(handle_, valueName, std::move(text));
}

bool Printer::SetPrinterDataString(win::HANDLE printer, const win::WCHAR* valueName,
                                   CXString text) {
    // The terminating zero is counted, so "AB" is stored as 3 units or 6 bytes, and an empty text
    // as 2 bytes rather than none.
    const auto units = static_cast<win::DWORD>(text.GetLength()) + 1;
    return SetPrinterDataW(printer, valueName, win::REG_SZ,
                           const_cast<win::WCHAR*>(static_cast<const win::WCHAR*>(text)),
                           units * sizeof(win::WCHAR));
}

// Turns the returned status into a bool and, unlike the write path, does not copy it to the
// last-error value.
bool Printer::DeletePrinterDataExW(win::HANDLE printer, const win::WCHAR* keyName,
                                   const win::WCHAR* valueName) {
    return win::DeletePrinterDataExW(printer, keyName, valueName) == 0;
}

bool Printer::DeletePrinterDataW(win::HANDLE printer, const win::WCHAR* valueName) {
    return DeletePrinterDataExW(printer, GetPrinterDriverDataKeyName(), valueName);
}

bool Printer::DeletePrinterDataW(const win::WCHAR* valueName) const {
    return DeletePrinterDataExW(handle_, GetPrinterDriverDataKeyName(), valueName);
}

bool Printer::DeletePrinterDataW(const win::WCHAR* queueName, const win::WCHAR* valueName) {
    return onTemporaryHandle(queueName, true, [&](win::HANDLE printer) {
        return DeletePrinterDataExW(printer, GetPrinterDriverDataKeyName(), valueName);
    });
}
