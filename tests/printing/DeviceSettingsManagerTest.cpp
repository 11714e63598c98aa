// The device settings store: settings missing, read once and cached, saved
// (an unchanged save not written), the recorded checksum, a damaged value,
// and a stored group without the settings name space.
#include "printing/DeviceSettingsManager.h"
#include "attributes/AttributeBytes.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesNameSpaces.h"
#include "attributes/PersistentAttributes.h"
#include "errors/ExceptionClasses.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "printing/Printer.h"
#include "values/Crc32.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

// The using declarations make the two checksum members callable from the tests, and the reload
// override deliberately does nothing.
class QueueSettings final : public DeviceSettingsManager {
public:
    using DeviceSettingsManager::DeviceSettingsManager;
    using DeviceSettingsManager::GetStoredChecksum;
    using DeviceSettingsManager::HasValidStoredChecksum;
    void ReloadAttributeBytesIndexedList() override {}
};

// The list holds one attribute, feature 7, so two lists differ only when copies differs; the tests
// rely on this for equal and unequal saves.
AttributeBytesRawList settingsWith(int copies) {
    AttributeBytesRawList settings;
    settings.AddAttributeBytes(
        AttributeBytes(AttributeBytesFeatureId(7), AttributeBytesIntegerValue(copies, true)));
    return settings;
}

class DeviceSettings : public corvane::testing::FreshMachineTest {
protected:
    // The log is cleared last, so the call counts in the tests leave out whatever adding and
    // opening the printer caused.
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({.name = u"Office Printer"}), 0u);
        printer_.CreateAllAccessHandle(u"Office Printer");
        machine::clearSpoolerCallLog();
    }
    // Writes the value past the manager, which lets a test store bytes the manager would not
    // produce. It adds one SetPrinterDataExW call to the log, which a test counting writes has to
    // include.
    void storeRaw(const ByteBuffer& bytes) {
        ASSERT_EQ(SetPrinterDataExW(printer_.GetPrinterHandle(false), u"PrinterDriverData",
                                    u"KlvDeviceSettings", REG_BINARY,
                                    const_cast<unsigned char*>(bytes.data()), bytes.getDword()),
                  0u);
    }
    Printer printer_;
};

TEST_F(DeviceSettings, AQueueWithoutSettingsGivesAnEmptyList) {
    QueueSettings settings(printer_);
    EXPECT_TRUE(settings.GetAttributeBytesIndexedListRef().IsEmpty());
    EXPECT_FALSE(settings.HasValidStoredChecksum());
    // The two getters treat their outputs differently when nothing is stored. This list starts
    // filled and must stay so, whereas the buffer and checksum below start with values and must
    // come back empty and zero.
    AttributeBytesRawList untouched = settingsWith(1);
    EXPECT_FALSE(settings.GetDeviceSettingsRawListForDataModel(untouched));
    EXPECT_FALSE(untouched.IsEmpty());
    ByteBuffer data{1};
    DWORD checksum = 5;
    EXPECT_FALSE(settings.GetDeviceSettingsDataFromStorage(data, checksum));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(checksum, 0u);
}

TEST_F(DeviceSettings, SavedSettingsReadBackAndAnUnchangedSaveIsNotWritten) {
    QueueSettings writer(printer_);
    writer.SaveUpdatedDeviceSettingsFromDataModel(settingsWith(3));
    writer.SaveUpdatedDeviceSettingsFromDataModel(settingsWith(3));
    EXPECT_EQ(machine::spoolerCallCount("SetPrinterDataExW"), 1u);

    // A second manager on the same printer starts without the writer's cached list, so the 3 it
    // returns must come from the stored value.
    QueueSettings reader(printer_);
    EXPECT_EQ(reader.GetIntegerValueFromAttributeBytes(AttributeBytesFeatureId(7)), 3);
    // The count is taken after the first access, so the test does not depend on how many calls one
    // read takes, only on the second access adding none.
    const std::size_t reads = machine::spoolerCallCount("GetPrinterDataExW");
    EXPECT_EQ(reader.GetIntegerValueFromAttributeBytes(AttributeBytesFeatureId(7)), 3);
    EXPECT_EQ(machine::spoolerCallCount("GetPrinterDataExW"), reads) << "read once, then cached";
    reader.SaveUpdatedAttributeBytesIndexedList(); // the same list: nothing written
    EXPECT_EQ(machine::spoolerCallCount("SetPrinterDataExW"), 1u);
}

TEST_F(DeviceSettings, TheRecordedChecksumIsThatOfTheLastReadNotOfASave) {
    QueueSettings settings(printer_);
    settings.SaveUpdatedDeviceSettingsFromDataModel(settingsWith(1));
    ByteBuffer first;
    DWORD firstChecksum = 0;
    ASSERT_TRUE(settings.GetDeviceSettingsDataFromStorage(first, firstChecksum));
    EXPECT_EQ(firstChecksum, Crc32::GetCrc(first.data(), first.getDword()));
    EXPECT_TRUE(settings.HasValidStoredChecksum());

    settings.SaveUpdatedDeviceSettingsFromDataModel(settingsWith(2));
    // The store now holds the settings with 2, yet the recorded checksum is still that of the
    // settings with 1, because only a read updates it. The read below brings it up to date.
    EXPECT_EQ(settings.GetStoredChecksum(), firstChecksum);
    ByteBuffer second;
    DWORD secondChecksum = 0;
    ASSERT_TRUE(settings.GetDeviceSettingsDataFromStorage(second, secondChecksum));
    EXPECT_NE(secondChecksum, firstChecksum);
    EXPECT_EQ(settings.GetStoredChecksum(), secondChecksum);
    EXPECT_EQ(settings.GetIntegerValueFromAttributeBytes(AttributeBytesFeatureId(7)), 2)
        << "the save dropped the cached list";
}

TEST_F(DeviceSettings, ADamagedValueRaisesKeepsTheEmptyListAndWritesNothing) {
    // The error is raised by the first access alone. The second returns an empty list without
    // reading again, so a caller that catches the exception can carry on.
    storeRaw(ByteBuffer{0x10, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    QueueSettings settings(printer_);
    EXPECT_THROW(settings.GetAttributeBytesIndexedListRef(),
                 CPExceptionMissingOrBadPersistentAttributesFormat);
    // Taken after the throw, so the failed read is not counted against the second access.
    const std::size_t reads = machine::spoolerCallCount("GetPrinterDataExW");
    EXPECT_TRUE(settings.GetAttributeBytesIndexedListRef().IsEmpty());
    EXPECT_EQ(machine::spoolerCallCount("GetPrinterDataExW"), reads);
    EXPECT_EQ(machine::spoolerCallCount("SetPrinterDataExW"), 1u) << "only the fixture's own";
}

TEST_F(DeviceSettings, AGroupWithoutTheSettingsNameSpaceGivesAnEmptyList) {
    AttributeBytesNameSpaces groups;
    // The stored value is well formed but files its attributes under another name space, so they
    // must not appear as device settings.
    groups.SetNameSpaceAttributes(PersistentAttributes::GetSavedSettingsNameSpaceId(),
                                  settingsWith(4));
    storeRaw(PersistentAttributes(groups).GetPersistentAttributesState());
    QueueSettings settings(printer_);
    // Starting with one attribute shows that the list is really emptied. The call returns true
    // here because a value exists, unlike the queue without one, where it returns false and leaves
    // the list alone.
    AttributeBytesRawList out = settingsWith(1);
    EXPECT_TRUE(settings.GetDeviceSettingsRawListForDataModel(out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(settings.HasValidStoredChecksum());
}

} // namespace
