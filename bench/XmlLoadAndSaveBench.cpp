// Loading a 4 MiB UTF-8 document and serialising it plainly, beside libxml2
// doing the same on the same bytes (xmlReadMemory, then xmlDocDumpMemory).
// The library's run includes its UTF-8 check of the incoming bytes, the
// memory streams on both sides, the save into a global block and the hand-
// over to a sink.
#include "text/CPString.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"
#include "xml/MicrosoftXmlParser.h"
#include "xml/XmlOutputBufferCallback.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

namespace {

// Nested records with attributes, text, non-ASCII characters and escapes,
// about 4 MiB of UTF-8.
std::string fourMebibyteDocument() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><queues>";
    for (int i = 0; xml.size() < (std::size_t{4} << 20); ++i) {
        const std::string n = std::to_string(i);
        xml += "<queue id=\"q" + n +
               "\" driver=\"Kelvo Universal &amp; Co\"><name>Druckerwarteschlange "
               "\xC3\xBC" +
               n + "</name><port kind=\"tcp\">10.0.0." + std::to_string(i % 250) +
               "</port><settings><value k=\"duplex\">long-edge</value><value k=\"tray\">2 &lt; 3"
               "</value></settings></queue>";
    }
    return xml + "</queues>";
}

const std::string& documentBytes() {
    static const std::string bytes = fourMebibyteDocument();
    return bytes;
}

void BM_MicrosoftXmlParserLoadAndSave(benchmark::State& state) {
    std::string bytes = documentBytes();
    MicrosoftXmlParser parser(CXString(), false);
    ByteBuffer output;
    for (auto _ : state) {
        parser.parse(reinterpret_cast<unsigned char*>(bytes.data()),
                     static_cast<unsigned long>(bytes.size()));
        output.clear();
        XmlOutputBufferCallback sink(output);
        parser.convertToXmlStream(sink, false);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MicrosoftXmlParserLoadAndSave)->Unit(benchmark::kMillisecond);

void BM_Libxml2ReadMemoryAndDumpMemory(benchmark::State& state) {
    const std::string& bytes = documentBytes();
    for (auto _ : state) {
        xmlDocPtr document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                           nullptr, XML_PARSE_NONET);
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemory(document, &text, &size);
        benchmark::DoNotOptimize(text);
        xmlFree(text);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Libxml2ReadMemoryAndDumpMemory)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
