/*
 * Keeps a version text per component and converts the set to and from one line of labelled pieces
 * separated by '|'. Reading splits the line and matches each piece against the component labels;
 * writing walks the stored versions and puts each label back in front. Setting a component through
 * SetVersionComponent first drops the application components already held, whereas storing the
 * current version does not. Overloads that take a creator number map it to a component first and
 * then do the same work.
 */
#include "attributes/CreatorVersionAttributesValue.h"

#include "hosting/utilities/KelvoUtilities.h"
#include "platform/text/WideCrt.h"
#include "text/format/InternalKelvoCP.h"
#include "values/DriverVersion.h"

#include <vector>

namespace {

// The release date of this build, written after its driver version in the
// current version text.
constexpr const char* kBuildDateStamp = "2025.01.30";

// The label is part of the stored text and is matched when it is read back, so changing one makes
// lines already written unrecognised; debugName serves only GetDebugDisplayString.
struct ComponentText {
    CreatorVersionComponentEnum component;
    const char* debugName;
    const char16_t* label;
};

// No label here is the beginning of another, so the first match in readPiece is the only possible
// one. A new label must keep to that, or pieces could land under the wrong component.
constexpr ComponentText kComponents[] = {
    {E_CREATOR_VERSION_COMPONENT_DRIVER, "E_CREATOR_VERSION_COMPONENT_DRIVER", u"V4Driver"},
    {E_CREATOR_VERSION_COMPONENT_MODERN_UI_APP, "E_CREATOR_VERSION_COMPONENT_MODERN_UI_APP",
     u"ModernUI"},
    {E_CREATOR_VERSION_COMPONENT_QUEUE_SETTINGS_MGR,
     "E_CREATOR_VERSION_COMPONENT_QUEUE_SETTINGS_MGR", u"QueueSettings"},
    {E_CREATOR_VERSION_COMPONENT_JOB_EVENT_MGR, "E_CREATOR_VERSION_COMPONENT_JOB_EVENT_MGR",
     u"JobEventMgr"},
    {E_CREATOR_VERSION_COMPONENT_JOB_TRACKER, "E_CREATOR_VERSION_COMPONENT_JOB_TRACKER",
     u"JobTracker"},
    {E_CREATOR_VERSION_COMPONENT_DESKTOP_APP, "E_CREATOR_VERSION_COMPONENT_DESKTOP_APP",
     u"DesktopApp"},
    {E_CREATOR_VERSION_COMPONENT_WSDA_PRINT_UI, "E_CREATOR_VERSION_COMPONENT_WSDA_PRINT_UI",
     u"WSDAPrint"},
    {E_CREATOR_VERSION_COMPONENT_WSDA_QUEUE_MGR, "E_CREATOR_VERSION_COMPONENT_WSDA_QUEUE_MGR",
     u"WSDAQueue"},
    {E_CREATOR_VERSION_COMPONENT_FILTER, "E_CREATOR_VERSION_COMPONENT_FILTER", u"KelvoFilter"},
    {E_CREATOR_VERSION_COMPONENT_PSA_CAPABILITIES, "E_CREATOR_VERSION_COMPONENT_PSA_CAPABILITIES",
     u"PSACaps"},
    {E_CREATOR_VERSION_COMPONENT_PSA_PRINT, "E_CREATOR_VERSION_COMPONENT_PSA_PRINT", u"PSAPrint"},
    {E_CREATOR_VERSION_COMPONENT_UNKNOWN, "E_CREATOR_VERSION_COMPONENT_UNKNOWN", u"Other"},
};

struct CreatorMapping {
    std::int32_t creator;
    CreatorVersionComponentEnum component;
};

// Several creators may share a component. A number missing from the table, such as 8833, counts as
// E_CREATOR_VERSION_COMPONENT_UNKNOWN.
constexpr CreatorMapping kCreators[] = {
    {8822, E_CREATOR_VERSION_COMPONENT_FILTER},
    {8823, E_CREATOR_VERSION_COMPONENT_FILTER},
    {8824, E_CREATOR_VERSION_COMPONENT_MODERN_UI_APP},
    {8825, E_CREATOR_VERSION_COMPONENT_DRIVER},
    {8826, E_CREATOR_VERSION_COMPONENT_DRIVER},
    {8827, E_CREATOR_VERSION_COMPONENT_DRIVER},
    {8828, E_CREATOR_VERSION_COMPONENT_DRIVER},
    {8829, E_CREATOR_VERSION_COMPONENT_DRIVER},
    {8830, E_CREATOR_VERSION_COMPONENT_DRIVER},
    {8831, E_CREATOR_VERSION_COMPONENT_DESKTOP_APP},
    {8832, E_CREATOR_VERSION_COMPONENT_QUEUE_SETTINGS_MGR},
    {8834, E_CREATOR_VERSION_COMPONENT_JOB_EVENT_MGR},
    {8838, E_CREATOR_VERSION_COMPONENT_JOB_TRACKER},
    {8839, E_CREATOR_VERSION_COMPONENT_DRIVER},
    {8855, E_CREATOR_VERSION_COMPONENT_WSDA_PRINT_UI},
    {8856, E_CREATOR_VERSION_COMPONENT_WSDA_QUEUE_MGR},
    {8858, E_CREATOR_VERSION_COMPONENT_DRIVER},
    {8859, E_CREATOR_VERSION_COMPONENT_PSA_CAPABILITIES},
    {8860, E_CREATOR_VERSION_COMPONENT_PSA_PRINT},
};

// The first test is a range over enum numbers, so an enum entry placed between those two ends
// becomes an application component without any change here.
bool isApplicationComponent(CreatorVersionComponentEnum component) {
    return (component >= E_CREATOR_VERSION_COMPONENT_MODERN_UI_APP &&
            component <= E_CREATOR_VERSION_COMPONENT_WSDA_QUEUE_MGR) ||
           component == E_CREATOR_VERSION_COMPONENT_PSA_CAPABILITIES ||
           component == E_CREATOR_VERSION_COMPONENT_PSA_PRINT;
}

// Compares unit by unit, so case matters, and an empty prefix matches any text.
bool beginsWith(const CXString& text, const CXString& prefix) {
    const int length = prefix.GetLength();
    if (length > text.GetLength()) {
        return false;
    }
    for (int i = 0; i < length; ++i) {
        if (text.GetAt(i) != prefix.GetAt(i)) {
            return false;
        }
    }
    return true;
}

// The text without white space at either end, as the wide C runtime judges it.
CXString trimmed(const CXString& text) {
    // first and last bound a half-open range. For " 1.2 " they move from 0 and 5 to 1 and 4, and
    // Mid(1, 3) gives "1.2"; a text of white space alone ends with first equal to last and gives
    // an empty result.
    int first = 0;
    int last = text.GetLength();
    while (first < last && win::iswspace(text.GetAt(first)) != 0) {
        ++first;
    }
    while (last > first && win::iswspace(text.GetAt(last - 1)) != 0) {
        --last;
    }
    return text.Mid(first, last - first);
}

} // namespace

