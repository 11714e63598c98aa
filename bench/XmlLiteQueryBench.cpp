// Three path queries answered in one pass over a 4 MiB document, beside a
// libxml2 xmlTextReader loop that keeps the same element path and collects
// the same texts as UTF-16. The library's pass goes through the XmlLite
// reader interface (names and values handed out as UTF-16) and rewinds and
// re-reads its stream each time, as every pass does.
#include "text/CXString.h"
#include "values/ByteBuffer.h"
#include "xml/XmlLiteWrapper.h"

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <array>
#include <string>
#include <vector>

namespace {

// 4 << 20 is 4,194,304 bytes, a lower bound: the loop below tests the size before it adds an item,
// so the text ends up to one item and the closing tag above it.
constexpr std::size_t kDocumentBytes = 4u << 20;

// <Root><Item id='..'><Name>..</Name><Value>..</Value><Note>..</Note>
// <Extra><Deep>..</Deep></Extra></Item>...</Root>
std::string bigDocument() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>";
    for (int item = 0; xml.size() < kDocumentBytes; ++item) {
        const std::string n = std::to_string(item);
        xml += "\n  <Item id='" + n + "'><Name>item " + n + "</Name><Value>" + n +
               "</Value><Note>a note on item " + n + "</Note><Extra><Deep>d</Deep></Extra></Item>";
    }
    xml += "\n</Root>";
    return xml;
}

// Built on the first call and kept. Both benchmarks fetch it before their timed loops, so they
// parse the same bytes and building them is not timed.
const std::string& document() {
    static const std::string xml = bigDocument();
    return xml;
}

// The order matters: both benchmarks report the matches of index 0, the names, so their counters
// can be compared.
constexpr std::array<const char16_t*, 3> kPaths = {u"/Root/Item/Name", u"/Root/Item/Value",
                                                   u"/Root/Item/Note"};

void XmlLiteWrapperThreeQueries(benchmark::State& state) {
    const std::string& xml = document();
    XmlLiteWrapper wrapper;
    if (wrapper.LoadByteBufferAsReadOnly(
            ByteBuffer(reinterpret_cast<const unsigned char*>(xml.data()),
                       static_cast<win::DWORD>(xml.size()))) != 0) {
        state.SkipWithError("load failed");
        return;
    }
    std::size_t matches = 0;
    for (auto _ : state) {
        // New queries in each iteration, so no result carries over. The vector is complete before
        // the addresses of its elements are handed out; growing it later could move them.
        std::vector<XmlLiteWrapper::Query> queries(kPaths.begin(), kPaths.end());
        // What was attached in the previous iteration pointed into that iteration's vector, which
        // is gone by now, so it goes before the new addresses come in.
        wrapper.DetachAllQueries();
        for (XmlLiteWrapper::Query& query : queries) {
            wrapper.AttachQuery(&query);
        }
        benchmark::DoNotOptimize(wrapper.RunAttachedQueries());
        matches = static_cast<std::size_t>(queries[0].GetElementCount());
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(XmlLiteWrapperThreeQueries)->Unit(benchmark::kMillisecond);

// The conversion goes through the library's CXString and then copies into a std::u16string, so the
// peer pays for both.
std::u16string utf16Of(const xmlChar* utf8) {
    const CXString text(reinterpret_cast<const char*>(utf8));
    return std::u16string(static_cast<const char16_t*>(text), text.GetLength());
}

void LibXml2TextReaderThreeQueries(benchmark::State& state) {
    const std::string& xml = document();
    std::array<std::u16string, 3> paths;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        paths[i] = kPaths[i];
    }
    std::size_t matches = 0;
    for (auto _ : state) {
        std::array<std::vector<std::u16string>, 3> found;
        xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()),
                                                     nullptr, nullptr, XML_PARSE_NONET);
        std::u16string path;
        // 1 means a node was read; 0 at the end and -1 on an error both end the loop, and after an
        // error the counter comes out low.
        while (xmlTextReaderRead(reader) == 1) {
            switch (xmlTextReaderNodeType(reader)) {
            case XML_READER_TYPE_ELEMENT:
                // An empty element such as <a/> brings no end event, so its name would stay on the
                // path and spoil the later comparisons.
                if (xmlTextReaderIsEmptyElement(reader) != 1) {
                    path += u'/';
                    path += utf16Of(xmlTextReaderConstLocalName(reader));
                }
                break;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
                for (std::size_t i = 0; i < paths.size(); ++i) {
                    // The whole path must match, so the text under /Root/Item/Extra/Deep is read
                    // but not kept.
                    if (path == paths[i]) {
                        found[i].push_back(utf16Of(xmlTextReaderConstValue(reader)));
                    }
                }
                break;
            case XML_READER_TYPE_END_ELEMENT:
                // In "/Root/Item/Name" the last slash is at 10, which leaves "/Root/Item". In
                // "/Root" it is at 0 and the name stays, which no longer matters once the root has
                // ended.
                if (const std::size_t slash = path.rfind(u'/');
                    slash != std::u16string::npos && slash >= 2) {
                    path.resize(slash);
                }
                break;
            default:
                break;
            }
        }
        xmlFreeTextReader(reader);
        matches = found[0].size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(LibXml2TextReaderThreeQueries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
