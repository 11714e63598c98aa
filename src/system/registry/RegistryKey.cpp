/*
 * Wraps a registry key handle and reads, writes, renames, lists and deletes what lies under it. A
 * handle has one owner at a time: copying or assigning a RegistryKey moves the duty to close it,
 * and release does the closing. Wrapping HKEY_CURRENT_USER on a thread that acts as another user
 * swaps in that user's hive, held in hive_. The typed getters and setters go through GetValue and
 * SetValue, which turn unexpected system errors into CPExceptionRegistryRequest. The one-shot
 * statics open, use and close a key in one call and answer the default or false when they catch a
 * CPException.
 */
#include "system/registry/RegistryKey.h"

#include "errors/CPException.h"
#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "platform/WinError.h"
#include "platform/kernel/Module.h"
#include "platform/security/MachineAccounts.h"
#include "platform/security/ThreadIdentity.h"
#include "text/format/InternalKelvoCP.h"

#include <string>

namespace {

using win::DWORD;
using win::HKEY;
using win::LONG;

// Room for a name of 519 units and its NUL; a longer value name makes the enumeration call fail,
// which ends the walk at that index.
constexpr DWORD kEnumerationNameLength = 520;
// Registry key names have at most 255 characters, so this holds any of them with its NUL.
constexpr DWORD kFirstSubKeyNameLength = 260;
constexpr std::uint64_t kCatchFlags = 8;

const win::WCHAR* nameOf(const CXString& text) {
    return static_cast<const win::WCHAR*>(text);
}

// A thread carries an impersonation token exactly when it acts as another
// user than the process.
bool threadImpersonates() {
    try {
        // Users are compared, not tokens: a thread that impersonates the process's own user counts
        // as not impersonating, and HKEY_CURRENT_USER is right for it anyway.
        return win::ThreadIdentity::currentUserSidText() !=
               win::MachineAccounts::processUserSidText();
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the identity, so it goes on to the caller and
        // is not answered with false.
        throw;
    } catch (...) {
        return false; // no identity to tell: as without a token
    }
}

// The calling application's file name, lower-case: the executable's path
// after its last backslash.
CXString callingApplicationFilename() {
    std::u16string path(2048, u'\0');
    const DWORD length =
        win::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // The system answers 0 on failure and the full buffer size, 2048, when the path was cut; both
    // give an empty name here, never part of a path.
    path.resize(length < path.size() ? length : 0);
    const std::size_t slash = path.rfind(u'\\');
    // For C:\Apps\Tool.EXE the last backslash is at index 7, so the name starts at index 8 and
    // becomes tool.exe. Without a backslash the whole text is taken.
    CXString name(path.c_str() + (slash == std::u16string::npos ? 0 : slash + 1));
    name.MakeLower();
    return name;
}

// Runs work and answers its result; a CPException is reported under functionText and replaced by
// fallback. Exceptions of other types, such as std::bad_alloc, pass through to the caller.
template <class Work, class Result>
Result reportingCaughtExceptions(const char* functionText, Result fallback, Work&& work) {
    try {
        return work();
    } catch (const CPException& caught) {
        CPException::reportAndProcessCaughtException(
            caught, DebugContextReference(__FILE__, __LINE__, functionText, kCatchFlags),
            std::string());
        return fallback;
    }
}

// Collects the names enumerate(index, buffer, &length) answers for index 0,
// 1, ... into names; false (and no names) unless it stopped at
// ERROR_NO_MORE_ITEMS.
template <class Enumerate>
bool collectNames(std::u16string& buffer, std::vector<CXString>& names, Enumerate&& enumerate) {
    LONG answer = 0;
    for (DWORD index = 0;; ++index) {
        // The call reads the buffer's capacity from length and writes the name's length back, so
        // it must be set anew for each index. Left at 3 after a name of three characters, it would
        // leave room for just two and a NUL.
        DWORD length = static_cast<DWORD>(buffer.size());
        answer = enumerate(index, buffer.data(), &length);
        if (answer != 0) {
            break;
        }
        // The name is taken up to the NUL the call wrote, so the rest of a longer name from an
        // earlier index does no harm.
        names.emplace_back(buffer.c_str());
    }
    if (answer != static_cast<LONG>(win::ERROR_NO_MORE_ITEMS)) {
        names.clear();
        return false;
    }
    return true;
}

} // namespace

