// Printer: the device address of a Windows 2000 style IPP connection, which
// has no port of its own on this machine: its print server shares the queue
// on a standard TCP/IP port whose name holds the address's numbers
// ("10_0_0_5", "IP_10.0.0.5", "K_10_0_0_5_1").
#include "printing/Printer.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/spooler/Printers.h"
#include "platform/text/WideCrt.h"
#include "values/ByteBuffer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// "10.0.0.5", or empty for anything but a dotted list of decimal numbers.
CXString dottedNumbersOnly(const CXString& text) {
    if (text.IsEmpty()) {
        return text;
    }
    for (const CXString& piece : text.Tokenize(u'.')) {
        if (piece.IsEmpty() || !piece.IsContainNumericCharsOnly()) {
            return CXString();
        }
    }
    return text;
}

CXString joined(const std::vector<CXString>& pieces, std::size_t first, std::size_t count) {
    CXString text;
    for (std::size_t i = first; i < first + count; ++i) {
        if (i > first) {
            text += u".";
        }
        text += pieces[i];
    }
    return text;
}

// The address numbers a print server's port name carries.
CXString addressFromPortName(const CXString& portName) {
    if (portName.Find(u'_') < 0) {
        return portName.Find(u'.') >= 0 ? portName : CXString();
    }
    const std::vector<CXString> pieces = portName.Tokenize(u'_');
    switch (pieces.size()) {
    case 2:
        return pieces[0];
    case 3:
        return portName;
    case 4: {
        CXString dotted(portName);
        dotted.Replace(u'_', u'.');
        return dotted;
    }
    default: {
        const bool makersPort =
            pieces[0].GetLength() == 1 && pieces[0].GetAt(0) == Printer::kMakerPortPrefix;
        return joined(pieces, makersPort ? 1 : 0, 4);
    }
    }
}

// The port name of the queue shared as share on server; empty when the
// server lists no such queue.
CXString sharedQueuePort(const CXString& server, const CXString& share) {
    std::u16string serverName = u"\\\\";
    serverName.append(server, static_cast<std::size_t>(server.GetLength()));
    win::DWORD needed = 0;
    win::DWORD returned = 0;
    if (win::EnumPrintersW(win::PRINTER_ENUM_NAME, serverName.data(), 2, nullptr, 0, &needed,
                           &returned) ||
        win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER || needed == 0) {
        return CXString();
    }
    std::vector<win::BYTE> block(needed);
    if (!win::EnumPrintersW(win::PRINTER_ENUM_NAME, serverName.data(), 2, block.data(), needed,
                            &needed, &returned)) {
        return CXString();
    }
    for (win::DWORD i = 0; i < returned; ++i) {
        win::PRINTER_INFO_2W info{};
        std::memcpy(&info, block.data() + i * sizeof info, sizeof info);
        if (info.pShareName != nullptr && win::_wcsicmp(info.pShareName, share) == 0) {
            return CXString(info.pPortName);
        }
    }
    return CXString();
}

} // namespace

CXString Printer::GetPrinterIpOrHostNameForWin2000TypeIPPPrinterOnServer(CXString queueName) {
    if (queueName.Find(u"http") < 0) {
        return CXString();
    }
    queueName.Replace(u"\\\\http://", u"");
    queueName.Replace(u"\\\\https://", u"");
    const int separator = queueName.Find(u'\\');
    const CXString server = separator >= 0 ? queueName.Left(separator) : CXString();
    const CXString share = separator >= 0 ? queueName.Mid(separator + 1) : CXString();
    const CXString port = sharedQueuePort(server, share);
    return dottedNumbersOnly(addressFromPortName(port));
}
