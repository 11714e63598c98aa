// The user property bag over an in-memory bag: passcodes named by their
// length range and the sentinel that is never stored, notification defaults,
// the text flags, user-interface modes, the stores and the failure rules.
#include "MemoryPropertyBag.h"

#include "protection/ProtectionSettings.h"
#include "stores/IPrintTicketAccess.h"
#include "stores/KelvoUserPropertyBag.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using corvane::testing::keyOf;
using corvane::testing::MemoryPropertyBag;
using corvane::testing::SettableCapabilities;

// Checks how the user property bag turns questions into named properties and what it makes of
// missing or refused reads. A test sets a passcode length range in the capabilities object and
// values in the in-memory bag, calls a getter or setter, and looks at the bag's contents as well
// as the returned value. The passcode forms without a range ask the capabilities and build the
// property name from the answer; the forms with one use their arguments. The last test needs no
// bag and checks a static lookup of namespace prefixes.
const std::u16string kSentinel = protection_settings::kSentinelSecurePrintPasscode;

class UserBag : public ::testing::Test {
protected:
    MemoryPropertyBag bag;
    SettableCapabilities capabilities;
    // Holds on to both objects: tests set the range and the properties after this is built, and
    // the next call sees them.
    KelvoUserPropertyBag user{bag, capabilities};
};

TEST_F(UserBag, WithoutALengthRangeThePasscodeIsNeitherReadNorWritten) {
    bag.putText(u"DefaultSecurePrintPasswordMin4Max10", u"AAAA");
    CXString value(u"kept");
    user.GetEncryptedAndHexEncodedDefaultSecurePrintPasscode(value);
    EXPECT_EQ(keyOf(value), u"kept");
    user.SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(CXString(u"BBBB"));
    EXPECT_EQ(bag.text(u"DefaultSecurePrintPasswordMin4Max10"), u"AAAA");
    // One text in all means that the setter did not make up a name either, such as one ending in
    // Min0Max0.
    EXPECT_EQ(bag.textCount(), 1u);
    EXPECT_EQ(capabilities.asked, 2);
}

TEST_F(UserBag, EachLengthRangeHasItsOwnPasscode) {
    // The name is built from the two numbers, so 6 and 12 give
    // DefaultSecurePrintPasswordMin6Max12, and a passcode saved for one range is not offered for
    // another.
    capabilities.range = {6, 12};
    user.SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(CXString(u"0123ABCD"));
    EXPECT_EQ(bag.text(u"DefaultSecurePrintPasswordMin6Max12"), u"0123ABCD");
    CXString value;
    user.GetEncryptedAndHexEncodedDefaultSecurePrintPasscode(value, 6, 12);
    EXPECT_EQ(keyOf(value), u"0123ABCD");

    user.SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(CXString(u"FFFF"), 4, 10);
    EXPECT_EQ(bag.text(u"DefaultSecurePrintPasswordMin4Max10"), u"FFFF");
    user.GetEncryptedAndHexEncodedDefaultSecurePrintPasscode(value);
    EXPECT_EQ(keyOf(value), u"0123ABCD"); // still the 6 to 12 one
    EXPECT_EQ(capabilities.asked, 2);     // the three-argument forms do not ask
}

TEST_F(UserBag, TheSentinelPasscodeIsNeverStored) {
    capabilities.range = {4, 10};
    // A value stored beforehand tells a refused write from one that replaced or cleared it.
    bag.putText(u"DefaultSecurePrintPasswordMin4Max10", u"STORED");
    ASSERT_EQ(kSentinel.size(), 20u);
    user.SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(CXString(kSentinel.c_str()));
    user.SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(CXString(kSentinel.c_str()), 4, 10);
    EXPECT_EQ(bag.text(u"DefaultSecurePrintPasswordMin4Max10"), u"STORED");

    // One letter in another case is an ordinary passcode.
    std::u16string differing = kSentinel;
    // Finds an upper-case letter, which the subtraction and addition below turn into its
    // lower-case form, A into a; the assertion keeps the index inside the text. Storing the result
    // shows that the comparison with the sentinel heeds case.
    const std::size_t letter = differing.find_first_of(u"ABCDEF");
    ASSERT_NE(letter, std::u16string::npos);
    differing[letter] = static_cast<char16_t>(differing[letter] - u'A' + u'a');
    user.SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(CXString(differing.c_str()));
    EXPECT_EQ(bag.text(u"DefaultSecurePrintPasswordMin4Max10"), differing);
    // So is the sentinel with more after it.
    const std::u16string longer = kSentinel + u"0";
    // 21 characters against the sentinel's 20: the whole text is compared, not just its beginning.
    user.SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(CXString(longer.c_str()), 4, 10);
    EXPECT_EQ(bag.text(u"DefaultSecurePrintPasswordMin4Max10"), longer);
}