// With owned true the object closes the key in release. HKEY_CURRENT_USER is the one key that may
// be replaced, by the hive of the user the thread acts as at this moment; a later change of
// identity does not alter an existing object.
RegistryKey::RegistryKey(HKEY key, bool owned) : key_(key), owned_(owned), hive_(nullptr) {
    if (key_ == win::HKEY_CURRENT_USER) {
        applyImpersonationRule();
    }
}

// The source is not const because it gives up its ownership; two owners would close the same
// handle twice.
RegistryKey::RegistryKey(RegistryKey& other) : key_(nullptr), owned_(false), hive_(nullptr) {
    takeOver(other);
}

RegistryKey& RegistryKey::operator=(RegistryKey& other) {
    // Without this test, assigning an object to itself would close its handle and then keep using
    // it.
    if (&other != this) {
        release();
        takeOver(other);
    }
    return *this;
}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) {
    // A named rvalue reference is an lvalue, so this calls the overload above and not itself.
    return *this = other;
}

RegistryKey::~RegistryKey() {
    release();
}

// The source keeps key_ and can still reach the key, but only as a borrower: its handle becomes
// invalid as soon as the new owner closes it.
void RegistryKey::takeOver(RegistryKey& other) noexcept {
    key_ = other.key_;
    owned_ = other.owned_;
    hive_ = other.hive_;
    other.owned_ = false;
    other.hive_ = nullptr;
}

void RegistryKey::release() noexcept {
    // When the impersonation rule put the hive into key_, both fields hold the same handle; it is
    // left to the test below so that it is closed once.
    if (owned_ && key_ != nullptr && key_ != hive_) {
        win::RegCloseKey(key_);
    }
    if (hive_ != nullptr) {
        win::RegCloseKey(hive_);
    }
    // Cleared so that another release closes nothing.
    owned_ = false;
    hive_ = nullptr;
}

void RegistryKey::applyImpersonationRule() {
    if (!threadImpersonates()) {
        return;
    }
    HKEY hive = nullptr;
    // HKEY_CURRENT_USER is bound to the process's user, so under impersonation it would lead to
    // the wrong hive; this call opens the hive of the thread's user instead. If it fails, key_
    // stays HKEY_CURRENT_USER and hive_ stays null.
    if (win::RegOpenCurrentUser(win::MAXIMUM_ALLOWED, &hive) == 0) {
        hive_ = hive;
        key_ = hive;
    }
}

// --- Opening and creating ------------------------------------------------------

std::unique_ptr<RegistryKey> RegistryKey::CreateRegistryKey(const RegistryKey& parent,
                                                            const CXString& subKey, DWORD access,
                                                            CXString& errorText, bool isVolatile) {
    // Emptied first, so on success the caller finds no text left from an earlier failure.
    errorText.Empty();
    LONG result = 0;
    std::unique_ptr<RegistryKey> key =
        CreateRegistryKey(parent, subKey, access, result, isVolatile);
    if (key == nullptr) {
        errorText = InternalKelvoCP::formatToCXString(
            "RegCreateKeyEx(%s) failed! %s", subKey,
            DebugUtilities::formatLastErrorDisplayString(static_cast<DWORD>(result), true));
    }
    return key;
}

