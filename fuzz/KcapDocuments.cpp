// Feeds arbitrary bytes to the capabilities parser and to the product data as
// their documents and asks every question of them. Nothing may leave a
// question: the parser catches what the XML layer raises, and the product
// data only searches text (its model list parses and catches).
#include "FuzzMachineFolder.h"

#include "printing/DriverProductData.h"
#include "stores/SimpleKcapParser.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void askTheCapabilities(const ByteBuffer& bytes, DriverProductData::PrintKpifAttributesEnum level) {
    const SimpleKcapParser parser(bytes, level);
    const CXString media(u"media");
    const CXString a4(u"a4");
    parser.IsVrssFeatureSupported(media);
    parser.IsVrssFeatureSupported(media, a4);
    parser.IsVrssFeatureSupported(CXString(u"finishings"), CXString(u"staple"), a4);
    parser.IsVrssFeatureRequired(CXString(u"copies"));
    parser.IsVrssFeatureSupportedAndAllowedInPrintedKpif(media, a4);
    int lower = 0;
    int upper = 0;
    parser.GetRangeOfIntegerCapabilities(CXString(u"copies"), lower, upper);
    bool fromDefaults = false;
    parser.GetFactoryDefaultValueAsString(media, fromDefaults, false);
    parser.GetFactoryDefaultValueAsInteger(CXString(u"copies"), fromDefaults, false);
    parser.GetCharactersSupportedCapabiltyForVrssAttribute(CXString(u"save-name"));
    parser.GetSupportedInstallableOptionFeaturesFromKcap();
    CXString miss;
    parser.GetSupportedFeatureOrValuesFromKcap(media, false, &miss);
}

void askTheProductData(const std::uint8_t* data, std::size_t size) {
    const DriverProductData product(CPString(reinterpret_cast<const char*>(data), size));
    product.GetControllerFamily();
    product.GetPrintKpifAttributeSet();
    double level = 0.0;
    product.IsKbdsSupported(level);
    product.IsCbrsSupported(level);
    product.IsLegacyAutoConfigurationRequired();
    product.RequiresBothPJL_AND_KCPT();
    product.GetKindOfMediaTypeTranslation();
    std::vector<CXString> models;
    std::vector<CXString> ids;
    product.GetModelsAndSysObjectIds(models, ids);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::useFreshMachineFolder("KcapDocuments");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteBuffer bytes(data, static_cast<win::DWORD>(size));
    const auto level =
        static_cast<DriverProductData::PrintKpifAttributesEnum>(size == 0 ? 0 : data[0] % 9);
    askTheCapabilities(bytes, level);
    askTheProductData(data, size);
    return 0;
}
