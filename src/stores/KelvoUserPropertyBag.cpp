/*
 * Maps typed user settings onto named properties of the user bag, handing values over in the bag's
 * own text, integer, boolean or byte form and keeping no copy here. Getters read through the const
 * accessor, many by way of readText, while setters write to m_userBag directly. A getter and its
 * setter therefore meet only in the property name, and the two spellings must stay equal. The
 * passcode calls first build that name from a length range, which either the caller gives or the
 * capabilities state.
 */
#include "stores/KelvoUserPropertyBag.h"

#include "protection/ProtectionSettings.h"

#include <string>
#include <string_view>

namespace {

// The passcode property of one length range. The bounds are written as the
// signed decimal numbers the stored names have always carried.
CXString passcodePropertyName(unsigned int minimum, unsigned int maximum) {
    // The casts decide the spelling of large bounds: 4294967295 is written as -1, so a range of 4
    // to that value ends in "Min4Max-1". Printing the unsigned number would name a different
    // property and miss a passcode stored under the signed spelling.
    const std::string name = "DefaultSecurePrintPasswordMin" +
                             std::to_string(static_cast<int>(minimum)) + "Max" +
                             std::to_string(static_cast<int>(maximum));
    return CXString(name.c_str());
}

// Every unit, case-sensitive, embedded NULs included.
bool isExactly(const CXString& value, std::u16string_view text) {
    // The explicit length is what makes embedded NULs count. A view made from the pointer alone
    // would stop at the first NUL, and the seven units of u"false\0x" would then pass for the five
    // of u"false".
    return std::u16string_view(value, static_cast<std::size_t>(value.GetLength())) == text;
}

// Compares the text as handed in, without decoding it, so one differing unit makes it an ordinary
// passcode that gets stored.
bool isSentinelPasscode(const CXString& value) {
    return isExactly(value, protection_settings::kSentinelSecurePrintPasscode);
}

// The space belongs to the name: key "A" gives "UIMode A". GetUIMode and SetUIMode both build the
// name here, which keeps them on the same property.
CXString uiModeName(const CXString& modeKey) {
    return CXString(u"UIMode ") + modeKey;
}

// Fax and non-fax annotations are separate properties, so writing one leaves the other as it was.
CXString annotationStoreName(bool fax) {
    return CXString(fax ? u"AnnotationStoreFax" : u"AnnotationStore");
}

// The lower-case spelling matters, because readFlagText takes only exactly "false" as a stored
// false; "False" would read back as true.
CXString flagText(bool flag) {
    return CXString(flag ? u"true" : u"false");
}

} // namespace

// Only binds the references; the capabilities are first asked when a passcode call comes without a
// length range.
KelvoUserPropertyBag::KelvoUserPropertyBag(IPrinterPropertyBagAccess& userBag,
                                           IDriverCapabilities& capabilities)
    : m_userBag(userBag), m_capabilities(capabilities) {}

KelvoUserPropertyBag::~KelvoUserPropertyBag() = default;

// Answers without consulting the bag, so a later write can still throw.
bool KelvoUserPropertyBag::AreUserPropertiesWritable() const {
    return true;
}

void KelvoUserPropertyBag::readText(const char16_t* name, CXString& value) const {
    GetUserPropertyBagAccessInterface().GetString(CXString(name), value);
}

void KelvoUserPropertyBag::readTextOrDefault(const char16_t* name, const char16_t* fallback,
                                             CXString& value) const {
    readText(name, value);
    // Empty text is the only sign of a missing choice, so a property stored as empty text answers
    // the fallback too. The fallback goes to the caller only and is not written to the bag.
    if (value.IsEmpty()) {
        value = fallback;
    }
}

// Any text but the two false forms counts as true, "0" and "False" included. The local string
// starts empty, so nothing the caller held can influence the answer.
bool KelvoUserPropertyBag::readFlagText(const char16_t* name) const {
    CXString text;
    readText(name, text);
    return !text.IsEmpty() && !isExactly(text, u"false");
}

bool KelvoUserPropertyBag::GetDefaultPasswordPropertyName(CXString& name, bool /*flag*/) const {
    unsigned int minimum = 4;
    unsigned int maximum = 10;
    // A false answer leaves before a name is built, so 4 and 10 are no fallback range: they would
    // enter the name only if the capabilities answered true without writing a bound.
    if (!m_capabilities.GetSecurePrintPasscodeLengthCapabilities(minimum, maximum)) {
        return false;
    }
    name = passcodePropertyName(minimum, maximum);
    return true;
}

