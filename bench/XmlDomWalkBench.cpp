// The DOM helpers' tree walks over a 100,000-element document beside a plain
// libxml2 walk of the same document that compares the same names as UTF-16:
// a recursive count of one element name, and a recursive search for the one
// element of another name, which sits at the very end.
//
// Each step of the library's walk makes a wrapper object and a COM node
// object and reads the node's type, name and child count through COM, as
// the abstract DOM asks; the peer reads libxml2's fields directly.
#include "text/CPString.h"
#include "text/CXString.h"
#include "xml/MicrosoftXmlParser.h"
#include "xml/XmlDomDocument.h"
#include "xml/XmlDomElement.h"
#include "xml/XmlDomNode.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace {

constexpr int kGroups = 1000;
constexpr int kItemsPerGroup = 99; // with the groups, 100,000 elements and the target

// <catalogue><group n='..'><item>text</item>...</group>...<target/></catalogue>
std::string bigDocument() {
    std::string xml = "<catalogue>";
    for (int group = 0; group < kGroups; ++group) {
        xml += "<group n='" + std::to_string(group) + "'>";
        for (int item = 0; item < kItemsPerGroup; ++item) {
            xml += "<item>v</item>";
        }
        xml += "</group>";
    }
    xml += "<target/></catalogue>";
    return xml;
}

const std::string& documentText() {
    static const std::string text = bigDocument();
    return text;
}

// The name as UTF-16, as the DOM hands it out.
std::u16string wideName(const xmlChar* name) {
    std::u16string wide;
    for (; *name != 0; ++name) {
        wide += static_cast<char16_t>(*name);
    }
    return wide;
}

long countNamed(xmlNodePtr node, std::u16string_view wanted) {
    long count = 0;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (wideName(child->name) == wanted) {
            ++count;
        }
        if (child->children != nullptr) {
            count += countNamed(child, wanted);
        }
    }
    return count;
}

xmlNodePtr findNamed(xmlNodePtr node, std::u16string_view wanted) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (wideName(child->name) == wanted) {
            return child;
        }
        if (child->children != nullptr) {
            if (xmlNodePtr found = findNamed(child, wanted)) {
                return found;
            }
        }
    }
    return nullptr;
}

class LibxmlTree {
public:
    LibxmlTree()
        : document_(xmlReadMemory(documentText().data(), static_cast<int>(documentText().size()),
                                  nullptr, nullptr, XML_PARSE_NONET)) {}
    ~LibxmlTree() { xmlFreeDoc(document_); }
    xmlNodePtr root() const { return xmlDocGetRootElement(document_); }

private:
    xmlDocPtr document_;
};

class ParsedTree {
public:
    ParsedTree() : parser_(CXString(), false) {
        parser_.parse(CPString(documentText().c_str()));
        root_ = parser_.getDocument()->getDocumentElement()->getNode();
    }
    const XmlDomNode& root() const { return *root_; }

private:
    MicrosoftXmlParser parser_;
    std::unique_ptr<XmlDomNode> root_;
};

void BM_CountRecursive_Library(benchmark::State& state) {
    const ParsedTree tree;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.root().GetNumberOfElementNodesRecursive(u"item"));
    }
    state.SetItemsProcessed(state.iterations() * (kGroups * (kItemsPerGroup + 1) + 1));
}
BENCHMARK(BM_CountRecursive_Library)->Unit(benchmark::kMillisecond);

void BM_CountRecursive_LibxmlWalk(benchmark::State& state) {
    const LibxmlTree tree;
    for (auto _ : state) {
        benchmark::DoNotOptimize(countNamed(tree.root(), u"item"));
    }
    state.SetItemsProcessed(state.iterations() * (kGroups * (kItemsPerGroup + 1) + 1));
}
BENCHMARK(BM_CountRecursive_LibxmlWalk)->Unit(benchmark::kMillisecond);

void BM_FindRecursive_Library(benchmark::State& state) {
    const ParsedTree tree;
    const CXString wanted(u"target");
    for (auto _ : state) {
        auto found = tree.root().FindNamedChildElementNodeRecursive(wanted, 0);
        benchmark::DoNotOptimize(found->isValid());
    }
    state.SetItemsProcessed(state.iterations() * (kGroups * (kItemsPerGroup + 1) + 1));
}
BENCHMARK(BM_FindRecursive_Library)->Unit(benchmark::kMillisecond);

void BM_FindRecursive_LibxmlWalk(benchmark::State& state) {
    const LibxmlTree tree;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findNamed(tree.root(), u"target"));
    }
    state.SetItemsProcessed(state.iterations() * (kGroups * (kItemsPerGroup + 1) + 1));
}
BENCHMARK(BM_FindRecursive_LibxmlWalk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
