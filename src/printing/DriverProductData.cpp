/*
 * Answers questions about a printer product from its product data, held as XML text. Nearly all
 * answers search that text for one tag and compare or convert what it encloses, without parsing
 * the document. The controller family, the KCPT level and the two bidi levels are worked out on
 * first request and kept behind read flags, while the other answers search again on each call.
 * Only the model and SysObjectId lists need nested, repeated elements, so they alone go through
 * the XML parser.
 */
#include "printing/DriverProductData.h"

#include "hosting/UtilitiesLibraryHost.h"
#include "values/Number.h"
#include "xml/KelvoXmlParser.h"
#include "xml/XmlDomDocument.h"
#include "xml/XmlDomElement.h"
#include "xml/XmlDomNode.h"

#include <memory>
#include <string_view>

namespace {

struct FamilyToken {
    const char* token;
    std::int32_t family;
};

// Tested in this order; the first token found in the upper-cased text wins.
constexpr FamilyToken kFamilyTokens[] = {
    {"ALDER", 8434},  {"BIRCH", 10961}, {"CEDAR", 8431},  {"HAZEL", 8433},  {"ASPEN", 8432},
    {"LINDEN", 8430}, {"WILLOW", 8435}, {"POPLAR", 8436}, {"SPRUCE", 8438},
};
// Must stay equal to the SPRUCE number in the table above, since RequiresBothPJL_AND_KCPT compares
// it with the family found there.
constexpr std::int32_t kSpruceFamily = 8438;

constexpr std::int32_t kOfficeMediaTypes = 10814;
constexpr std::int32_t kProductionMediaTypes = 10815;
constexpr std::int32_t kMixedMediaTypes = 10816;

struct PartialSupport {
    const char* text;
    DriverProductData::PrintKpifAttributesEnum set;
};

// The texts are compared whole with a lower-cased value, so they must be lower case here. Their
// order is free, although some contain others.
constexpr PartialSupport kPartialSupport[] = {
    {"inserts-exceptions", DriverProductData::E_PRINT_KPIF_INSERTS_EXCEPTIONS},
    {"covers-inserts-exceptions", DriverProductData::E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS},
    {"covers-inserts-exceptions-jobordercount",
     DriverProductData::E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS_JOBORDERCOUNT},
    {"inserts-exceptions-jobordercount",
     DriverProductData::E_PRINT_KPIF_INSERTS_EXCEPTIONS_JOBORDERCOUNT},
    {"covers-inserts-exceptions-cac",
     DriverProductData::E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS_CAC},
};

// Indexed by the distance from E_PRINT_KPIF_ALL_ATTRIBUTES, so the names must follow the
// enumeration's order without gaps.
constexpr const char* kAttributeSetNames[] = {
    "E_PRINT_KPIF_ALL_ATTRIBUTES",
    "E_PRINT_KPIF_INSERTS_EXCEPTIONS",
    "E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS",
    "E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS_JOBORDERCOUNT",
    "E_PRINT_KPIF_INSERTS_EXCEPTIONS_JOBORDERCOUNT",
    "E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS_CAC",
    "E_PRINT_KPIF_NO_ATTRIBUTES",
};

// The view borrows the string's bytes: the string must outlive it and stay unchanged while it is
// used.
std::string_view bytesOf(const CPString& text) {
    return {text.utf8RawBytes(), text.sizeOfUtf8RawBytes().value()};
}

CPString lowerCased(CPString text) {
    text.toLowerAscii();
    return text;
}

double numberOf(const CPString& value) {
    // A missing or empty tag therefore counts as level 0.
    if (value.isEmpty()) {
        return 0.0;
    }
    return Number(CXString(value.utf8RawBytes()), false).GetDoubleValue();
}

} // namespace

DriverProductData::DriverProductData(CPString&& text) noexcept : m_text(std::move(text)) {}

