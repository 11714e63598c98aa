// What a driver model is and can do, read from its "ProductData.xml": the
// controller family and platform version, colour, the level of KPIF job-ticket
// support and the attributes a printed job ticket may carry, the KBDS and
// CBRS bidirectional levels, legacy bidirectional settings, optional features,
// the media-type translation and the models with their SNMP system object ids.
//
// Every answer but the model list is the text of one tag found by a plain
// byte search for "<tag>" and the following "</tag>" anywhere in the text
// (a tag written with attributes, or as an empty element, is not found; the
// first one wins), trimmed of white space. A missing tag gives the default
// of its question; nothing here throws for the content of the file.
//
// Four groups are read once and kept (KCPT, KBDS, CBRS, controller family
// with platform version); the caches are filled without a lock, so one object
// is questioned by one thread at a time.
#pragma once

#include "CorvaneExport.h"
#include "attributes/DataModelIds.h"
#include "text/CPString.h"
#include "text/CXString.h"

#include <cstdint>
#include <vector>

class KELVO_API DriverProductData {
public:
    // Which job attributes may appear in a printed KPIF job ticket.
    enum PrintKpifAttributesEnum : std::int32_t {
        E_PRINT_KPIF_ALL_ATTRIBUTES = 1,
        E_PRINT_KPIF_INSERTS_EXCEPTIONS = 2,
        E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS = 3,
        E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS_JOBORDERCOUNT = 4,
        E_PRINT_KPIF_INSERTS_EXCEPTIONS_JOBORDERCOUNT = 5,
        E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS_CAC = 6,
        E_PRINT_KPIF_NO_ATTRIBUTES = 7,
    };

    // Takes the ProductData.xml text (UTF-8) over; reads nothing yet.
    explicit DriverProductData(CPString&& text) noexcept;

    // The family of "ControllerFamily" (5001 when no known family is named)
    // and, with it, the platform version of "ControllerFamilyVersion".
    DataModelIds::tagValueEnum GetControllerFamily() const;
    double GetControllerPlatformVersion() const;

    bool IsColorCapableProduct() const;

    // From the number in "KCPTLevel" (0 when absent): any above 0, KFCI from
    // 1, full from 0.75, partial above 0 and below 0.75.
    bool IsAnyKpifSupportedAtAll() const;
    bool IsPrintStreamKFCICompliant() const;
    bool IsFullKpifSupported() const;
    bool IsPartialKpifSupported() const;

    // Supported when the tag holds text; level is its number (0 otherwise).
    bool IsKbdsSupported(double& level) const;
    bool IsKbdsSupported() const;
    bool IsCbrsSupported(double& level) const;
    bool IsCbrsSupported() const;

    CPString GetLegacyBidiTonerType() const;
    CPString GetLegacyBidiTrayTypeMapping() const;
    CPString GetReleaseDescriptorNoSpaces() const;

    // True unless the WSD and TCP monitor auto-configuration are both
    // "Supported" (any case).
    bool IsLegacyAutoConfigurationRequired() const;
    // Each true when its tag holds exactly "Available".
    bool IsLegacyBidiJobStatusSupported() const;
    bool IsNonKBDSEOJNotificationSupported() const;
    bool IsLDAPPhonebookSupported() const;
    bool IsEnvelopeWarningDialogSupported() const;
    bool RequiresHazelSeparatorPageFixUp() const;
    // Never for the SPRUCE family (8438).
    bool RequiresBothPJL_AND_KCPT() const;

    PrintKpifAttributesEnum GetPrintKpifAttributeSet() const;
    // 10814 office (also for an empty or unknown value), 10815 production,
    // 10816 mixed.
    DataModelIds::tagValueEnum GetKindOfMediaTypeTranslation() const;

    // Appends the "ModelName" of every printer model and the texts of its
    // "SysObjectIds" children, through the XML document; a parse failure
    // keeps what was appended before it. True when models is not empty and
    // ids holds at least as many entries (the caller's entries count too).
    bool GetModelsAndSysObjectIds(std::vector<CXString>& models,
                                  std::vector<CXString>& sysObjectIds) const;

    // The enumerator's name; "UNKNOWN!" for any other value.
    static CPString GetDebugDisplayString(PrintKpifAttributesEnum value);

private:
    CPString GetTopLevelCapabilityValueFromXml(const CPString& tag) const;
    double levelOfTag(const char* tag) const;
    bool tagIsLowerCase(const char* tag, const char* word) const;
    bool tagIs(const char* tag, const char* word) const;
    void GetKpifInformationFromProductDataKcptLevel() const;
    void readBidiLevel(const char* tag, bool& read, bool& supported, double& level) const;
    void collectModels(std::vector<CXString>& models, std::vector<CXString>& sysObjectIds) const;

    CPString m_text;
    mutable bool m_kcptRead = false;
    mutable double m_kcptLevel = 0.0;
    mutable bool m_anyKpif = false;
    mutable bool m_kfciCompliant = false;
    mutable bool m_fullKpif = false;
    mutable bool m_partialKpif = false;
    mutable bool m_kbdsRead = false;
    mutable bool m_kbdsSupported = false;
    mutable double m_kbdsLevel = 0.0;
    mutable bool m_cbrsRead = false;
    mutable bool m_cbrsSupported = false;
    mutable double m_cbrsLevel = 0.0;
    mutable bool m_familyRead = false;
    mutable DataModelIds::tagValueEnum m_controllerFamily = DataModelIds::VALUE_NOT_FOUND;
    mutable double m_platformVersion = 0.0;
};