TEST_F(UserBag, NotificationChoicesDefaultToOn) {
    struct Case {
        const char16_t* property;
        void (KelvoUserPropertyBag::*get)(CXString&) const;
        const char16_t* fallback;
    };
    const Case cases[] = {
        {u"Notification Alert Tone", &KelvoUserPropertyBag::GetNotificationAlertToneSetting,
         u"notification-alert-tone-on"},
        {u"Notify For Completed Jobs", &KelvoUserPropertyBag::GetNotifyCompletedJobs,
         u"notify-completed-jobs-on"},
        {u"Notify For Completed But Altered Jobs",
         &KelvoUserPropertyBag::GetNotifyCompletedButAlteredJobs,
         u"notify-completed-but-altered-jobs-on"},
        {u"Notify For Failed or Canceled Jobs",
         &KelvoUserPropertyBag::GetNotifyFailedOrCanceledJobs,
         u"notify-failed-or-canceled-jobs-on"},
    };
    for (const Case& c : cases) {
        // Each case runs through three states: property missing, present but empty, and set. The
        // first two give the fallback, and the last is handed out as it stands, even an off that
        // does not have the form of the fallbacks.
        CXString value(u"old");
        (user.*c.get)(value);
        EXPECT_EQ(keyOf(value), c.fallback);
        bag.putText(c.property, u"");
        (user.*c.get)(value);
        EXPECT_EQ(keyOf(value), c.fallback);
        bag.putText(c.property, u"off");
        (user.*c.get)(value);
        EXPECT_EQ(keyOf(value), u"off");
    }
    user.SetNotifyCompletedJobs(CXString(u"notify-completed-jobs-off"));
    EXPECT_EQ(bag.text(u"Notify For Completed Jobs"), u"notify-completed-jobs-off");
}

TEST_F(UserBag, TheStoreAppFlagsAreTexts) {
    EXPECT_FALSE(user.GetArePredefinedStoreAppOneTouchesLoaded()); // never set
    user.SetArePredefinedStoreAppOneTouchesLoaded(false);
    EXPECT_EQ(bag.text(u"ArePredefinedStoreAppOneTouchesLoaded"), u"false");
    EXPECT_FALSE(user.GetArePredefinedStoreAppOneTouchesLoaded());
    user.SetArePredefinedStoreAppOneTouchesLoaded(true);
    EXPECT_EQ(bag.text(u"ArePredefinedStoreAppOneTouchesLoaded"), u"true");
    EXPECT_TRUE(user.GetArePredefinedStoreAppOneTouchesLoaded());

    user.SetArePredefinedStoreAppSavedSettingsLoaded(true);
    EXPECT_TRUE(user.GetArePredefinedStoreAppSavedSettingsLoaded());
    // Empty text and exactly "false" read as false, while "true" and this spelling read as true,
    // so a writer must use the lower-case word to switch a flag off.
    bag.putText(u"ArePredefinedStoreAppSavedSettingsLoaded", u"False"); // not exactly "false"
    EXPECT_TRUE(user.GetArePredefinedStoreAppSavedSettingsLoaded());
}

TEST_F(UserBag, EachUiModeKeyHasItsOwnInteger) {
    user.SetUIMode(3, CXString(u"Print"));
    user.SetUIMode(7, CXString(u"Scan"));
    // An empty key still gives a usable name, UIMode with its trailing space, which stays apart
    // from the two longer ones.
    user.SetUIMode(9, CXString());
    EXPECT_EQ(user.GetUIMode(CXString(u"Print")), 3);
    EXPECT_EQ(user.GetUIMode(CXString(u"Scan")), 7);
    EXPECT_EQ(user.GetUIMode(CXString()), 9);
    EXPECT_EQ(bag.integer(u"UIMode "), 9);
    EXPECT_EQ(bag.integer(u"UIMode Print"), 3);
    bag.throwOnRead(u"UIMode Scan");
    EXPECT_THROW(user.GetUIMode(CXString(u"Scan")), std::runtime_error);
}

