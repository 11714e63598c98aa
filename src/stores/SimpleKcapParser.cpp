/*
 * Reads the capabilities document through layered memo tables. A set is filled from the list at
 * the same path, a list from the node there, and a node from a walk that starts at the root, which
 * is parsed on first need. Each layer stores its answer together with the name of the path part
 * that was missing, so misses are remembered as well as hits. A failure is caught where it
 * happens, and the answer left by it is stored like any other and not tried again.
 */
#include "stores/SimpleKcapParser.h"

#include "hosting/UtilitiesLibraryHost.h"
#include "text/format/InternalKelvoCP.h"
#include "xml/KelvoXmlParser.h"
#include "xml/XmlDomDocument.h"
#include "xml/XmlDomElement.h"
#include "xml/XmlDomNode.h"

SimpleKcapParser::SimpleKcapParser(const ByteBuffer& kcap,
                                   DriverProductData::PrintKpifAttributesEnum printedKpif)
    : m_document(kcap), m_printedKpif(printedKpif) {}

// Out of line: the members' types are complete here. The tables (holding
// nodes of the document) go first, then the root, then the parser.
SimpleKcapParser::~SimpleKcapParser() = default;

XmlDomNode* SimpleKcapParser::GetKcapRootXmlNode() const {
    // A parser without a root marks an earlier attempt that failed, and null is answered without
    // parsing again.
    if (m_parser || m_root) {
        return m_root.get();
    }
    try {
        // The parser is stored before it parses, so a failing parse is remembered. If its creation
        // throws, both members stay null and the next call tries again.
        m_parser = UtilitiesLibraryHost::CreateMicrosoftXmlParser(CXString(), false);
        // The load only reads the bytes; its interface takes them writable.
        unsigned char* bytes =
            m_document.empty() ? nullptr : const_cast<unsigned char*>(m_document.data());
        m_parser->parse(bytes, static_cast<unsigned long>(m_document.size()));
        m_root = m_parser->getDocument()->getDocumentElement()->getNode();
    } catch (...) {
        UtilitiesLibraryHost::CatchPossibleComErrorExceptionAndAssertUnreachable(
            "while parsing KCAP to get root node");
    }
    return m_root.get();
}

SimpleKcapParser::NodeAnswer SimpleKcapParser::walk(const KcapPath& path) const {
    NodeAnswer answer;
    // An empty path and an unreadable document both answer no node with empty miss text, so an
    // empty miss report alone does not prove that the element was found.
    if (path.empty()) {
        return answer;
    }
    try {
        const XmlDomNode* search = GetKcapRootXmlNode();
        if (search == nullptr) {
            return answer;
        }
        KlvSharedPtr<XmlDomNode> current;
        for (const CXString& part : path) {
            // Each part is sought only among the children of the node before it. For a path A, B,
            // C where A exists but B does not, the answer is no node and "B"; C is never looked
            // for.
            std::unique_ptr<XmlDomNode> found = search->FindNamedChildElementNode(part);
            if (!found->isValid()) {
                answer.second = part;
                return answer;
            }
            current = KlvSharedPtr<XmlDomNode>(found.release());
            // The assignment above may free the parent node that search still points to, so search
            // must move to the new one before the next round.
            search = current.get();
        }
        answer.first = std::move(current);
    } catch (...) {
        UtilitiesLibraryHost::CatchPossibleComErrorExceptionAndAssertUnreachable(
            "while parsing KCAP to search for");
        answer = NodeAnswer();
    }
    return answer;
}

KlvSharedPtr<XmlDomNode> SimpleKcapParser::GetKcapNode(const KcapPath& path, bool /*flag*/,
                                                       CXString* miss) const {
    const NodeAnswer* answer = m_nodes.find(path);
    if (answer == nullptr) {
        // A null look-up means the path was never asked, not that the element is absent. The flag
        // is no part of the key, so both flag values share one answer.
        answer = &m_nodes.store(path, walk(path));
    }
    if (miss != nullptr) {
        *miss = answer->second;
    }
    return answer->first;
}

KlvSharedPtr<XmlDomNode> SimpleKcapParser::GetKcapNode(const CXString& name, bool flag,
                                                       CXString* miss) const {
    // The name is sought directly below the document element, not under "capabilities-attributes".
    return GetKcapNode(KcapPath{name}, flag, miss);
}

std::vector<CXString> SimpleKcapParser::childValues(const XmlDomNode& list) const {
    // Declared outside the try block so that values read before a failure are kept: if the third
    // child throws, the first two are returned.
    std::vector<CXString> values;
    try {
        // The end of the children shows as an invalid node, not a null pointer. Child names are
        // not looked at, and values keep document order, duplicates included.
        for (std::unique_ptr<XmlDomNode> child = list.getFirstChild(); child->isValid();
             child = child->getNextSibling()) {
            values.push_back(child->GetTextValue());
        }
    } catch (...) {
        UtilitiesLibraryHost::CatchPossibleComErrorExceptionAndAssertUnreachable(
            InternalKelvoCP::formatToCPString("while parsing KCAP for the list of values under %s",
                                              ""));
    }
    return values;
}

const std::vector<CXString>& SimpleKcapParser::GetListOfValuesForKcapParent(const KcapPath& path,
                                                                            bool flag,
                                                                            CXString* miss) const {
    const ListAnswer* answer = m_lists.find(path);
    if (answer == nullptr) {
        ListAnswer read;
        const KlvSharedPtr<XmlDomNode> list = GetKcapNode(path, flag, &read.second);
        // An element without children also gives an empty list; a named miss part is what shows
        // that the element itself was not found.
        if (list) {
            read.first = childValues(*list);
        }
        answer = &m_lists.store(path, std::move(read));
    }
    if (miss != nullptr) {
        *miss = answer->second;
    }
    return answer->first;
}

const std::vector<CXString>& SimpleKcapParser::GetListOfValuesForKcapParent(const CXString& name,
                                                                            bool flag,
                                                                            CXString* miss) const {
    return GetListOfValuesForKcapParent(KcapPath{name}, flag, miss);
}

const KcapValueSet& SimpleKcapParser::GetSetOfValuesForKcapParent(const KcapPath& path, bool flag,
                                                                  CXString* miss) const {
    const SetAnswer* answer = m_sets.find(path);
    if (answer == nullptr) {
        SetAnswer read;
        // The reference points into m_lists, whose entries never move; the set takes its own
        // copies of the values.
        const std::vector<CXString>& values =
            GetListOfValuesForKcapParent(path, flag, &read.second);
        read.first.insert(values.begin(), values.end());
        answer = &m_sets.store(path, std::move(read));
    }
    if (miss != nullptr) {
        *miss = answer->second;
    }
    return answer->first;
}

CXString SimpleKcapParser::GetSimpleCapabilityAsString(const CXString& name, bool flag) const {
    CXString text;
    // The result of textAt is dropped here, so a missing element and one with empty text look
    // alike to the caller.
    textAt(KcapPath{CXString(u"capabilities-attributes"), name}, flag, text);
    return text;
}

bool SimpleKcapParser::textAt(const KcapPath& path, bool flag, CXString& text) const {
    const KlvSharedPtr<XmlDomNode> node = GetKcapNode(path, flag, nullptr);
    // False means only that no element was found, and text is then left untouched. A failing text
    // read further down still answers true, with empty text.
    if (!node) {
        return false;
    }
    try {
        text = node->GetTextValue();
    } catch (...) {
        UtilitiesLibraryHost::CatchPossibleComErrorExceptionAndAssertUnreachable(
            "while parsing KCAP to search for");
        text = CXString();
    }
    return true;
}