std::unique_ptr<RegistryKey> RegistryKey::CreateRegistryKey(const RegistryKey& parent,
                                                            const CXString& subKey, DWORD access,
                                                            LONG& result, bool isVolatile) {
    HKEY created = nullptr;
    // Opens the key when it exists already; the volatile option counts only for a key made by this
    // call. The disposition is not asked for, so the caller cannot tell the two cases apart.
    result =
        win::RegCreateKeyExW(parent.key_, nameOf(subKey), 0, nullptr,
                             isVolatile ? win::REG_OPTION_VOLATILE : win::REG_OPTION_NON_VOLATILE,
                             access, nullptr, &created, nullptr);
    if (result != 0) {
        return nullptr;
    }
    // The handle was opened here, so the object owns it and closes it.
    return std::make_unique<RegistryKey>(created, true);
}

// The throwing form: it goes through the overload with an error text, which in turn uses the one
// with a result code, and puts the application's name before that text.
RegistryKey RegistryKey::CreateRegistryKey(const RegistryKey& parent, const CXString& subKey,
                                           DWORD access, bool isVolatile) {
    CXString errorText;
    std::unique_ptr<RegistryKey> key =
        CreateRegistryKey(parent, subKey, access, errorText, isVolatile);
    if (key == nullptr) {
        kelvoThrow<CPExceptionRegistryRequest>(
            KELVO_THROW_SITE("CPExceptionRegistryRequest", "RegistryKey::CreateRegistryKey"),
            "Application=%s. %s", callingApplicationFilename(), errorText);
    }
    // Takes the handle over from *key, so that the unique_ptr's destruction at the end of this
    // method does not close the key being returned.
    RegistryKey made(*key);
    return made;
}

bool RegistryKey::OpenRegistryKey(RegistryKey& out, const RegistryKey& parent,
                                  const CXString& subKey, DWORD access) {
    HKEY opened = nullptr;
    if (win::RegOpenKeyExW(parent.key_, nameOf(subKey), 0, access, &opened) != 0) {
        // A failed open leaves out as it was, with its former key still open.
        return false;
    }
    RegistryKey key(opened, true);
    // The assignment closes the key out held before and moves the new handle into it; the local
    // object then owns nothing and its destructor leaves the handle open.
    out = key;
    return true;
}

bool RegistryKey::OpenRegistryKey(std::unique_ptr<RegistryKey>& out, const RegistryKey& parent,
                                  const CXString& subKey, DWORD access, LONG& result, bool) {
    // Unlike the overload above, this one drops the former key before it tries, so out is null
    // after a failure and result holds the system's code. The last bool has no effect.
    out.reset();
    HKEY opened = nullptr;
    result = win::RegOpenKeyExW(parent.key_, nameOf(subKey), 0, access, &opened);
    if (result != 0) {
        return false;
    }
    out = std::make_unique<RegistryKey>(opened, true);
    return true;
}

bool RegistryKey::DoesThreadHavePermissiontoWriteToHkcu() {
    LONG answer = 0;
    HKEY created = nullptr;
    {
        // Going through RegistryKey applies the impersonation rule, so the test is made on the
        // hive of the user the thread acts as.
        const RegistryKey user(win::HKEY_CURRENT_USER, false);
        // Opens Software for writing, or creates it where it is missing, because the system checks
        // the rights at that point; no value is written.
        answer = win::RegCreateKeyExW(user.key_, u"Software", 0, nullptr, 0, win::KEY_WRITE,
                                      nullptr, &created, nullptr);
    }
    if (answer == 0) {
        win::RegCloseKey(created);
    }
    // Only a refusal counts as a missing permission; another error, such as a missing path, still
    // answers true.
    return answer != static_cast<LONG>(win::ERROR_ACCESS_DENIED);
}

// --- Values --------------------------------------------------------------------

