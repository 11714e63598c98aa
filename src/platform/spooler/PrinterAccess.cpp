/*
 * Decides which rights the calling thread gets on a print queue, from the queue's stored
 * descriptor or a built-in one when it stores none.
 */
#include "platform/spooler/PrinterAccess.h"

#include "platform/WinError.h"
#include "platform/security/AccessCheck.h"
#include "platform/security/SddlDecoder.h"

namespace win::spooler {
namespace {

constexpr GENERIC_MAPPING kPrinterMapping = {PRINTER_READ, PRINTER_WRITE, PRINTER_EXECUTE,
                                             PRINTER_ALL_ACCESS};

// The masks are spelled out and must follow the constants: 0xF000C is PRINTER_ALL_ACCESS (0xF0000
// | 0x4 | 0x8), 0x20008 is PRINTER_READ (0x20000 | 0x8).
constexpr char16_t kDefaultSddl[] =
    u"O:BAG:SYD:(A;;0xF000C;;;SY)(A;;0xF000C;;;BA)(A;;0x20008;;;WD)";

} // namespace

const std::vector<BYTE>& PrinterAccess::defaultDescriptor() {
    // Built once, on the first call, so the returned reference stays valid afterwards.
    static const std::vector<BYTE> bytes =
        DescriptorBytes::buildSelfRelative(SddlDecoder::parse(kDefaultSddl).value());
    return bytes;
}

DWORD PrinterAccess::check(const std::vector<BYTE>& security, ACCESS_MASK desired,
                           ACCESS_MASK& granted) {
    const std::vector<BYTE>& descriptor = security.empty() ? defaultDescriptor() : security;
    return ObjectAccessCheck::checkStoredForCallingThread(
        descriptor.data(), descriptor.size(), desired == 0 ? PRINTER_ACCESS_USE : desired,
        kPrinterMapping, granted);
}

} // namespace win::spooler
