// The typed face of the installed V4 driver's property bag: the driver's
// identity strings and page description language, the product files the
// driver package places in the bag, and the questions answered from them. It
// owns the product data, shares one capabilities parser among its callers,
// and states the secure-print passcode length range from the capabilities
// document (IDriverCapabilities).
//
// Each product file is read once and kept for the bag's lifetime; a file the
// bag does not hold reads as empty and is asked for again at the next call.
// The product data and the parser stay once made. Exceptions of the driver
// bag, the product data and the parser pass to the caller, except in GetPdl.
// The caches are filled without a lock: one bag serves one thread at a time.
#pragma once

#include "CorvaneExport.h"
#include "attributes/DataModelIds.h"
#include "printing/DriverProductData.h"
#include "stores/IDriverCapabilities.h"
#include "stores/IPrinterPropertyBagAccess.h"
#include "stores/SimpleKcapParser.h"
#include "text/CPString.h"
#include "text/CXString.h"
#include "text/memory/KlvSharedPtr.h"
#include "values/ByteBuffer.h"

#include <memory>
#include <vector>

class KELVO_API KelvoDriverPropertyBag : public IDriverCapabilities {
public:
    // The bag is not owned and must outlive this object.
    explicit KelvoDriverPropertyBag(IPrinterPropertyBagAccess& driverBag);
    ~KelvoDriverPropertyBag() override;
    KelvoDriverPropertyBag(const KelvoDriverPropertyBag&) = delete;
    KelvoDriverPropertyBag& operator=(const KelvoDriverPropertyBag&) = delete;

    // Each asks the bag anew. GetPdl answers 5001 when the read throws.
    DataModelIds::tagValueEnum GetPdl();
    CXString GetProductModelName();
    CXString GetDriverVersionNumberString();
    CXString GetPrintDriverId();
    CXString GetDriverVersionNumberDateAndTimeString();
    // "ProductName" holds UTF-8 text in Base64; empty when it holds nothing.
    CXString GetProductNameString();

    const ByteBuffer& GetProductKcap() const;
    const DriverProductData& GetDriverProductData() const;
    const CPString& GetProductConstraintFeaturePriorityList() const;
    const CPString& GetProductXmlConstraints() const;
    const CPString& GetProductPdlDataXml() const;
    const CPString& GetDefaultAnnotationStoreData() const;
    const ByteBuffer& GetDefaultSavedSettingsStoreData() const;

    // The bag's one parser over "product.kcp", made on first use (also over
    // an empty document); a new reference each call.
    KlvSharedPtr<SimpleKcapParser> GetSimpleKcapParser() const;

    bool IsVrssFeatureSupportedByKcap(const CXString& attribute) const;
    bool IsVrssFeatureSupportedByKcap(const CXString& attribute, const CXString& value) const;
    bool IsVrssFeatureSupportedByKcap(const CXString& attribute, const CXString& value,
                                      const CXString& subValue) const;
    bool IsVrssFeatureSupportedByKcap(const std::vector<CXString>& path) const;

    // Supported by the device and carried in the KPIF job ticket: never
    // without any KPIF (the parser is then not asked), every supported path
    // with full KPIF, else what the printed-KPIF level admits.
    bool IsVrssFeatureSupportedAndOutputInKpif(const CXString& attribute) const;
    bool IsVrssFeatureSupportedAndOutputInKpif(const CXString& attribute,
                                               const CXString& value) const;
    bool IsVrssFeatureSupportedAndOutputInKpif(const CXString& attribute, const CXString& value,
                                               const CXString& subValue) const;
    bool IsVrssFeatureSupportedAndOutputInKpif(const std::vector<CXString>& path) const;
    // "cover-front", and only then "cover-back".
    bool AreCoversSupportedAndOutputInKpif() const;

    // The bounds of "job-password-length"; false, with both untouched, when
    // the bag is empty (nothing is read then) or the document states none,
    // or a negative bound, which no length can have.
    bool GetSecurePrintPasscodeLengthCapabilities(unsigned int& minimum,
                                                  unsigned int& maximum) const override;

    DataModelIds::tagValueEnum GetControllerFamily();
    double GetControllerPlatformVersion() const;
    bool GetModelsAndSysObjectIds(std::vector<CXString>& models,
                                  std::vector<CXString>& sysObjectIds);
    bool IsAnyKpifSupportedAtAll() const;
    bool IsPrintStreamKFCICompliant() const;
    bool IsFullKpifSupported() const;
    bool IsPartialKpifSupported() const;
    bool IsKbdsSupported(double& level) const;
    bool IsCbrsSupported(double& level) const;

    IPrinterPropertyBagAccess& GetDriverPropertyBagAccessInterface() { return m_driverBag; }
    const IPrinterPropertyBagAccess& GetDriverPropertyBagAccessInterface() const {
        return m_driverBag;
    }

private:
    CXString textProperty(const char16_t* name);
    const CPString& cachedText(CPString& cache, const char* fileName) const;
    const ByteBuffer& cachedBytes(ByteBuffer& cache, const char* fileName) const;

    IPrinterPropertyBagAccess& m_driverBag;
    mutable ByteBuffer m_kcap;
    mutable KlvSharedPtr<SimpleKcapParser> m_kcapParser;
    mutable std::unique_ptr<DriverProductData> m_productData;
    mutable CPString m_pdlData;
    mutable CPString m_featurePriorityList;
    mutable CPString m_constraints;
    mutable CPString m_defaultAnnotationStore;
    mutable ByteBuffer m_defaultSavedSettingsStore;
};
