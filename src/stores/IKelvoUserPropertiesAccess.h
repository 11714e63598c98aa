// The current user's driver settings as typed operations: the default
// secure-print passcode, user name and domain, finishing profiles, units,
// user-interface modes, job notification choices, the annotation and
// saved-settings stores and the desktop application's flags.
// KelvoUserPropertyBag implements it over the user's property bag; the slot
// order is the exported layout.
#pragma once

#include "CorvaneExport.h"
#include "text/CPString.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

// Modules built against this header call by slot, so adding, removing or moving a virtual function
// in the middle shifts the later slots and breaks callers that aren't rebuilt. Most getters hand
// their value back through a reference and return no status.
class KELVO_API IKelvoUserPropertiesAccess {
public:
    IKelvoUserPropertiesAccess() = default;
    virtual ~IKelvoUserPropertiesAccess();

    // The setters return nothing, so this is the operation to ask beforehand whether a write can
    // take effect.
    virtual bool AreUserPropertiesWritable() const = 0;
    // The length range is part of the property's name, so a passcode stored under one pair of
    // bounds is not found under another. Read with the same bounds that were used to write.
    virtual void
    GetEncryptedAndHexEncodedDefaultSecurePrintPasscode(CXString& value, unsigned int minimum,
                                                        unsigned int maximum) const = 0;
    virtual void GetEncryptedAndHexEncodedDefaultSecurePrintPasscode(CXString& value) const = 0;
    virtual void GetDfaProfiles(CXString& value) const = 0;
    // Units travel as a plain number in both directions; the interface sets no range for them.
    virtual int GetUnits() const = 0;
    virtual void GetDesktopAppGUIDs(CXString& value) const = 0;
    // The key selects which mode is meant. It is the only argument here but comes second in
    // SetUIMode, after the mode.
    virtual int GetUIMode(const CXString& modeKey) const = 0;
    virtual void GetNotificationAlertToneSetting(CXString& value) const = 0;
    virtual void GetNotifyCompletedJobs(CXString& value) const = 0;
    virtual void GetNotifyCompletedButAlteredJobs(CXString& value) const = 0;
    virtual void GetNotifyFailedOrCanceledJobs(CXString& value) const = 0;
    // The store is read as text but written as bytes, so a caller that changes it must convert
    // before calling SetAnnotationStoreData. The fax flag must be the same in both calls to reach
    // the same store.
    virtual void GetAnnotationStoreData(bool fax, CPString& text) const = 0;
    virtual void GetSavedSettingsStoreData(ByteBuffer& bytes) const = 0;
    virtual void GetUserNameAndDomain(CXString& userName, CXString& domain) const = 0;
    // A plain bool can't tell a flag that was never stored from one stored as false; the same goes
    // for the two flags below.
    virtual bool GetSavedJobPrintTimePopupFlag() const = 0;
    virtual bool GetArePredefinedStoreAppSavedSettingsLoaded() const = 0;
    virtual bool GetArePredefinedStoreAppOneTouchesLoaded() const = 0;
    virtual void GetJobType(CXString& value) const = 0;
    virtual void SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(const CXString& value,
                                                                     unsigned int minimum,
                                                                     unsigned int maximum) = 0;
    virtual void SetEncryptedAndHexEncodedDefaultSecurePrintPasscode(const CXString& value) = 0;
    virtual void SetDfaProfiles(const CXString& value) = 0;
    virtual void SetUnits(int units) = 0;
    virtual void SetUIMode(int mode, const CXString& modeKey) = 0;
    virtual void SetNotificationAlertToneSetting(const CXString& value) = 0;
    virtual void SetNotifyCompletedJobs(const CXString& value) = 0;
    virtual void SetNotifyCompletedButAlteredJobs(const CXString& value) = 0;
    virtual void SetNotifyFailedOrCanceledJobs(const CXString& value) = 0;
    virtual void SetAnnotationStoreData(bool fax, const ByteBuffer& bytes) = 0;
    virtual void SetSavedSettingsStoreData(const ByteBuffer& bytes) = 0;
    virtual void SetSavedJobPrintTimePopupFlag(bool flag) = 0;
    virtual void SetArePredefinedStoreAppSavedSettingsLoaded(bool loaded) = 0;
    virtual void SetArePredefinedStoreAppOneTouchesLoaded(bool loaded) = 0;
    virtual void SetJobType(const CXString& value) = 0;
    // Both parts are passed together, so a caller changing one must supply the other as well.
    virtual void SetUserNameAndDomain(const CXString& userName, const CXString& domain) = 0;
    virtual void GetShareDiagnosticDataUser(CXString& value) const = 0;
    virtual void SetShareDiagnosticDataUser(const CXString& value) = 0;
    // This value has no setter here, so users of the interface can only read it; the same is true
    // of GetDesktopAppGUIDs.
    virtual void GetEnforceIppForBidiValue(CXString& value) const = 0;

protected:
    // Copying is left to derived classes, so code holding only an interface reference can't assign
    // one object's base part to another.
    IKelvoUserPropertiesAccess(const IKelvoUserPropertiesAccess&) = default;
    IKelvoUserPropertiesAccess& operator=(const IKelvoUserPropertiesAccess&) = default;
};
