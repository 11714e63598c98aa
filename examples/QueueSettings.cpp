// Device settings kept in a queue's printer data, the way a driver keeps the
// choices its users made: the settings are an attribute list stored as
// persistent attributes in one printer-data value, with a CRC-32 of the
// stored bytes. A second process (a forked child) reads them back and
// changes one, and the first process sees from the checksum that the stored
// settings are no longer the ones it read. The first line printed says what
// the example shows, the last one sums it up.
#include "attributes/AttributeBytes.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesRawList.h"
#include "platform/machine/SpoolerControl.h"
#include "printing/DeviceSettingsManager.h"
#include "printing/Printer.h"
#include "values/ByteBuffer.h"

#include "TemporaryMachine.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

const win::WCHAR* const kQueue = u"Design Studio Printer";
const AttributeBytesFeatureId kCopies(7);
const AttributeBytesFeatureId kDuplex(12);

// The settings of one queue; this example keeps no other copy to reload.
class QueueDeviceSettings final : public DeviceSettingsManager {
public:
    using DeviceSettingsManager::DeviceSettingsManager;
    void ReloadAttributeBytesIndexedList() override {}
};

AttributeBytesRawList settingsOf(int copies, int duplex) {
    AttributeBytesRawList settings;
    settings.AddAttributeBytes(AttributeBytes(kCopies, AttributeBytesIntegerValue(copies, true)));
    settings.AddAttributeBytes(AttributeBytes(kDuplex, AttributeBytesIntegerValue(duplex, true)));
    return settings;
}

win::DWORD storedChecksum(Printer& printer) {
    ByteBuffer stored;
    win::DWORD checksum = 0;
    QueueDeviceSettings(printer).GetDeviceSettingsDataFromStorage(stored, checksum);
    return checksum;
}

void show(const char* who, Printer& printer) {
    const QueueDeviceSettings settings(printer);
    std::printf("  %s reads copies %d, duplex %d (stored CRC-32 0x%08lX)\n", who,
                settings.GetIntegerValueFromAttributeBytes(kCopies),
                settings.GetIntegerValueFromAttributeBytes(kDuplex),
                static_cast<unsigned long>(storedChecksum(printer)));
}

// The second process: its own handle on the queue, a read and one change.
int runSecondProcess() {
    Printer printer(kQueue, true);
    show("the second process", printer);
    QueueDeviceSettings(printer).SaveUpdatedDeviceSettingsFromDataModel(settingsOf(5, 2));
    std::printf("  the second process stores copies 5\n");
    return 0;
}

} // namespace

int main() {
    std::printf("Device settings kept in a queue's printer data as persistent attributes, "
                "read back by a second process, and the checksum that guards them.\n");
    const TemporaryMachine machine;
    if (win::machine::addLocalPrinter(
            {.name = kQueue, .driverName = u"Kelvo Universal", .portName = u"USB001"}) != 0) {
        std::printf("The queue could not be added.\n");
        return 1;
    }
    Printer printer(kQueue, true);
    QueueDeviceSettings(printer).SaveUpdatedDeviceSettingsFromDataModel(settingsOf(3, 2));
    const win::DWORD checksumRead = storedChecksum(printer);
    std::printf("The first process stores copies 3, duplex 2 (CRC-32 0x%08lX).\n",
                static_cast<unsigned long>(checksumRead));

    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int code = runSecondProcess();
        std::fflush(stdout);
        std::_Exit(code);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::printf("The second process failed.\n");
        return 1;
    }

    const win::DWORD checksumNow = storedChecksum(printer);
    std::printf("Back in the first process, the stored CRC-32 is 0x%08lX: %s.\n",
                static_cast<unsigned long>(checksumNow),
                checksumNow == checksumRead ? "unchanged" : "changed since it was read");
    show("the first process", printer);
    std::printf("Done: the settings went through the printer data to another process and "
                "back, and the checksum showed the change.\n");
    return checksumNow != checksumRead ? 0 : 1;
}