bool RegistryKey::GetValue(const CXString& name, ByteBuffer& data, DWORD* type) const {
    // Swapping with an empty buffer drops the caller's old bytes before the first query, so they
    // cannot be taken for the value's.
    ByteBuffer().swap(data);
    DWORD localType = 0;
    DWORD* typeOut = type != nullptr ? type : &localType;
    DWORD size = 0;
    // The first query has no buffer and only asks for type and size; the second one reads the
    // bytes.
    const LONG first = win::RegQueryValueExW(key_, nameOf(name), nullptr, typeOut, nullptr, &size);
    LONG final = first;
    if (first == 0) {
        // A value without data exists, so the answer is true with an empty buffer and the second
        // query is left out.
        if (size == 0) {
            return true;
        }
        data.resize(size);
        final = win::RegQueryValueExW(key_, nameOf(name), nullptr, typeOut, data.data(), &size);
        if (final == 0) {
            data.resize(size); // the value may have shrunk between the queries
        }
    }
    // Three errors are taken as no readable value and answer false, so the getters can fall back
    // to their default. Others throw, among them ERROR_MORE_DATA when the value grew between the
    // two queries.
    switch (static_cast<DWORD>(final)) {
    case 0:
        return true;
    case win::ERROR_FILE_NOT_FOUND:
    case win::ERROR_ACCESS_DENIED:
    case win::ERROR_INVALID_HANDLE:
        // Also when the value vanished between the two queries: no bytes were
        // read, so none are reported.
        ByteBuffer().swap(data);
        return false;
    default:
        break;
    }
    ByteBuffer().swap(data);
    kelvoThrow<CPExceptionRegistryRequest>(
        KELVO_THROW_SITE("CPExceptionRegistryRequest", "RegistryKey::GetValue"),
        "RegQueryValueEx(%s) failed unexpectedly! %s", name,
        DebugUtilities::formatLastErrorDisplayString(static_cast<DWORD>(final), true));
}

bool RegistryKey::DoesValueExist(const CXString& name) const {
    DWORD type = 0;
    DWORD size = 0;
    // Only the system's not-found answer means absent; a value that exists but cannot be read also
    // gives true, so a true answer does not promise that GetValue succeeds.
    return win::RegQueryValueExW(key_, nameOf(name), nullptr, &type, nullptr, &size) !=
           static_cast<LONG>(win::ERROR_FILE_NOT_FOUND);
}

bool RegistryKey::GetBooleanValue(const CXString& name, bool defaultValue) const {
    ByteBuffer data;
    // The default stands for a value that is missing, unreadable or empty. The registry type is
    // not asked for, so the bytes are read whatever type they were stored under.
    if (!GetValue(name, data, nullptr) || data.empty()) {
        return defaultValue;
    }
    const unsigned char* cursor = data.data();
    unsigned int remaining = static_cast<unsigned int>(data.size());
    // Only the first byte counts: a REG_DWORD of 1 is stored as 01 00 00 00 and reads as true, one
    // of 256 as 00 01 00 00 and reads as false.
    return ByteBuffer::WalkBufferToGetByte(cursor, remaining) != 0;
}

LONG RegistryKey::GetLongValue(const CXString& name, LONG defaultValue) const {
    ByteBuffer data;
    // The test for empty data comes before the walk, so a value without bytes gives the default;
    // the type is not checked here either.
    if (!GetValue(name, data, nullptr) || data.empty()) {
        return defaultValue;
    }
    const unsigned char* cursor = data.data();
    unsigned int remaining = static_cast<unsigned int>(data.size());
    return ByteBuffer::WalkBufferToGetLong(cursor, remaining);
}

std::int64_t RegistryKey::GetLong64Value(const CXString& name, std::int64_t defaultValue) const {
    ByteBuffer data;
    if (!GetValue(name, data, nullptr) || data.empty()) {
        return defaultValue;
    }
    const unsigned char* cursor = data.data();
    unsigned int remaining = static_cast<unsigned int>(data.size());
    return ByteBuffer::WalkBufferToGetLong64(cursor, remaining);
}

CXString RegistryKey::StringFromValueBytes(const ByteBuffer& bytes) {
    // The bytes are paired into UTF-16 units, low byte first, and an odd last byte is dropped. The
    // bytes 41 00 42 00 00 00 give three units; the last is NUL and is cut, which leaves AB.
    std::size_t units = bytes.size() / 2;
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i) {
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    // At most one closing NUL is removed, since registry strings may be stored with or without
    // one.
    if (units > 0 && text[units - 1] == u'\0') {
        --units;
    }
    return units == 0 ? CXString() : CXString(text.data(), static_cast<int>(units));
}

