// The current user's driver settings, kept in the print system's per-user
// property bag: each operation reads or writes one property of that bag, and
// nothing is cached. The passcode operations also ask the driver's
// capabilities for the permitted passcode length, since each length range has
// a passcode property of its own ("DefaultSecurePrintPasswordMin4Max10"). A
// passcode equal to the build's sentinel passcode is never stored: it stands
// for "keep the stored one".
//
// Exceptions of the user bag and the capabilities pass to the caller, except
// in GetDesktopAppGUIDs, which answers empty text instead. Concurrent calls
// are as safe as the bag and the capabilities behind it.
#pragma once

#include "CorvaneExport.h"
#include "stores/IDriverCapabilities.h"
#include "stores/IKelvoUserPropertiesAccess.h"
#include "stores/IPrinterPropertyBagAccess.h"

class KELVO_API KelvoUserPropertyBag : public IKelvoUserPropertiesAccess {
public:
    // Neither is owned; both must outlive this object.
    KelvoUserPropertyBag(IPrinterPropertyBagAccess& userBag, IDriverCapabilities& capabilities);
    ~KelvoUserPropertyBag() override;
    KelvoUserPropertyBag(const KelvoUserPropertyBag&) = delete;
    KelvoUserPropertyBag& operator=(const KelvoUserPropertyBag&) = delete;

    // Always true.
    bool AreUserPropertiesWritable() const override;
    // The passcode of the given length range; the capabilities are not asked.
    void GetEncryptedAndHexEncodedDefaultSecurePrintPasscode(CXString& value, unsigned int minimum,
                                                             unsigned int maximum) const override;
    // The passcode of the driver's length range; value is left alone when
    // the driver states none.
    void GetEncryptedAndHexEncodedDefaultSecurePrintPasscode(CXString& value) const override;
    void GetDfaProfiles(CXString& value) const override;
    int GetUnits() const override;
    void GetDesktopAppGUIDs(CXString& value) const override;
    // The integer of "UIMode " followed by the key (an empty key included).
    int GetUIMode(const CXString& modeKey) const override;
    // The four notification choices default to their "...-on" text when the
    // bag holds none.
    void GetNotificationAlertToneSetting(CXString& value) const override;
    void GetNotifyCompletedJobs(CXString& value) const override;
    void GetNotifyCompletedButAlteredJobs(CXString& value) const override;
    void GetNotifyFailedOrCanceledJobs(CXString& value) const override;
    // "AnnotationStoreFax" when fax, else "AnnotationStore", as UTF-8 text.
    void GetAnnotationStoreData(bool fax, CPString& text) const override;
    void GetSavedSettingsStoreData(ByteBuffer& bytes) const override;
    void GetUserNameAndDomain(CXString& userName, CXString& domain) const override;
    bool GetSavedJobPrintTimePopupFlag() const override;
    // False for empty text or exactly "false", true for any other text.
    bool GetArePredefinedStoreAppSavedSettingsLoaded() const override;
    bool GetArePredefinedStoreAppOneTouchesLoaded() const override;
    void GetJobType(CXString& value) const override;
    // Both write nothing for the sentinel passcode; the one-argument form
    // also writes nothing when the driver states no length range.
    void SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(const CXString& value,
                                                             unsigned int minimum,
                                                             unsigned int maximum) override;
    void SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(const CXString& value) override;
    void SetDfaProfiles(const CXString& value) override;
    void SetUnits(int units) override;
    void SetUIMode(int mode, const CXString& modeKey) override;
    void SetNotificationAlertToneSetting(const CXString& value) override;
    void SetNotifyCompletedJobs(const CXString& value) override;
    void SetNotifyCompletedButAlteredJobs(const CXString& value) override;
    void SetNotifyFailedOrCanceledJobs(const CXString& value) override;
    void SetAnnotationStoreData(bool fax, const ByteBuffer& bytes) override;
    void SetSavedSettingsStoreData(const ByteBuffer& bytes) override;
    void SetSavedJobPrintTimePopupFlag(bool flag) override;
    // Written as the text "true" or "false".
    void SetArePredefinedStoreAppSavedSettingsLoaded(bool loaded) override;
    void SetArePredefinedStoreAppOneTouchesLoaded(bool loaded) override;
    void SetJobType(const CXString& value) override;
    void SetUserNameAndDomain(const CXString& userName, const CXString& domain) override;
    void GetShareDiagnosticDataUser(CXString& value) const override;
    void SetShareDiagnosticDataUser(const CXString& value) override;
    void GetEnforceIppForBidiValue(CXString& value) const override;

private:
    IPrinterPropertyBagAccess& GetUserPropertyBagAccessInterface() { return m_userBag; }
    IPrinterPropertyBagAccess& GetUserPropertyBagAccessInterface() const { return m_userBag; }
    // The passcode property of the driver's length range; false when the
    // driver states none.
    bool GetDefaultPasswordPropertyName(CXString& name, bool flag) const;
    void readText(const char16_t* name, CXString& value) const;
    void readTextOrDefault(const char16_t* name, const char16_t* fallback, CXString& value) const;
    bool readFlagText(const char16_t* name) const;

    IPrinterPropertyBagAccess& m_userBag;
    IDriverCapabilities& m_capabilities;
};
