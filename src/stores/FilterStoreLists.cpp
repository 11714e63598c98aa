// FilterStore: the XML filter lists and their entries. A list file's
// document element has one child per entry, the entry being the child's
// "name" attribute: "file name,CLSID,CLASS.rank".
#include "stores/FilterStore.h"

#include "platform/com/Apartment.h"
#include "platform/com/ComInstances.h"
#include "platform/com/ComPtr.h"
#include "platform/xml/MsXml.h"
#include "system/com/SafeCoInitialize.h"
#include "system/files/SimpleFile.h"
#include "xml/ComText.h"

namespace {

// The "name" attribute of a node; false when the node has none or a step fails.
bool nameAttributeOf(win::IXMLDOMNode& node, CXString& name) {
    win::ComPtr<win::IXMLDOMNamedNodeMap> attributes;
    // MSXML answers S_FALSE with a null pointer for something absent, which FAILED would let
    // through; hence the comparison with S_OK.
    if (node.get_attributes(attributes.put()) != win::S_OK || !attributes) {
        return false;
    }
    const ComText::BstrArgument attributeName(CXString(u"name"));
    win::ComPtr<win::IXMLDOMNode> attribute;
    if (attributes->getNamedItem(attributeName.get(), attribute.put()) != win::S_OK || !attribute) {
        return false;
    }
    win::VARIANT value;
    win::VariantInit(&value);
    if (win::FAILED(attribute->get_nodeValue(&value))) {
        return false;
    }
    name = ComText::takeVariantText(value);
    return true;
}

// A failed step before the loop gives an empty list, while a child that cannot be read is just
// left out.
std::vector<CXString> entriesOf(win::IXMLDOMDocument& document) {
    std::vector<CXString> entries;
    win::ComPtr<win::IXMLDOMElement> root;
    if (document.get_documentElement(root.put()) != win::S_OK || !root) {
        return entries;
    }
    win::ComPtr<win::IXMLDOMNodeList> children;
    win::LONG count = 0;
    if (root->get_childNodes(children.put()) != win::S_OK || !children ||
        children->get_length(&count) != win::S_OK) {
        return entries;
    }
    for (win::LONG index = 0; index < count; ++index) {
        win::ComPtr<win::IXMLDOMNode> child;
        CXString name;
        // Children such as comments and text have no attributes and are passed over here.
        if (children->get_item(index, child.put()) == win::S_OK && child &&
            nameAttributeOf(*child.get(), name)) {
            entries.push_back(name);
        }
    }
    return entries;
}

} // namespace

std::vector<CXString> FilterStore::GetFilterListFromXml(const CXString& path) {
    // Declared before the COM pointers so that it is destroyed after they have released their
    // objects.
    SafeCoInitialize com;
    const win::HRESULT initialized = com.TryInitializeCom(win::COINIT_MULTITHREADED, false);
    // RPC_E_CHANGED_MODE means the thread already runs COM in another apartment model, which still
    // lets the document be created.
    if (win::FAILED(initialized) && initialized != win::RPC_E_CHANGED_MODE) {
        return {};
    }
    if (!SimpleFile::DoesFileExist2(path)) {
        return {};
    }
    win::ComPtr<win::IXMLDOMDocument> document;
    if (win::FAILED(win::CoCreateInstance(win::CLSID_DOMDocument60, nullptr, win::CLSCTX_ALL,
                                          win::IID_IXMLDOMDocument, document.putVoid())) ||
        !document) {
        return {};
    }
    const ComText::StringVariant source(path);
    win::VARIANT_BOOL loaded = win::VARIANT_FALSE;
    if (document->load(source.get(), &loaded) != win::S_OK || loaded == win::VARIANT_FALSE) {
        return {};
    }
    return entriesOf(*document.get());
}

bool FilterStore::InitializeTargetFilterList(std::vector<CXString> list) {
    // Both lists start over, so entries of a desktop list that was turned down do not mix with the
    // driver's default list.
    m_targetFilters.clear();
    m_otherGroupFilterNames.clear();
    bool wellFormed = true;
    for (const CXString& entry : list) {
        std::vector<CXString> fields = entry.Tokenize(u',');
        if (fields.size() == 1) {
            continue;
        }
        if (fields.size() != 3) {
            wellFormed = false;
            continue;
        }
        // For an entry ending in IMPOSITION.2 the priority becomes 3000 << 16 | 2, or 0x0BB80002;
        // a document store lists the filter, a stream store only notes its name.
        CTargetFilter filter(CTargetFilter::kNoPriority, win::GUID{}, fields[0], CXString(),
                             CTargetFilter::ACTION_INVALID);
        if (!GetClassificationAndRank(fields[2], &filter.m_priority) ||
            !StringToCLSID(fields[1], filter.m_clsid)) {
            wellFormed = false;
            continue;
        }
        if (DoesFilterPriorityMatchCurrentGroup(filter.m_priority)) {
            // A repeated entry is refused by AddTargetFilter, but the answer is ignored, so it
            // does not make the list malformed.
            AddTargetFilter(filter);
        } else {
            // Kept because resolveDesktopListPaths checks these DLLs too: a desktop list is
            // accepted or refused as a whole.
            m_otherGroupFilterNames.push_back(filter.m_name);
        }
    }
    return wellFormed;
}

bool FilterStore::ProcessAddRemoveReplaceActionsForTargetFilterList(
    const std::vector<CTargetFilter>& overrides) {
    bool applied = true;
    for (const CTargetFilter& filter : overrides) {
        // An override for another group is no failure; a list with nothing for this group gives
        // true.
        if (!DoesFilterPriorityMatchCurrentGroup(filter.m_priority)) {
            continue;
        }
        switch (filter.m_action) {
        case CTargetFilter::ACTION_NONE:
            break;
        case CTargetFilter::ACTION_ADD:
            // The call stands left of && so that it runs even after an earlier override has
            // failed.
            applied = AddTargetFilter(filter) && applied;
            break;
        case CTargetFilter::ACTION_ADD_OR_REPLACE:
            // The answer is ignored, as having nothing to replace is allowed here, unlike in
            // ACTION_REPLACE.
            RemoveTargetFilter(filter.m_clsid);
            applied = AddTargetFilter(filter) && applied;
            break;
        case CTargetFilter::ACTION_REMOVE:
            applied = RemoveTargetFilter(filter.m_clsid) && applied;
            break;
        case CTargetFilter::ACTION_REPLACE:
            if (RemoveTargetFilter(filter.m_clsid)) {
                // The replacement is appended, not put in the old place; its own priority decides
                // its index once the list is sorted.
                applied = AddTargetFilter(filter) && applied;
            } else {
                applied = false;
            }
            break;
        default:
            applied = false;
            break;
        }
    }
    return applied;
}