CXString RegistryKey::GetStringValue(const CXString& name, const CXString& defaultValue) const {
    ByteBuffer data;
    // The default is used only when GetValue answers false; a value that exists but is empty gives
    // an empty string, unlike in the numeric getters, which then answer their default.
    return GetValue(name, data, nullptr) ? StringFromValueBytes(data) : defaultValue;
}

ByteBuffer RegistryKey::GetBytesValue(const CXString& name, const ByteBuffer& defaultValue) const {
    ByteBuffer data;
    // As with strings, a value that exists without data gives an empty buffer and not the default.
    return GetValue(name, data, nullptr) ? data : defaultValue;
}

void RegistryKey::SetBooleanValue(const CXString& name, bool value) {
    // Stored as a single byte, 1 or 0, which is the byte GetBooleanValue looks at.
    SetValue(name, win::REG_BINARY, ByteBuffer::createFromByteValue(value ? 1 : 0));
}

void RegistryKey::SetLongValue(const CXString& name, LONG value) {
    SetValue(name, win::REG_DWORD, ByteBuffer::createFromLongValue(value));
}

void RegistryKey::SetLong64Value(const CXString& name, std::int64_t value) {
    SetValue(name, win::REG_QWORD, ByteBuffer::createFromLong64Value(value));
}

void RegistryKey::SetStringValue(const CXString& name, const CXString& value) {
    ByteBuffer bytes = ByteBuffer::createByteBufferWithUtf16EncodedStringData(value);
    // REG_SZ data should include its NUL, so AB is stored as six bytes; StringFromValueBytes takes
    // the NUL off again.
    bytes.appendNullUtf16Char();
    SetValue(name, win::REG_SZ, bytes);
}

void RegistryKey::SetBytesValue(const CXString& name, const ByteBuffer& value) {
    SetValue(name, win::REG_BINARY, value);
}

void RegistryKey::SetValue(const CXString& name, DWORD type, const ByteBuffer& data) {
    // Empty data is passed as a null pointer with length 0, which stores a value that exists but
    // has no bytes.
    const LONG answer = win::RegSetValueExW(key_, nameOf(name), 0, type,
                                            data.empty() ? nullptr : data.data(), data.getDword());
    if (answer != 0) {
        kelvoThrow<CPExceptionRegistryRequest>(
            KELVO_THROW_SITE("CPExceptionRegistryRequest", "RegistryKey::SetValue"),
            "RegSetValueEx(%s) failed unexpectedly! %s", name,
            DebugUtilities::formatLastErrorDisplayString(static_cast<DWORD>(answer), true));
    }
}

bool RegistryKey::QueryMultipleValues(std::vector<win::value_entW>& entries, ByteBuffer& buffer,
                                      bool throwOnError) const {
    if (entries.empty()) {
        // Nothing to ask for counts as success, and the buffer is left alone.
        return true;
    }
    const DWORD count = static_cast<DWORD>(entries.size());
    DWORD size = buffer.getDword();
    // This call passes no buffer; ERROR_MORE_DATA then brings the needed size in size, and the
    // second call reads all the values at once.
    LONG answer = win::RegQueryMultipleValuesW(key_, entries.data(), count, nullptr, &size);
    if (answer == static_cast<LONG>(win::ERROR_MORE_DATA)) {
        buffer.resize(size);
        // The system fills each entry with a pointer into this buffer, so the caller must keep the
        // buffer alive and unresized for as long as the entries are read.
        answer = win::RegQueryMultipleValuesW(key_, entries.data(), count,
                                              reinterpret_cast<win::LPWSTR>(buffer.data()), &size);
    }
    if (answer == 0) {
        return true;
    }
    if (throwOnError) {
        // The message gives the number of entries and the buffer's size, since the call fails or
        // succeeds for the batch as a whole.
        kelvoThrow<CPExceptionRegistryRequest>(
            KELVO_THROW_SITE("CPExceptionRegistryRequest", "RegistryKey::QueryMultipleValues"),
            "Call to RegQueryMultipleValues() failed! Buffer size for the %u entries was %ld "
            "bytes. %s",
            count, static_cast<LONG>(buffer.size()),
            DebugUtilities::formatLastErrorDisplayString(static_cast<DWORD>(answer), true));
    }
    return false;
}

