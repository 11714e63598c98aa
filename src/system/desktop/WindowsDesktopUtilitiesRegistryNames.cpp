/*
 * Chooses a registry hive by process context and turns printer and port names into key names; the
 * combined name runs its printer part through the same conversion as a lone printer name.
 */
#include "system/desktop/WindowsDesktopUtilities.h"

#include "hosting/utilities/KelvoUtilities.h"
#include "platform/registry/Registry.h"
#include "printing/DriverLoadedContext.h"

win::HKEY WindowsDesktopUtilities::GetRegistryHiveByContext() {
    const DriverLoadedContext context;
    return context.IsSpoolerContext() ? win::HKEY_LOCAL_MACHINE : win::HKEY_CURRENT_USER;
}

CXString
WindowsDesktopUtilities::ConvertPrinterNameToSafeRegistryKeyName(const CXString& printerName,
                                                                 void*) {
    // Only the text before the first comma counts: "Office,Ne01:" is cut to "Office" before the
    // conversion.
    const int comma = printerName.Find(u',');
    const CXString name = comma >= 0 ? printerName.Left(comma) : printerName;
    return KelvoUtilities::ConvertSimplePrinterNameToSafeRegistryKeyName(name);
}

CXString WindowsDesktopUtilities::CombinePrinterNameAndPortIntoSafeRegistryKeyName(
    const CXString& printerName, const CXString& portName, void* unused) {
    const CXString printerKey = ConvertPrinterNameToSafeRegistryKeyName(printerName, unused);
    const CXString portKey = KelvoUtilities::ConvertPortNameToSafeRegistryKeyName(portName);
    // Without a printer part the port key stands alone, so that no leading backslash is added.
    if (printerKey.IsEmpty()) {
        return portKey;
    }
    return printerKey + u"\\" + portKey;
}
