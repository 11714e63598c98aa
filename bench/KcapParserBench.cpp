// The capabilities parser's two costs, each beside its peer on the same input:
//
// - a repeated three-part support question answered from the memo tables,
//   beside a std::map<std::vector<std::u16string>, bool> holding the same
//   paths and asked the same key;
// - the first question on a 1 MiB document (building the parser from the
//   bytes, parsing them, reading the attribute list and one value list, then
//   releasing it all), beside libxml2's xmlReadMemory and xmlFreeDoc of the
//   same bytes.
#include "stores/SimpleKcapParser.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr auto kAllAttributes = DriverProductData::E_PRINT_KPIF_ALL_ATTRIBUTES;
constexpr int kAttributes = 64;
constexpr int kValuesPerAttribute = 8;

std::string attributeName(int index) {
    return "kelvo-attribute-" + std::to_string(index);
}

std::string valueName(int index) {
    return "value-" + std::to_string(index);
}

// Every attribute supported, with its values and, for each value, a context
// list of sub-values.
std::string smallKcap() {
    std::string xml = "<kcap><capabilities-attributes><job-creation-attributes-supported>";
    for (int a = 0; a < kAttributes; ++a) {
        xml += "<v>" + attributeName(a) + "</v>";
    }
    xml += "</job-creation-attributes-supported>";
    for (int a = 0; a < kAttributes; ++a) {
        xml += "<" + attributeName(a) + "-supported>";
        for (int v = 0; v < kValuesPerAttribute; ++v) {
            xml += "<v>" + valueName(v) + "</v>";
        }
        xml += "</" + attributeName(a) + "-supported><" + attributeName(a) + "-context>";
        for (int v = 0; v < kValuesPerAttribute; ++v) {
            xml += "<" + valueName(v) + "-supported><v>sub</v></" + valueName(v) + "-supported>";
        }
        xml += "</" + attributeName(a) + "-context>";
    }
    return xml + "</capabilities-attributes></kcap>";
}

// Two shapes of 1 MiB: a real device's (a few hundred job attributes, each
// with its list of supported values), and one whose attribute list itself
// is long, so that the first question reads some 9,000 values.
struct KcapShape {
    int attributes;
    int valuesPerAttribute;
};
constexpr KcapShape kDeviceShape{256, 240};
constexpr KcapShape kLongListShape{9000, 8};

std::string largeKcap(KcapShape shape) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<kcap><capabilities-attributes>"
                      "<job-creation-attributes-supported>";
    for (int a = 0; a < shape.attributes; ++a) {
        xml += "<v>" + attributeName(a) + "</v>";
    }
    xml += "</job-creation-attributes-supported>\n";
    for (int a = 0; a < shape.attributes; ++a) {
        xml += "<" + attributeName(a) + "-supported>";
        for (int v = 0; v < shape.valuesPerAttribute; ++v) {
            xml += "<v>" + valueName(v) + "</v>";
        }
        xml += "</" + attributeName(a) + "-supported>\n";
    }
    return xml + "</capabilities-attributes></kcap>";
}

ByteBuffer bytesOf(const std::string& text) {
    return ByteBuffer(reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<win::DWORD>(text.size()));
}

std::u16string wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

CXString text(const std::string& ascii) {
    return CXString(ascii.c_str());
}

// The question's three parts and every path the tables hold.
constexpr int kAskedAttribute = kAttributes / 2;
constexpr int kAskedValue = kValuesPerAttribute / 2;

void BM_RepeatedThreePartQuestion_Library(benchmark::State& state) {
    const SimpleKcapParser parser(bytesOf(smallKcap()), kAllAttributes);
    for (int a = 0; a < kAttributes; ++a) {
        for (int v = 0; v < kValuesPerAttribute; ++v) {
            parser.IsVrssFeatureSupported(text(attributeName(a)), text(valueName(v)),
                                          CXString(u"sub"));
        }
    }
    const CXString attribute = text(attributeName(kAskedAttribute));
    const CXString value = text(valueName(kAskedValue));
    const CXString subValue(u"sub");
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.IsVrssFeatureSupported(attribute, value, subValue));
    }
}
BENCHMARK(BM_RepeatedThreePartQuestion_Library);

void BM_RepeatedThreePartQuestion_StdMap(benchmark::State& state) {
    std::map<std::vector<std::u16string>, bool> answers;
    for (int a = 0; a < kAttributes; ++a) {
        for (int v = 0; v < kValuesPerAttribute; ++v) {
            answers[{wide(attributeName(a)), wide(valueName(v)), u"sub"}] = true;
        }
    }
    const std::vector<std::u16string> key{wide(attributeName(kAskedAttribute)),
                                          wide(valueName(kAskedValue)), u"sub"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(answers.find(key)->second);
    }
}
BENCHMARK(BM_RepeatedThreePartQuestion_StdMap);

// The first question asks for the last value of the last attribute.
void BM_FirstQuestion_Library(benchmark::State& state, KcapShape shape) {
    const ByteBuffer bytes = bytesOf(largeKcap(shape));
    const CXString attribute = text(attributeName(shape.attributes - 1));
    const CXString value = text(valueName(shape.valuesPerAttribute - 1));
    for (auto _ : state) {
        const SimpleKcapParser parser(bytes, kAllAttributes);
        if (!parser.IsVrssFeatureSupported(attribute, value)) {
            state.SkipWithError("the question found nothing");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_FirstQuestion_LibxmlReadMemory(benchmark::State& state, KcapShape shape) {
    const std::string bytes = largeKcap(shape);
    for (auto _ : state) {
        xmlDocPtr document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                           nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK_CAPTURE(BM_FirstQuestion_Library, DeviceShape, kDeviceShape)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstQuestion_LibxmlReadMemory, DeviceShape, kDeviceShape)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstQuestion_Library, LongListShape, kLongListShape)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstQuestion_LibxmlReadMemory, LongListShape, kLongListShape)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