CreatorVersionAttributesValue::CreatorVersionAttributesValue() {
    InitializeComponentLabels();
}

CreatorVersionAttributesValue::CreatorVersionAttributesValue(const CXString& text) {
    // The labels must be in place before the text is read, since readPiece recognises pieces by
    // them.
    InitializeComponentLabels();
    SetWithCreatorVersionAttributesString(text);
}

CreatorVersionAttributesValue::~CreatorVersionAttributesValue() = default;

bool CreatorVersionAttributesValue::ContainsVersionComponent(
    CreatorVersionComponentEnum component) const {
    return m_versions.find(component) != m_versions.end();
}

CXString
CreatorVersionAttributesValue::GetVersionComponent(CreatorVersionComponentEnum component) const {
    const auto entry = m_versions.find(component);
    // A missing component and one stored with an empty text both give an empty string;
    // ContainsVersionComponent tells them apart.
    return entry != m_versions.end() ? entry->second : CXString();
}

void CreatorVersionAttributesValue::SetVersionComponent(CreatorVersionComponentEnum component,
                                                        const CXString& text) {
    // Application components displace one another: with V4Driver and ModernUI stored, setting
    // DesktopApp removes ModernUI and leaves V4Driver alone.
    if (isApplicationComponent(component)) {
        for (auto entry = m_versions.begin(); entry != m_versions.end();) {
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns and
            // advances by itself only when the entry stays.
            entry = isApplicationComponent(entry->first) ? m_versions.erase(entry) : ++entry;
        }
    }
    storeVersion(component, text);
}

void CreatorVersionAttributesValue::SetVersionComponent(DataModelIds::tagValueEnum creator,
                                                        const CXString& text) {
    SetVersionComponent(GetCreatorVersionComponentEnumFromCreatorNameAttributesValue(creator),
                        text);
}

void CreatorVersionAttributesValue::SetCurrentVersionForComponent(
    CreatorVersionComponentEnum component) {
    // Stores directly rather than through SetVersionComponent, so other application components
    // stay beside this one.
    storeVersion(component, GetCurrentVersionText());
}

void CreatorVersionAttributesValue::SetCurrentVersionForComponent(
    DataModelIds::tagValueEnum creator) {
    SetCurrentVersionForComponent(
        GetCreatorVersionComponentEnumFromCreatorNameAttributesValue(creator));
}

void CreatorVersionAttributesValue::RemoveVersionForComponent(
    CreatorVersionComponentEnum component) {
    // Does nothing when the component is not stored.
    m_versions.erase(component);
}

void CreatorVersionAttributesValue::RemoveVersionForComponent(DataModelIds::tagValueEnum creator) {
    RemoveVersionForComponent(
        GetCreatorVersionComponentEnumFromCreatorNameAttributesValue(creator));
}

