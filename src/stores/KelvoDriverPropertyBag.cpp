/*
 * Answers questions about the installed driver from the named properties of a single property bag.
 * Short text properties are read again on each call, while the larger documents are read on first
 * use and kept in members. Two of these work together: the product data says which attributes are
 * printed, the capabilities document says what the device supports, and one parser built from both
 * answers the feature questions. The const getters fill these members without taking a lock here,
 * so an object shared between threads needs synchronization outside it.
 */
#include "stores/KelvoDriverPropertyBag.h"

#include <initializer_list>

namespace {

constexpr std::int32_t kNoPdl = DataModelIds::VALUE_NOT_FOUND;

CXString propertyName(const char* fileName) {
    return CXString(fileName); // UTF-8, code page 65001
}

// Takes pointers because an initializer list of texts would copy each part once into the list and
// again into the vector. This way each part is copied once.
std::vector<CXString> pathOf(std::initializer_list<const CXString*> parts) {
    std::vector<CXString> path;
    path.reserve(parts.size());
    for (const CXString* part : parts) {
        path.push_back(*part);
    }
    return path;
}

} // namespace

// The bag is an abstract interface held by reference, not copied, so it must outlive this object.
KelvoDriverPropertyBag::KelvoDriverPropertyBag(IPrinterPropertyBagAccess& driverBag)
    : m_driverBag(driverBag) {}

KelvoDriverPropertyBag::~KelvoDriverPropertyBag() = default;

// Any exception from the bag becomes VALUE_NOT_FOUND, so callers need no handler. The stored
// number is cast without a range check and may be one the enumeration doesn't list.
DataModelIds::tagValueEnum KelvoDriverPropertyBag::GetPdl() {
    try {
        return static_cast<DataModelIds::tagValueEnum>(
            m_driverBag.GetInt32(CXString(u"FEAT_DRIVER_PDL")));
    } catch (...) {
        return static_cast<DataModelIds::tagValueEnum>(kNoPdl);
    }
}

// Relies on the bag giving empty text for a missing property. Unlike in GetPdl, an exception from
// the bag passes on to the caller.
CXString KelvoDriverPropertyBag::textProperty(const char16_t* name) {
    CXString value;
    m_driverBag.GetString(CXString(name), value);
    return value;
}

CXString KelvoDriverPropertyBag::GetProductModelName() {
    return textProperty(u"ProductModelName");
}

CXString KelvoDriverPropertyBag::GetDriverVersionNumberString() {
    return textProperty(u"DriverVersionNumber");
}

CXString KelvoDriverPropertyBag::GetPrintDriverId() {
    return textProperty(u"PrinterDriverID");
}

CXString KelvoDriverPropertyBag::GetDriverVersionNumberDateAndTimeString() {
    return textProperty(u"DriverVersionNumberDateAndTime");
}