bool RegistryKey::RenameValue(const CXString& oldName, const CXString& newName) {
    DWORD type = 0;
    DWORD size = 0;
    if (win::RegQueryValueExW(key_, nameOf(oldName), nullptr, &type, nullptr, &size) != 0) {
        return false;
    }
    ByteBuffer data(size);
    if (win::RegQueryValueExW(key_, nameOf(oldName), nullptr, &type, data.data(), &size) != 0) {
        return false;
    }
    // The value may have become shorter since its size was asked for; only the bytes really read
    // are written under the new name.
    data.resize(size);
    // True for Path and PATH, which the registry treats as one value, and for two equal names.
    // These take the order delete, then write; different names take write, then delete, so the
    // data is stored under at least one name throughout.
    const bool caseOnly = oldName.CompareNoCase(nameOf(newName)) == 0;
    // Names ignore case: writing first would keep the old name's case.
    if (caseOnly && win::RegDeleteValueW(key_, nameOf(oldName)) != 0) {
        return false;
    }
    const win::BYTE* bytes = data.empty() ? nullptr : data.data();
    // A value that exists under the new name already is overwritten, with the old value's type as
    // well as its data.
    if (win::RegSetValueExW(key_, nameOf(newName), 0, type, bytes, data.getDword()) != 0) {
        if (caseOnly) {
            // The old value is gone already: put it back rather than lose it.
            win::RegSetValueExW(key_, nameOf(oldName), 0, type, bytes, data.getDword());
        }
        return false;
    }
    // In the case-only path the old value was deleted before the write. Otherwise it goes now, and
    // if that delete fails the answer is false although the new value has been written, so both
    // then exist.
    return caseOnly || win::RegDeleteValueW(key_, nameOf(oldName)) == 0;
}

LONG RegistryKey::DeleteValue(const CXString& name) {
    // The system's code is handed on without a throw; a value that is not there gives
    // ERROR_FILE_NOT_FOUND.
    return win::RegDeleteValueW(key_, nameOf(name));
}

// --- Sub-keys and enumeration -------------------------------------------------

