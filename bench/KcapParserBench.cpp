// The capabilities parser's two costs, each beside its peer on the same input:
//
// - a repeated three-part support question answered from the memo tables,
//   beside a std::map<std::vector<std::u16string>, bool> holding the same
//   paths and asked the same key;
// - the first question on a 1 MiB document (building the parser from the
//   bytes, parsing them and walking to the answer, then releasing it all),
//   beside libxml2's xmlReadMemory and xmlFreeDoc of the same bytes.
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

struct LargeKcap {
    std::string xml;
    int attributes = 0; // the question asks for the last one
};

// About 1 MiB of value lists.
LargeKcap largeKcap() {
    std::string lists;
    int attribute = 0;
    for (; lists.size() < (1u << 20); ++attribute) {
        lists += "<" + attributeName(attribute) + "-supported>";
        for (int v = 0; v < kValuesPerAttribute; ++v) {
            lists += "<v>" + valueName(v) + "</v>";
        }
        lists += "</" + attributeName(attribute) + "-supported>\n";
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<kcap><capabilities-attributes>"
                      "<job-creation-attributes-supported>";
    for (int a = 0; a < attribute; ++a) {
        xml += "<v>" + attributeName(a) + "</v>";
    }
    xml += "</job-creation-attributes-supported>\n" + lists + "</capabilities-attributes></kcap>";
    return {std::move(xml), attribute};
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

const LargeKcap& largeDocument() {
    static const LargeKcap document = largeKcap();
    return document;
}

void BM_FirstQuestionOnOneMebibyte_Library(benchmark::State& state) {
    const ByteBuffer bytes = bytesOf(largeDocument().xml);
    const CXString attribute = text(attributeName(largeDocument().attributes - 1));
    const CXString value = text(valueName(kValuesPerAttribute - 1));
    for (auto _ : state) {
        const SimpleKcapParser parser(bytes, kAllAttributes);
        if (!parser.IsVrssFeatureSupported(attribute, value)) {
            state.SkipWithError("the question found nothing");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_FirstQuestionOnOneMebibyte_Library)->Unit(benchmark::kMillisecond);

void BM_FirstQuestionOnOneMebibyte_LibxmlReadMemory(benchmark::State& state) {
    const std::string& bytes = largeDocument().xml;
    for (auto _ : state) {
        xmlDocPtr document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                           nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_FirstQuestionOnOneMebibyte_LibxmlReadMemory)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