// The first "<tag>" in the text counts, at whatever depth it stands, and its name must match in
// case and carry no attributes. "<KCPTLevel> 0.75 </KCPTLevel>" gives "0.75". A missing opening or
// closing tag gives an empty string, which callers cannot tell from an empty element.
CPString DriverProductData::GetTopLevelCapabilityValueFromXml(const CPString& tag) const {
    const std::string_view text = bytesOf(m_text);
    const std::string name(bytesOf(tag));
    const std::string opening = "<" + name + ">";
    const std::string closing = "</" + name + ">";
    const std::size_t open = text.find(opening);
    if (open == std::string_view::npos) {
        return CPString();
    }
    const std::size_t start = open + opening.size();
    // Searched from the end of the opening tag, so a closing tag standing earlier in the text is
    // not taken.
    const std::size_t close = text.find(closing, start);
    if (close == std::string_view::npos) {
        return CPString();
    }
    CPString value(text.data() + start, close - start);
    // Blanks around the value would otherwise defeat the exact comparisons made by the callers.
    value.trimRight();
    value.trimLeft();
    return value;
}

double DriverProductData::levelOfTag(const char* tag) const {
    return numberOf(GetTopLevelCapabilityValueFromXml(tag));
}

// The word must be given in lower case: "Color" and "COLOR" both match "color", but nothing would
// match "Color".
bool DriverProductData::tagIsLowerCase(const char* tag, const char* word) const {
    return lowerCased(GetTopLevelCapabilityValueFromXml(tag)) == word;
}

// Case counts here, so "available" does not match "Available".
bool DriverProductData::tagIs(const char* tag, const char* word) const {
    return GetTopLevelCapabilityValueFromXml(tag) == word;
}

// Reads the family and the platform version together, once. When no token or no version is found,
// the member keeps the value it had before, and the text is not searched again.
DataModelIds::tagValueEnum DriverProductData::GetControllerFamily() const {
    if (m_familyRead) {
        return m_controllerFamily;
    }
    CPString family = GetTopLevelCapabilityValueFromXml("ControllerFamily");
    family.toUpperAscii();
    const std::string_view upper = bytesOf(family);
    for (const FamilyToken& entry : kFamilyTokens) {
        // A token may stand anywhere in the value: "Birch II" becomes "BIRCH II", contains BIRCH
        // and gives 10961.
        if (upper.find(entry.token) != std::string_view::npos) {
            m_controllerFamily = static_cast<DataModelIds::tagValueEnum>(entry.family);
            break;
        }
    }
    const CPString version = GetTopLevelCapabilityValueFromXml("ControllerFamilyVersion");
    if (!version.isEmpty()) {
        m_platformVersion = numberOf(version);
    }
    // Set last, so a read cut short by an exception is tried again at the next call.
    m_familyRead = true;
    return m_controllerFamily;
}

double DriverProductData::GetControllerPlatformVersion() const {
    // Called for its side effect: it fills the version along with the family.
    GetControllerFamily();
    return m_platformVersion;
}

bool DriverProductData::IsColorCapableProduct() const {
    return tagIsLowerCase("ColorCapability", "color");
}

// Derives all the KPIF flags from one level. No level or 0 sets none; 0.5 sets any and partial;
// 0.75 sets any and full; 1.0 adds KFCI compliance. Full and partial thus exclude each other. The
// query methods below call this first, since the flags mean nothing before it has run.
void DriverProductData::GetKpifInformationFromProductDataKcptLevel() const {
    if (m_kcptRead) {
        return;
    }
    m_kcptLevel = levelOfTag("KCPTLevel");
    m_anyKpif = m_kcptLevel > 0.0;
    m_kfciCompliant = m_kcptLevel >= 1.0;
    m_fullKpif = m_kcptLevel >= 0.75;
    m_partialKpif = m_anyKpif && !m_fullKpif;
    m_kcptRead = true;
}

bool DriverProductData::IsAnyKpifSupportedAtAll() const {
    GetKpifInformationFromProductDataKcptLevel();
    return m_anyKpif;
}

bool DriverProductData::IsPrintStreamKFCICompliant() const {
    GetKpifInformationFromProductDataKcptLevel();
    return m_kfciCompliant;
}

bool DriverProductData::IsFullKpifSupported() const {
    GetKpifInformationFromProductDataKcptLevel();
    return m_fullKpif;
}