// The name is stored as Base64 text: S1A= decodes to the two bytes 4B 50, which give KP. A missing
// property and one that decodes to nothing both give empty text.
CXString KelvoDriverPropertyBag::GetProductNameString() {
    CXString encoded = textProperty(u"ProductName");
    if (encoded.IsEmpty()) {
        return CXString();
    }
    const ByteBuffer bytes = encoded.Base64DecodeAsBinaryData();
    if (bytes.empty()) {
        return CXString();
    }
    // The length is passed because the decoded bytes carry no terminating null of their own.
    return CXString(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// An empty cache means "not read yet", so a document that is missing or empty is asked for again
// on each call. Once filled, the text stays as it is and later changes in the bag go unseen. Each
// cache member must be used with one file name only, or the first document read would be returned
// for the other. The reference points into this object and lives no longer than it does.
const CPString& KelvoDriverPropertyBag::cachedText(CPString& cache, const char* fileName) const {
    if (cache.isEmpty()) {
        m_driverBag.GetBytesAsText(propertyName(fileName), cache);
    }
    return cache;
}

// Works as cachedText does, but keeps the raw bytes with no conversion to text.
const ByteBuffer& KelvoDriverPropertyBag::cachedBytes(ByteBuffer& cache,
                                                      const char* fileName) const {
    if (cache.empty()) {
        m_driverBag.GetBytes(propertyName(fileName), cache);
    }
    return cache;
}

const ByteBuffer& KelvoDriverPropertyBag::GetProductKcap() const {
    return cachedBytes(m_kcap, "product.kcp");
}

const DriverProductData& KelvoDriverPropertyBag::GetDriverProductData() const {
    // The pointer, not the text, marks the data as loaded, so even an empty document is read only
    // once. If reading or construction throws, the pointer stays null and the next call tries
    // again.
    if (!m_productData) {
        CPString text;
        m_driverBag.GetBytesAsText(propertyName("ProductData.xml"), text);
        m_productData = std::make_unique<DriverProductData>(std::move(text));
    }
    return *m_productData;
}

const CPString& KelvoDriverPropertyBag::GetProductConstraintFeaturePriorityList() const {
    return cachedText(m_featurePriorityList, "XmlFeaturePriority.xml");
}

const CPString& KelvoDriverPropertyBag::GetProductXmlConstraints() const {
    return cachedText(m_constraints, "ProductConstraints.xcf");
}

const CPString& KelvoDriverPropertyBag::GetProductPdlDataXml() const {
    return cachedText(m_pdlData, "ProductPDL.xml");
}

const CPString& KelvoDriverPropertyBag::GetDefaultAnnotationStoreData() const {
    return cachedText(m_defaultAnnotationStore, "DefaultAnnotationStore.xml");
}

const ByteBuffer& KelvoDriverPropertyBag::GetDefaultSavedSettingsStoreData() const {
    return cachedBytes(m_defaultSavedSettingsStore, "DefaultSavedSettingsStore.xml");
}

// Builds the parser on first use and hands every caller the same one, so the documents are not
// parsed again for each question. The first call also loads the product data and the capabilities
// document.
KlvSharedPtr<SimpleKcapParser> KelvoDriverPropertyBag::GetSimpleKcapParser() const {
    if (!m_kcapParser) {
        const DriverProductData::PrintKpifAttributesEnum printed =
            GetDriverProductData().GetPrintKpifAttributeSet();
        m_kcapParser.reset(new SimpleKcapParser(GetProductKcap(), printed));
    }
    return m_kcapParser;
}

// These four overloads ask about the capabilities alone; whether the attribute is also printed in
// KPIF plays no part.
bool KelvoDriverPropertyBag::IsVrssFeatureSupportedByKcap(const CXString& attribute) const {
    return GetSimpleKcapParser()->IsVrssFeatureSupported(attribute);
}

bool KelvoDriverPropertyBag::IsVrssFeatureSupportedByKcap(const CXString& attribute,
                                                          const CXString& value) const {
    return GetSimpleKcapParser()->IsVrssFeatureSupported(attribute, value);
}

bool KelvoDriverPropertyBag::IsVrssFeatureSupportedByKcap(const CXString& attribute,
                                                          const CXString& value,
                                                          const CXString& subValue) const {
    return GetSimpleKcapParser()->IsVrssFeatureSupported(attribute, value, subValue);
}

bool KelvoDriverPropertyBag::IsVrssFeatureSupportedByKcap(const std::vector<CXString>& path) const {
    return GetSimpleKcapParser()->IsVrssFeatureSupported(path);
}

// The overloads with separate texts only build a path, so the decision is made in one place, the
// overload taking a vector. An attribute a with value b becomes the path {a, b}.
bool KelvoDriverPropertyBag::IsVrssFeatureSupportedAndOutputInKpif(
    const CXString& attribute) const {
    return IsVrssFeatureSupportedAndOutputInKpif(pathOf({&attribute}));
}

bool KelvoDriverPropertyBag::IsVrssFeatureSupportedAndOutputInKpif(const CXString& attribute,
                                                                   const CXString& value) const {
    return IsVrssFeatureSupportedAndOutputInKpif(pathOf({&attribute, &value}));
}

bool KelvoDriverPropertyBag::IsVrssFeatureSupportedAndOutputInKpif(const CXString& attribute,
                                                                   const CXString& value,
                                                                   const CXString& subValue) const {
    return IsVrssFeatureSupportedAndOutputInKpif(pathOf({&attribute, &value, &subValue}));
}

bool KelvoDriverPropertyBag::IsVrssFeatureSupportedAndOutputInKpif(
    const std::vector<CXString>& path) const {
    const DriverProductData& product = GetDriverProductData();
    // Tested first, so a product with no KPIF support gets its answer without the parser being
    // built.
    if (!product.IsAnyKpifSupportedAtAll()) {
        return false;
    }
    // With full support the capabilities alone decide. Otherwise the path must also be allowed in
    // the printed KPIF.
    if (product.IsFullKpifSupported()) {
        return GetSimpleKcapParser()->IsVrssFeatureSupported(path);
    }
    return GetSimpleKcapParser()->IsVrssFeatureSupportedAndAllowedInPrintedKpif(path);
}

// Both covers must pass; a device that supports only a front cover gives false.
bool KelvoDriverPropertyBag::AreCoversSupportedAndOutputInKpif() const {
    return IsVrssFeatureSupportedAndOutputInKpif(CXString(u"cover-front")) &&
           IsVrssFeatureSupportedAndOutputInKpif(CXString(u"cover-back"));
}

bool KelvoDriverPropertyBag::GetSecurePrintPasscodeLengthCapabilities(unsigned int& minimum,
                                                                      unsigned int& maximum) const {
    // With no bag behind the object there is nothing to read, so the parser is not built.
    if (m_driverBag.IsEmpty()) {
        return false;
    }
    // The range is read into signed locals and copied out only after every check, which leaves the
    // caller's bounds untouched on false. Negative values are refused because the cast would turn
    // -1 into 4294967295. A range of 4 to 10 sets 4 and 10 and returns true.
    int lower = 0;
    int upper = 0;
    if (!GetSimpleKcapParser()->GetRangeOfIntegerCapabilities(CXString(u"job-password-length"),
                                                              lower, upper) ||
        lower < 0 || upper < 0) {
        return false;
    }
    minimum = static_cast<unsigned int>(lower);
    maximum = static_cast<unsigned int>(upper);
    return true;
}

// This and the methods below only pass the question on to the product data. Whichever is called
// first loads the document, so it can take longer than later calls or throw.
DataModelIds::tagValueEnum KelvoDriverPropertyBag::GetControllerFamily() {
    return GetDriverProductData().GetControllerFamily();
}

double KelvoDriverPropertyBag::GetControllerPlatformVersion() const {
    return GetDriverProductData().GetControllerPlatformVersion();
}

bool KelvoDriverPropertyBag::GetModelsAndSysObjectIds(std::vector<CXString>& models,
                                                      std::vector<CXString>& sysObjectIds) {
    return GetDriverProductData().GetModelsAndSysObjectIds(models, sysObjectIds);
}

// Gives the same answer that IsVrssFeatureSupportedAndOutputInKpif tests first: when this is
// false, that method is false for every path.
bool KelvoDriverPropertyBag::IsAnyKpifSupportedAtAll() const {
    return GetDriverProductData().IsAnyKpifSupportedAtAll();
}

bool KelvoDriverPropertyBag::IsPrintStreamKFCICompliant() const {
    return GetDriverProductData().IsPrintStreamKFCICompliant();
}

bool KelvoDriverPropertyBag::IsFullKpifSupported() const {
    return GetDriverProductData().IsFullKpifSupported();
}

bool KelvoDriverPropertyBag::IsPartialKpifSupported() const {
    return GetDriverProductData().IsPartialKpifSupported();
}

// The level is an output filled by the product data, so use it only when the result is true.
bool KelvoDriverPropertyBag::IsKbdsSupported(double& level) const {
    return GetDriverProductData().IsKbdsSupported(level);
}

bool KelvoDriverPropertyBag::IsCbrsSupported(double& level) const {
    return GetDriverProductData().IsCbrsSupported(level);
}