// The range only selects the property and is not checked against the driver's; a minimum above the
// maximum simply names another property. The value comes back as stored, still encrypted and
// hex-encoded.
void KelvoUserPropertyBag::GetEncryptedAndHexEncodedDefaultSecurePrintPasscode(
    CXString& value, unsigned int minimum, unsigned int maximum) const {
    GetUserPropertyBagAccessInterface().GetString(passcodePropertyName(minimum, maximum), value);
}

void KelvoUserPropertyBag::GetEncryptedAndHexEncodedDefaultSecurePrintPasscode(
    CXString& value) const {
    CXString name;
    // The range is asked for on each call. If the driver's range changes, this reads a different
    // property, and the passcode under the former range stays in the bag unread.
    if (GetDefaultPasswordPropertyName(name, false)) {
        GetUserPropertyBagAccessInterface().GetString(name, value);
    }
}

void KelvoUserPropertyBag::SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(
    const CXString& value, unsigned int minimum, unsigned int maximum) {
    // A sentinel is dropped silently: the stored passcode stays, and the caller gets no sign that
    // nothing was written.
    if (!isSentinelPasscode(value)) {
        m_userBag.SetString(passcodePropertyName(minimum, maximum), value);
    }
}

void KelvoUserPropertyBag::SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(
    const CXString& value) {
    CXString name;
    // The sentinel test comes first, so a call that would store nothing does not make the
    // capabilities look up the length range.
    if (!isSentinelPasscode(value) && GetDefaultPasswordPropertyName(name, false)) {
        m_userBag.SetString(name, value);
    }
}

void KelvoUserPropertyBag::GetDfaProfiles(CXString& value) const {
    readText(u"DFA Profiles", value);
}

int KelvoUserPropertyBag::GetUnits() const {
    return GetUserPropertyBagAccessInterface().GetInt32(CXString(u"Units"));
}

void KelvoUserPropertyBag::GetDesktopAppGUIDs(CXString& value) const {
    try {
        readText(u"DesktopAppGUIDs", value);
    } catch (...) {
        // Clears whatever the failed read may have left in value. The caller cannot tell this from
        // a property that holds empty text.
        value = CXString();
    }
}

int KelvoUserPropertyBag::GetUIMode(const CXString& modeKey) const {
    return GetUserPropertyBagAccessInterface().GetInt32(uiModeName(modeKey));
}

void KelvoUserPropertyBag::GetNotificationAlertToneSetting(CXString& value) const {
    readTextOrDefault(u"Notification Alert Tone", u"notification-alert-tone-on", value);
}

void KelvoUserPropertyBag::GetNotifyCompletedJobs(CXString& value) const {
    readTextOrDefault(u"Notify For Completed Jobs", u"notify-completed-jobs-on", value);
}

void KelvoUserPropertyBag::GetNotifyCompletedButAlteredJobs(CXString& value) const {
    readTextOrDefault(u"Notify For Completed But Altered Jobs",
                      u"notify-completed-but-altered-jobs-on", value);
}

void KelvoUserPropertyBag::GetNotifyFailedOrCanceledJobs(CXString& value) const {
    readTextOrDefault(u"Notify For Failed or Canceled Jobs", u"notify-failed-or-canceled-jobs-on",
                      value);
}

// Read as text although SetAnnotationStoreData writes raw bytes, so those bytes must already be
// UTF-8.
void KelvoUserPropertyBag::GetAnnotationStoreData(bool fax, CPString& text) const {
    GetUserPropertyBagAccessInterface().GetBytesAsText(annotationStoreName(fax), text);
}

void KelvoUserPropertyBag::GetSavedSettingsStoreData(ByteBuffer& bytes) const {
    GetUserPropertyBagAccessInterface().GetBytes(CXString(u"SavedSettingsStore"), bytes);
}

// Two separate reads: if the second throws, userName may already have been overwritten while
// domain has not.
void KelvoUserPropertyBag::GetUserNameAndDomain(CXString& userName, CXString& domain) const {
    readText(u"UserName", userName);
    readText(u"UserDomain", domain);
}