bool DriverProductData::IsPartialKpifSupported() const {
    GetKpifInformationFromProductDataKcptLevel();
    return m_partialKpif;
}

// Shared by the KBDS and CBRS queries, each passing its own cached members. The presence of a
// value decides support, not its size: a level of "0" is supported with level 0. Without a value
// the level is left as it was.
void DriverProductData::readBidiLevel(const char* tag, bool& read, bool& supported,
                                      double& level) const {
    if (read) {
        return;
    }
    const CPString value = GetTopLevelCapabilityValueFromXml(tag);
    supported = !value.isEmpty();
    if (supported) {
        level = numberOf(value);
    }
    read = true;
}

bool DriverProductData::IsKbdsSupported(double& level) const {
    readBidiLevel("KBDSLevel", m_kbdsRead, m_kbdsSupported, m_kbdsLevel);
    // Handed out even when the answer is false, so the level is meaningful only together with a
    // true result.
    level = m_kbdsLevel;
    return m_kbdsSupported;
}

bool DriverProductData::IsKbdsSupported() const {
    double level = 0.0;
    return IsKbdsSupported(level);
}

bool DriverProductData::IsCbrsSupported(double& level) const {
    readBidiLevel("CBRLevel", m_cbrsRead, m_cbrsSupported, m_cbrsLevel);
    level = m_cbrsLevel;
    return m_cbrsSupported;
}

bool DriverProductData::IsCbrsSupported() const {
    double level = 0.0;
    return IsCbrsSupported(level);
}

CPString DriverProductData::GetLegacyBidiTonerType() const {
    return GetTopLevelCapabilityValueFromXml("LegacyBidiTonerType");
}

CPString DriverProductData::GetLegacyBidiTrayTypeMapping() const {
    return GetTopLevelCapabilityValueFromXml("LegacyBidiTrayTypeMapping");
}

CPString DriverProductData::GetReleaseDescriptorNoSpaces() const {
    return GetTopLevelCapabilityValueFromXml("ReleaseDescriptorNoSpaces");
}

bool DriverProductData::IsLegacyAutoConfigurationRequired() const {
    // Both monitors must say "supported" to make the legacy way unnecessary; one missing tag is
    // enough to require it.
    return !(tagIsLowerCase("MicrosoftWsdMonAutoConfig", "supported") &&
             tagIsLowerCase("MicrosoftTcpMonAutoConfig", "supported"));
}

bool DriverProductData::IsLegacyBidiJobStatusSupported() const {
    return tagIs("LegacyBidiJobStatusSupport", "Available");
}

bool DriverProductData::IsNonKBDSEOJNotificationSupported() const {
    return tagIs("NonKBDS_EOJSupport", "Available");
}

bool DriverProductData::IsLDAPPhonebookSupported() const {
    return tagIs("LDAPPhonebook", "Available");
}

bool DriverProductData::IsEnvelopeWarningDialogSupported() const {
    return tagIs("EnvelopePaperSizeWarningDialog", "Available");
}

bool DriverProductData::RequiresHazelSeparatorPageFixUp() const {
    return tagIsLowerCase("HazelControllerSepPageFixup", "true");
}

bool DriverProductData::RequiresBothPJL_AND_KCPT() const {
    // This family is answered before the tag is looked at, so its product data cannot turn the
    // requirement on.
    if (GetControllerFamily() == kSpruceFamily) {
        return false;
    }
    return tagIsLowerCase("RequiresKCPTAndPJLBoth", "true");
}

// The level decides first, and the partial-support text is read only for levels above 0 and below
// 0.75. At 0.5, "Inserts-Exceptions" gives E_PRINT_KPIF_INSERTS_EXCEPTIONS; at 0.75 the same text
// is ignored and all attributes are answered.
DriverProductData::PrintKpifAttributesEnum DriverProductData::GetPrintKpifAttributeSet() const {
    GetKpifInformationFromProductDataKcptLevel();
    if (!m_anyKpif) {
        return E_PRINT_KPIF_NO_ATTRIBUTES;
    }
    if (m_fullKpif) {
        return E_PRINT_KPIF_ALL_ATTRIBUTES;
    }
    const CPString partial = lowerCased(GetTopLevelCapabilityValueFromXml("KCPTPartialSupport"));
    for (const PartialSupport& entry : kPartialSupport) {
        if (partial == entry.text) {
            return entry.set;
        }
    }
    // Partial support with a missing or unlisted text falls back to this set.
    return E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS;
}