CXString CreatorVersionAttributesValue::GetCreatorVersionAttributesString() const {
    const CXString separator = InternalKelvoCP::formatToCXString(" %c ", '|');
    CXString line;
    for (const auto& [component, version] : m_versions) {
        // The separator goes in only once something has been written, so the line neither starts
        // nor ends with it: "V4Driver 1.0 | ModernUI 2.0".
        if (!line.IsEmpty()) {
            line += separator;
        }
        const CXString label = GetComponentLabelString(component);
        line += label;
        if (!label.IsEmpty()) {
            line += u' ';
        }
        line += version;
    }
    return line;
}

void CreatorVersionAttributesValue::SetWithCreatorVersionAttributesString(const CXString& text) {
    std::vector<CXString> pieces;
    // Versions already held are not cleared first; the pieces are applied on top of them in the
    // order the parser returns them. Because application components displace one another, a line
    // with "ModernUI 1.0" followed by "DesktopApp 2.0" keeps only the latter.
    KelvoUtilities::parseCharacterSeparatedStrings(pieces, text, u'|', true, true);
    for (const CXString& piece : pieces) {
        readPiece(piece);
    }
}

void CreatorVersionAttributesValue::readPiece(const CXString& piece) {
    for (const auto& [component, label] : m_labels) {
        // Only the beginning of the piece is tested, and the rest becomes the version: "ModernUI
        // 1.2" leaves " 1.2" after the eight units of the label, stored as "1.2".
        if (beginsWith(piece, label)) {
            SetVersionComponent(component, trimmed(piece.Mid(label.GetLength())));
            return;
        }
    }
    // Pieces without a known label are gathered under the unknown component, joined by spaces:
    // "foo" and then "bar" become "foo bar". They are written out after the label "Other", and a
    // piece that starts with that label takes the branch above, replacing the collected text
    // instead of adding to it.
    CXString collected = GetVersionComponent(E_CREATOR_VERSION_COMPONENT_UNKNOWN);
    if (!collected.IsEmpty()) {
        collected += u' ';
    }
    collected += piece;
    SetVersionComponent(E_CREATOR_VERSION_COMPONENT_UNKNOWN, collected);
}

void CreatorVersionAttributesValue::MergeAndOverwriteWith(
    const CreatorVersionAttributesValue& other) {
    if (&other == this) {
        return; // setting an application component would erase the entries being walked
    }
    // Where both sides hold a component, the other's text wins. An application component from the
    // other side also displaces the one held here, while components the other side lacks are
    // otherwise kept.
    for (const auto& [component, version] : other.m_versions) {
        SetVersionComponent(component, version);
    }
}

CreatorVersionComponentEnum
CreatorVersionAttributesValue::GetCreatorVersionComponentEnumFromCreatorNameAttributesValue(
    DataModelIds::tagValueEnum creator) {
    for (const CreatorMapping& mapping : kCreators) {
        if (mapping.creator == creator) {
            return mapping.component;
        }
    }
    return E_CREATOR_VERSION_COMPONENT_UNKNOWN;
}

CPString
CreatorVersionAttributesValue::GetDebugDisplayString(CreatorVersionComponentEnum component) {
    for (const ComponentText& entry : kComponents) {
        if (entry.component == component) {
            return CPString(entry.debugName);
        }
    }
    return CPString("UNKNOWN!");
}

CXString CreatorVersionAttributesValue::GetCurrentVersionText() {
    win::WORD parts[4] = {};
    gkoCurrentBuildDriverVersion.GetWordComponents(parts[0], parts[1], parts[2], parts[3]);
    return InternalKelvoCP::formatToCXString(
        "%u.%u.%u.%uV %s", static_cast<unsigned int>(parts[0]), static_cast<unsigned int>(parts[1]),
        static_cast<unsigned int>(parts[2]), static_cast<unsigned int>(parts[3]), kBuildDateStamp);
}

void CreatorVersionAttributesValue::Dump(DumpArgs /*arguments*/) const {}

void CreatorVersionAttributesValue::InitializeComponentLabels() {
    // The labels are filled once; a later call leaves them as they are.
    if (!m_labels.empty()) {
        return;
    }
    for (const ComponentText& entry : kComponents) {
        m_labels.emplace(entry.component, CXString(entry.label));
    }
}

CXString CreatorVersionAttributesValue::GetComponentLabelString(
    CreatorVersionComponentEnum component) const {
    auto entry = m_labels.find(component);
    if (entry == m_labels.end()) {
        // A component without a label of its own is written under "Other", so reading that line
        // back puts its version under the unknown component.
        entry = m_labels.find(E_CREATOR_VERSION_COMPONENT_UNKNOWN);
    }
    return entry != m_labels.end() ? entry->second : CXString();
}

void CreatorVersionAttributesValue::storeVersion(CreatorVersionComponentEnum component,
                                                 const CXString& text) {
    // Adds the entry or overwrites it and touches no other; displacing application components is
    // left to SetVersionComponent, which does so before calling this.
    m_versions[component] = text;
}
