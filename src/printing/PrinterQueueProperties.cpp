// Printer: the queue-properties document in the queue's printer data, the
// facts read from it, and the SNMP read community that a user override in it
// or the queue's standard TCP/IP port supplies.
#include "printing/Printer.h"

#include "errors/CPException.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/WinError.h"
#include "platform/registry/Registry.h"
#include "system/registry/RegistryKey.h"
#include "values/ByteBuffer.h"
#include "xml/XmlLiteWrapper.h"

#include <cstring>

namespace {

constexpr const win::WCHAR* kPropertiesKey = u"QueueProperties";
constexpr const win::WCHAR* kPropertiesValue = u"KelvoQueueProperties";
constexpr const win::WCHAR* kRootPath = u"/KelvoQueueProperties/";
constexpr const win::WCHAR* kCommunityPath = u"/KelvoQueueProperties/SnmpReadCommunityName";
constexpr const win::WCHAR* kCommunityOverriddenPath =
    u"/KelvoQueueProperties/SnmpReadCommunityNameManuallyOverridden";
constexpr const win::WCHAR* kStandardPortsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
constexpr const win::WCHAR* kCommunityValue = u"SNMP Community";
constexpr const win::WCHAR* kDefaultCommunity = u"public";
constexpr win::DWORD kKeyRead = 0x20019;

// UTF-16LE units up to the first zero unit, or all of them; an odd last
// byte is no unit.
CXString textUpToZeroUnit(const ByteBuffer& bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    // An empty buffer may have a null data pointer, which memcpy must not be given even for a
    // length of 0.
    if (!units.empty()) {
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
    }
    const std::size_t end = units.find(u'\0');
    units.resize(end == std::u16string::npos ? units.size() : end);
    return CXString(units.data(), static_cast<int>(units.size()));
}

} // namespace

ByteBuffer Printer::GetKelvoQueuePropertiesXml() const {
    ByteBuffer data;
    win::DWORD type = 0;
    // The call's result is not looked at: callers judge by the content of data, which starts out
    // empty, and treat empty text as no document.
    GetPrinterDataExW(handle_, kPropertiesKey, kPropertiesValue, data, type);
    return data;
}

CXString Printer::QueuePropertiesText() const {
    return textUpToZeroUnit(GetKelvoQueuePropertiesXml());
}

// Looks up one element directly under the document's root and returns its text. An invalid handle,
// empty or unloadable text and a CPException all come back as an empty string, so callers cannot
// tell these from an element that is empty.
CXString
Printer::GetStringFromQueuePropertyBagKelvoQueueProperties(const CXString& elementName) const {
    if (!IsValidHandle(handle_)) {
        return CXString();
    }
    try {
        const CXString text = QueuePropertiesText();
        XmlLiteWrapper document;
        if (text.IsEmpty() || document.LoadXmlStringAsReadOnly(text) != win::S_OK) {
            return CXString();
        }
        // With elementName "TelemetryData" the path becomes "/KelvoQueueProperties/TelemetryData".
        // The name goes in unescaped, so it must be a plain element name.
        CXString path(kRootPath);
        path += elementName;
        XmlLiteWrapper::Query element(path);
        // The document is handed the query's address, so element has to stay alive and in place
        // until the queries have run and its result is read.
        document.AttachQuery(&element);
        document.RunAttachedQueries();
        return element.GetAtMostOne();
    } catch (const CPException&) {
        return CXString();
    }
}

bool Printer::IsGlobalPrintDriver() const {
    // Just the exact text "1" counts as yes. A missing document or element gives an empty string
    // and therefore false.
    return GetStringFromQueuePropertyBagKelvoQueueProperties(u"GlobalPrintDriver").Compare(u"1") ==
           0;
}

CXString Printer::GetTelemetryData() const {
    return GetStringFromQueuePropertyBagKelvoQueueProperties(u"TelemetryData");
}