bool KelvoUserPropertyBag::GetSavedJobPrintTimePopupFlag() const {
    return GetUserPropertyBagAccessInterface().GetBool(CXString(u"DisplaySavedJobPrintTimePopup"));
}

// Kept as text, unlike the print-time popup flag, which uses the bag's boolean form; getter and
// setter must change form together.
bool KelvoUserPropertyBag::GetArePredefinedStoreAppSavedSettingsLoaded() const {
    return readFlagText(u"ArePredefinedStoreAppSavedSettingsLoaded");
}

bool KelvoUserPropertyBag::GetArePredefinedStoreAppOneTouchesLoaded() const {
    return readFlagText(u"ArePredefinedStoreAppOneTouchesLoaded");
}

void KelvoUserPropertyBag::GetJobType(CXString& value) const {
    readText(u"JobType", value);
}

void KelvoUserPropertyBag::SetDfaProfiles(const CXString& value) {
    m_userBag.SetString(CXString(u"DFA Profiles"), value);
}

void KelvoUserPropertyBag::SetUnits(int units) {
    m_userBag.SetInt32(CXString(u"Units"), units);
}

void KelvoUserPropertyBag::SetUIMode(int mode, const CXString& modeKey) {
    m_userBag.SetInt32(uiModeName(modeKey), mode);
}

// The text is stored unchecked; storing empty text makes the getter answer its "-on" default
// again.
void KelvoUserPropertyBag::SetNotificationAlertToneSetting(const CXString& value) {
    m_userBag.SetString(CXString(u"Notification Alert Tone"), value);
}

void KelvoUserPropertyBag::SetNotifyCompletedJobs(const CXString& value) {
    m_userBag.SetString(CXString(u"Notify For Completed Jobs"), value);
}

void KelvoUserPropertyBag::SetNotifyCompletedButAlteredJobs(const CXString& value) {
    m_userBag.SetString(CXString(u"Notify For Completed But Altered Jobs"), value);
}

void KelvoUserPropertyBag::SetNotifyFailedOrCanceledJobs(const CXString& value) {
    m_userBag.SetString(CXString(u"Notify For Failed or Canceled Jobs"), value);
}

void KelvoUserPropertyBag::SetAnnotationStoreData(bool fax, const ByteBuffer& bytes) {
    m_userBag.SetBytes(annotationStoreName(fax), bytes);
}

void KelvoUserPropertyBag::SetSavedSettingsStoreData(const ByteBuffer& bytes) {
    m_userBag.SetBytes(CXString(u"SavedSettingsStore"), bytes);
}

void KelvoUserPropertyBag::SetSavedJobPrintTimePopupFlag(bool flag) {
    m_userBag.SetBool(CXString(u"DisplaySavedJobPrintTimePopup"), flag);
}

void KelvoUserPropertyBag::SetArePredefinedStoreAppSavedSettingsLoaded(bool loaded) {
    m_userBag.SetString(CXString(u"ArePredefinedStoreAppSavedSettingsLoaded"), flagText(loaded));
}

void KelvoUserPropertyBag::SetArePredefinedStoreAppOneTouchesLoaded(bool loaded) {
    m_userBag.SetString(CXString(u"ArePredefinedStoreAppOneTouchesLoaded"), flagText(loaded));
}

void KelvoUserPropertyBag::SetJobType(const CXString& value) {
    m_userBag.SetString(CXString(u"JobType"), value);
}

// The two writes are not atomic: if the second throws, the new user name stands beside the old
// domain.
void KelvoUserPropertyBag::SetUserNameAndDomain(const CXString& userName, const CXString& domain) {
    m_userBag.SetString(CXString(u"UserName"), userName);
    m_userBag.SetString(CXString(u"UserDomain"), domain);
}

void KelvoUserPropertyBag::GetShareDiagnosticDataUser(CXString& value) const {
    readText(u"ShareDiagnosticDataUser", value);
}

void KelvoUserPropertyBag::SetShareDiagnosticDataUser(const CXString& value) {
    m_userBag.SetString(CXString(u"ShareDiagnosticDataUser"), value);
}

// This class has no setter for the property; it is only read here.
void KelvoUserPropertyBag::GetEnforceIppForBidiValue(CXString& value) const {
    readText(u"EnforceIppForBidi", value);
}