bool RegistryKey::EnumKeyNames(std::vector<CXString>& names) const {
    names.clear();
    if (key_ == nullptr) {
        return false;
    }
    DWORD subKeys = 0;
    DWORD longest = 0;
    // Also false for a key without sub-keys, so false does not have to mean an error; names is
    // empty in either case.
    if (win::RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr) != 0 ||
        subKeys == 0 || longest == 0) {
        return false;
    }
    // The longest length does not count the NUL, hence + 1. If a sub-key with a longer name
    // appears after the query, the enumeration stops with another error and collectNames answers
    // false.
    std::u16string buffer(longest + 1, u'\0');
    return collectNames(buffer, names, [this](DWORD index, win::WCHAR* name, DWORD* length) {
        return win::RegEnumKeyExW(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

bool RegistryKey::EnumValueNames(std::vector<CXString>& names) const {
    names.clear();
    if (key_ == nullptr) {
        return false;
    }
    std::u16string buffer(kEnumerationNameLength, u'\0');
    // Unlike EnumKeyNames, a key without values answers true with an empty list, because the walk
    // ends at index 0 with ERROR_NO_MORE_ITEMS.
    return collectNames(buffer, names, [this](DWORD index, win::WCHAR* name, DWORD* length) {
        return win::RegEnumValueW(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

// Adds to texts without clearing it, so the caller can gather the strings of several keys in one
// list.
void RegistryKey::EnumStringValues(std::vector<CXString>& texts) const {
    std::vector<CXString> names;
    if (!EnumValueNames(names)) {
        return;
    }
    for (const CXString& name : names) {
        ByteBuffer data;
        DWORD type = 0;
        // Values of other types are passed over, REG_EXPAND_SZ among them, and so is a value that
        // vanished after its name was listed. An empty REG_SZ adds an empty string.
        if (GetValue(name, data, &type) && type == win::REG_SZ) {
            texts.push_back(StringFromValueBytes(data));
        }
    }
}

namespace {

// Counts by asking for index 0, 1 and so on until a call fails. Any error ends the count just as
// the end of the list does, so there is no separate sign of failure; a null key gives 0.
template <class Enumerate>
int countUntilFailure(HKEY key, Enumerate&& enumerate) {
    if (key == nullptr) {
        return 0;
    }
    std::u16string buffer(kEnumerationNameLength, u'\0');
    int count = 0;
    for (DWORD index = 0;; ++index) {
        // Set again on each pass, because the call replaces it with the length of the name it
        // found.
        DWORD length = kEnumerationNameLength;
        if (enumerate(index, buffer.data(), &length) != 0) {
            return count;
        }
        ++count;
    }
}

} // namespace

int RegistryKey::GetCountOfSubKeys() const {
    return countUntilFailure(key_, [this](DWORD index, win::LPWSTR name, DWORD* length) {
        return win::RegEnumKeyExW(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

int RegistryKey::GetCountOfValues() const {
    return countUntilFailure(key_, [this](DWORD index, win::LPWSTR name, DWORD* length) {
        return win::RegEnumValueW(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

bool RegistryKey::AnySubKeysExist() const {
    if (key_ == nullptr) {
        return false;
    }
    std::u16string buffer(kFirstSubKeyNameLength, u'\0');
    DWORD length = kFirstSubKeyNameLength;
    // Asking for index 0 is enough, so the time does not grow with the number of sub-keys as it
    // does in GetCountOfSubKeys. An error also answers false.
    return win::RegEnumKeyExW(key_, 0, buffer.data(), &length, nullptr, nullptr, nullptr,
                              nullptr) == 0;
}

LONG RegistryKey::DeleteKey(const CXString& subKey) {
    // RegDeleteKeyW refuses a key that still has sub-keys; DeleteKeyAndSubkeys is the one that
    // removes a whole tree.
    return win::RegDeleteKeyW(key_, nameOf(subKey));
}

LONG RegistryKey::DeleteKeyAndSubkeys(const CXString& subKey) {
    return win::SHDeleteKeyW(key_, nameOf(subKey));
}

LONG RegistryKey::CopyKeyAndSubkeysFrom(HKEY source, const CXString& subKey) {
    // This object's key is the target: what lies under source\subKey is copied into it, so it must
    // have been opened with write access.
    return win::SHCopyKeyW(source, nameOf(subKey), key_, 0);
}

// --- One-shot statics --------------------------------------------------------

namespace {

// Opens root\subKey for reading and answers read(key), or fallback when the
// key cannot be opened.
template <class Result, class Read>
Result readOne(HKEY root, const CXString& subKey, const Result& fallback, Read&& read) {
    // The root is borrowed and not closed, but HKEY_CURRENT_USER still goes through the
    // impersonation rule here.
    const RegistryKey rootKey(root, false);
    // Starts as an empty object without ownership, so the assignment inside OpenRegistryKey has
    // nothing to close.
    RegistryKey key(nullptr, false);
    return RegistryKey::OpenRegistryKey(key, rootKey, subKey, win::KEY_READ) ? read(key) : fallback;
}

// Creates or opens root\subKey for writing and hands it to write; false when
// the key cannot be made.
template <class Write>
bool writeOne(HKEY root, const CXString& subKey, Write&& write) {
    const RegistryKey rootKey(root, false);
    CXString errorText;
    std::unique_ptr<RegistryKey> key =
        RegistryKey::CreateRegistryKey(rootKey, subKey, win::KEY_WRITE, errorText, false);
    if (key == nullptr) {
        return false;
    }
    // A failed write throws from SetValue and does not return, so reaching the next line means
    // that the value was stored.
    write(*key);
    return true;
}

} // namespace

CXString RegistryKey::ReadOneRegistryString(HKEY root, const CXString& subKey, const CXString& name,
                                            const CXString& defaultValue) {
    return reportingCaughtExceptions("RegistryKey::ReadOneRegistryString", defaultValue, [&] {
        // The default is passed at both levels: readOne uses it when the key cannot be opened,
        // GetStringValue when the value is missing. The wrapper around them uses it after a
        // CPException.
        return readOne(root, subKey, defaultValue,
                       [&](RegistryKey& key) { return key.GetStringValue(name, defaultValue); });
    });
}

DWORD RegistryKey::ReadOneRegistryDword(HKEY root, const CXString& subKey, const CXString& name,
                                        DWORD defaultValue) {
    return reportingCaughtExceptions("RegistryKey::ReadOneRegistryDword", defaultValue, [&] {
        return readOne(root, subKey, defaultValue, [&](RegistryKey& key) {
            // The casts to LONG and back keep all 32 bits: a default of 0xFFFFFFFF goes in as -1
            // and comes out as 0xFFFFFFFF.
            return static_cast<DWORD>(key.GetLongValue(name, static_cast<LONG>(defaultValue)));
        });
    });
}

std::int64_t RegistryKey::ReadOneRegistry64BitInt(HKEY root, const CXString& subKey,
                                                  const CXString& name, std::int64_t defaultValue) {
    return reportingCaughtExceptions("RegistryKey::ReadOneRegistry64BitInt", defaultValue, [&] {
        return readOne(root, subKey, defaultValue,
                       [&](RegistryKey& key) { return key.GetLong64Value(name, defaultValue); });
    });
}

bool RegistryKey::WriteOneRegistryString(HKEY root, const CXString& subKey, const CXString& name,
                                         const CXString& value) {
    // False covers both a key that could not be made and a write that threw; only the second is
    // reported.
    return reportingCaughtExceptions("RegistryKey::WriteOneRegistryString", false, [&] {
        return writeOne(root, subKey, [&](RegistryKey& key) { key.SetStringValue(name, value); });
    });
}

bool RegistryKey::WriteOneRegistryDword(HKEY root, const CXString& subKey, const CXString& name,
                                        DWORD value) {
    return reportingCaughtExceptions("RegistryKey::WriteOneRegistryDword", false, [&] {
        return writeOne(root, subKey, [&](RegistryKey& key) {
            // The signed cast does not change the stored bits, so ReadOneRegistryDword gets the
            // same DWORD back.
            key.SetLongValue(name, static_cast<LONG>(value));
        });
    });
}

bool RegistryKey::WriteOneRegistry64BitInt(HKEY root, const CXString& subKey, const CXString& name,
                                           std::int64_t value) {
    return reportingCaughtExceptions("RegistryKey::WriteOneRegistry64BitInt", false, [&] {
        return writeOne(root, subKey, [&](RegistryKey& key) { key.SetLong64Value(name, value); });
    });
}

bool RegistryKey::DeleteOneRegistryValue(HKEY root, const CXString& subKey, const CXString& name) {
    return reportingCaughtExceptions("RegistryKey::DeleteOneRegistryValue", false, [&] {
        const RegistryKey rootKey(root, false);
        RegistryKey key(nullptr, false);
        // Opens and does not create, so deleting a value leaves no new empty key behind; a key
        // that is missing answers false.
        if (!OpenRegistryKey(key, rootKey, subKey, win::KEY_WRITE)) {
            return false;
        }
        const LONG answer = key.DeleteValue(name);
        // A value that was not there counts as deleted, so a repeated call also answers true as
        // long as the key can be opened.
        return answer == 0 || answer == static_cast<LONG>(win::ERROR_FILE_NOT_FOUND);
    });
}