// Asks the document first and the port second, and falls back to the default community, so the
// result is never blank. A non-null fromPort becomes true just when the port supplied the name.
CXString Printer::GetSnmpCommunityStringStandardMethod(bool skipDocument, bool* fromPort) const {
    CXString community;
    if (fromPort != nullptr) {
        *fromPort = false;
    }
    try {
        // Starting from "0" sends the search on to the port when the document is skipped, empty or
        // does not load.
        CXString overridden(u"0");
        if (!skipDocument) {
            const CXString text = QueuePropertiesText();
            XmlLiteWrapper document;
            if (!text.IsEmpty() && document.LoadXmlStringAsReadOnly(text) == win::S_OK) {
                XmlLiteWrapper::Query name(kCommunityPath);
                XmlLiteWrapper::Query flag(kCommunityOverriddenPath);
                document.AttachQuery(&name);
                // Both queries are attached before the single run, so the name and its flag come
                // from the same pass over the same text.
                document.AttachQuery(&flag);
                document.RunAttachedQueries();
                overridden = flag.GetAtMostOne();
                // The stored name counts only with the flag at "1". If it is then blank, the port
                // is still not asked, and the default below applies with fromPort left false.
                if (overridden.Compare(u"1") == 0) {
                    community = name.GetAtMostOne();
                }
            }
        }
        if (overridden.Compare(u"1") != 0) {
            community = PortSnmpCommunity();
            if (fromPort != nullptr && !community.IsBlank()) {
                *fromPort = true;
            }
        }
    } catch (const CPException& caught) {
        CPException::reportAndProcessCaughtException(
            caught,
            DebugContextReference(__FILE__, __LINE__,
                                  "Printer::GetSnmpCommunityStringStandardMethod",
                                  KC_UTILDLL | KC_ERR),
            "Exception getting SNMP Community Name.");
    }
    // This stands after the catch so that a reported exception also ends in a usable name.
    if (community.IsBlank()) {
        community = kDefaultCommunity;
    }
    return community;
}

// Finds the queue's port name through printer information level 5, then reads the community from
// that port's key under the standard TCP/IP monitor. Each step that fails returns an empty string,
// which the caller takes as no answer from the port.
CXString Printer::PortSnmpCommunity() const {
    ByteBuffer block;
    if (!GetPrinterInfo(handle_, 5, block, NO_FAILURE_EXPECTED) ||
        block.size() < sizeof(win::PRINTER_INFO_5W)) {
        return CXString();
    }
    win::PRINTER_INFO_5W info{};
    // The bytes are copied into a real structure instead of being cast in place. Its string
    // pointers refer to memory filled along with it, so block must outlive their use.
    std::memcpy(&info, block.data(), sizeof info);
    if (info.pPortName == nullptr) {
        return CXString();
    }
    CXString port(info.pPortName);
    if (const int comma = port.Find(u','); comma >= 0) {
        port = port.Left(comma);
    }
    CXString keyName(kStandardPortsKey);
    keyName += port;
    RegistryKey key(nullptr, false);
    if (!RegistryKey::OpenRegistryKey(key, RegistryKey(win::HKEY_LOCAL_MACHINE, false), keyName,
                                      kKeyRead)) {
        return CXString();
    }
    ByteBuffer value;
    if (!key.GetValue(kCommunityValue, value, nullptr)) {
        return CXString();
    }
    // The value's units without a terminating zero unit.
    std::u16string units(value.size() / 2, u'\0');
    if (!units.empty()) {
        std::memcpy(units.data(), value.data(), units.size() * 2);
    }
    // At most one trailing zero is dropped, and a value stored without one keeps its last
    // character. Unlike textUpToZeroUnit, this does not stop at a zero in the middle.
    if (!units.empty() && units.back() == u'\0') {
        units.pop_back();
    }
    return CXString(units.data(), static_cast<int>(units.size()));
}