DataModelIds::tagValueEnum DriverProductData::GetKindOfMediaTypeTranslation() const {
    const CPString kind = lowerCased(GetTopLevelCapabilityValueFromXml("MediaTypeTranslation"));
    // Stays the answer for a missing tag and for any text other than the two tested below.
    std::int32_t value = kOfficeMediaTypes;
    if (kind == "production") {
        value = kProductionMediaTypes;
    } else if (kind == "mixed") {
        value = kMixedMediaTypes;
    }
    return static_cast<DataModelIds::tagValueEnum>(value);
}

// Appends to both lists as it walks, so an exception midway leaves the entries found so far. An
// element that is not found comes back as a node that is not valid, hence the isValid tests in
// place of null tests.
void DriverProductData::collectModels(std::vector<CXString>& models,
                                      std::vector<CXString>& sysObjectIds) const {
    const std::unique_ptr<KelvoXmlParser> parser =
        UtilitiesLibraryHost::CreateMicrosoftXmlParser(CXString(u"Don't know"), false);
    parser->parse(m_text);
    const std::unique_ptr<XmlDomNode> root = parser->getDocument()->getDocumentElement()->getNode();
    if (!root->isValid()) {
        return;
    }
    const std::unique_ptr<XmlDomNode> list = root->FindNamedChildElementNode(u"models");
    if (!list->isValid()) {
        return;
    }
    // Only the first model is found by name; the walk then takes each following sibling, whatever
    // it is called.
    for (std::unique_ptr<XmlDomNode> model = list->FindNamedChildElementNode(u"PrinterModel");
         model->isValid(); model = model->getNextSibling()) {
        const std::unique_ptr<XmlDomNode> name = model->FindNamedChildElementNode(u"ModelName");
        if (name->isValid()) {
            models.push_back(name->GetTextValue());
        }
        const std::unique_ptr<XmlDomNode> ids = model->FindNamedChildElementNode(u"SysObjectIds");
        if (!ids->isValid()) {
            // The model's name is already in its list by now, so a model without ids makes the two
            // lists differ in length.
            continue;
        }
        // Each child adds one id, so a model may have several, and an id's position does not tell
        // which model it belongs to.
        for (std::unique_ptr<XmlDomNode> id = ids->getFirstChild(); id->isValid();
             id = id->getNextSibling()) {
            sysObjectIds.push_back(id->GetTextValue());
        }
    }
}

bool DriverProductData::GetModelsAndSysObjectIds(std::vector<CXString>& models,
                                                 std::vector<CXString>& sysObjectIds) const {
    if (!m_text.isEmpty()) {
        try {
            collectModels(models, sysObjectIds);
        } catch (...) {
            UtilitiesLibraryHost::CatchPossibleComErrorExceptionAndAssertUnreachable(
                "while parsing ProductData.xml");
        }
    }
    // Compares totals only, including whatever the caller's lists already held: two models with
    // three ids and one id give 2 names and 4 ids, which passes. Entries gathered before a parse
    // failure count too, so the answer can still be true.
    return !models.empty() && sysObjectIds.size() >= models.size();
}

CPString DriverProductData::GetDebugDisplayString(PrintKpifAttributesEnum value) {
    // An enumeration variable can hold a number outside its named values, so the range is tested
    // before it becomes an index.
    if (value < E_PRINT_KPIF_ALL_ATTRIBUTES || value > E_PRINT_KPIF_NO_ATTRIBUTES) {
        return "UNKNOWN!";
    }
    return kAttributeSetNames[value - E_PRINT_KPIF_ALL_ATTRIBUTES];
}