TEST_F(UserBag, DesktopAppGuidsReadAsEmptyTextWhenTheBagThrows) {
    bag.putText(u"DesktopAppGUIDs", u"{A};{B}");
    CXString value;
    user.GetDesktopAppGUIDs(value);
    EXPECT_EQ(keyOf(value), u"{A};{B}");
    // The value still holds the text of the first read, so the empty result shows that the getter
    // clears it when the read fails.
    bag.throwOnRead(u"DesktopAppGUIDs");
    user.GetDesktopAppGUIDs(value);
    EXPECT_TRUE(value.IsEmpty());

    bag.throwOnRead(u"DFA Profiles"); // other reads pass the failure on
    EXPECT_THROW(user.GetDfaProfiles(value), std::runtime_error);
}

TEST_F(UserBag, PlainPropertiesReadBackWhatWasWritten) {
    user.SetUserNameAndDomain(CXString(u"alice"), CXString(u"KELVO"));
    CXString name;
    CXString domain;
    user.GetUserNameAndDomain(name, domain);
    EXPECT_EQ(keyOf(name), u"alice");
    EXPECT_EQ(keyOf(domain), u"KELVO");
    EXPECT_EQ(bag.text(u"UserDomain"), u"KELVO");

    user.SetUnits(2);
    EXPECT_EQ(user.GetUnits(), 2);
    user.SetSavedJobPrintTimePopupFlag(true);
    EXPECT_TRUE(user.GetSavedJobPrintTimePopupFlag());
    user.SetJobType(CXString(u"secure"));
    user.SetShareDiagnosticDataUser(CXString(u"yes"));
    user.SetDfaProfiles(CXString(u"p1"));
    // One variable serves the getters below, so each has to replace what the last one left; the
    // final one, whose property was never written, has to turn p1 into empty text.
    CXString text;
    user.GetJobType(text);
    EXPECT_EQ(keyOf(text), u"secure");
    user.GetShareDiagnosticDataUser(text);
    EXPECT_EQ(keyOf(text), u"yes");
    user.GetDfaProfiles(text);
    EXPECT_EQ(keyOf(text), u"p1");
    user.GetEnforceIppForBidiValue(text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(user.AreUserPropertiesWritable());
}

TEST_F(UserBag, TheStoresAreBytesReadAsText) {
    // C3 A9 is one letter in UTF-8. Bytes above 7F have to come back unchanged both when read as
    // text and when read as bytes.
    const std::string xml = "<AnnotationStore>\xC3\xA9</AnnotationStore>";
    const ByteBuffer bytes(reinterpret_cast<const unsigned char*>(xml.data()),
                           static_cast<win::DWORD>(xml.size()));
    user.SetAnnotationStoreData(true, bytes);
    CPString text;
    user.GetAnnotationStoreData(true, text);
    EXPECT_EQ(text, CPString(xml));
    // The flag chooses between two properties: true wrote AnnotationStoreFax, so the other one is
    // still missing and its empty text replaces what was read before.
    user.GetAnnotationStoreData(false, text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(bag.bytes(u"AnnotationStoreFax").has_value());

    user.SetSavedSettingsStoreData(bytes);
    ByteBuffer saved;
    user.GetSavedSettingsStoreData(saved);
    EXPECT_EQ(saved, bytes);
}

TEST(PrintTicketNamespaces, PrefixesByValueAndEmptyTextOtherwise) {
    // The position in this table is the enum value, so a reordered enum would fail here: 0 is psk,
    // 7 is pskv12.
    const char* expected[] = {"psk", "ns000x", "xsi", "xsd", "psf", "psf2", "pskv11", "pskv12"};
    for (int value = 0; value < 8; ++value) {
        EXPECT_EQ(IPrintTicketAccess::GetPrintTicketNamespaceDisplayStringFromEnum(
                      static_cast<IPrintTicketAccess::PrintTicketNamespace>(value)),
                  CPString(expected[value]));
    }
    // 8 is the first value past the table, and the negative ones would lie before it, so both ends
    // of the range are tried.
    for (int value : {8, -1, INT_MIN, 1000, INT_MAX}) {
        EXPECT_TRUE(IPrintTicketAccess::GetPrintTicketNamespaceDisplayStringFromEnum(
                        static_cast<IPrintTicketAccess::PrintTicketNamespace>(value))
                        .isEmpty())
            << value;
    }
}

} // namespace
