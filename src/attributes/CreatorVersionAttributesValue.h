// CreatorVersionAttributesValue: which components of the driver family
// created or last changed a piece of stored settings, one version text per
// component, and the one-line text form of the whole set:
//
//   "V4Driver 8.158.0.0V 2025.01.30 | QueueSettings 3 | Other notes"
//
// label, a blank, the version; pieces joined by " | " in ascending component
// order. Of the application components (2 to 8, 10, 11) a value set through
// SetVersionComponent keeps at most one; the driver (1), the filter (9) and
// unknown text (12, "Other") stand beside them. Reading a line never fails:
// a piece that begins with no label is collected into component 12.
#pragma once

#include "CorvaneExport.h"
#include "attributes/DataModelIds.h"
#include "errors/DumpArgs.h"
#include "text/CPString.h"
#include "text/CXString.h"

#include <cstdint>
#include <map>

enum CreatorVersionComponentEnum : std::int32_t {
    E_CREATOR_VERSION_COMPONENT_DRIVER = 1,
    E_CREATOR_VERSION_COMPONENT_MODERN_UI_APP = 2,
    E_CREATOR_VERSION_COMPONENT_QUEUE_SETTINGS_MGR = 3,
    E_CREATOR_VERSION_COMPONENT_JOB_EVENT_MGR = 4,
    E_CREATOR_VERSION_COMPONENT_JOB_TRACKER = 5,
    E_CREATOR_VERSION_COMPONENT_DESKTOP_APP = 6,
    E_CREATOR_VERSION_COMPONENT_WSDA_PRINT_UI = 7,
    E_CREATOR_VERSION_COMPONENT_WSDA_QUEUE_MGR = 8,
    E_CREATOR_VERSION_COMPONENT_FILTER = 9,
    E_CREATOR_VERSION_COMPONENT_PSA_CAPABILITIES = 10,
    E_CREATOR_VERSION_COMPONENT_PSA_PRINT = 11,
    E_CREATOR_VERSION_COMPONENT_UNKNOWN = 12,
};

class KELVO_API CreatorVersionAttributesValue {
public:
    CreatorVersionAttributesValue();
    // Then SetWithCreatorVersionAttributesString (text).
    explicit CreatorVersionAttributesValue(const CXString& text);
    CreatorVersionAttributesValue(const CreatorVersionAttributesValue& other) = default;
    CreatorVersionAttributesValue& operator=(const CreatorVersionAttributesValue& other) = default;
    ~CreatorVersionAttributesValue();

    // An entry counts whatever its text, the empty one included.
    bool ContainsVersionComponent(CreatorVersionComponentEnum component) const;
    // Empty when there is no entry.
    CXString GetVersionComponent(CreatorVersionComponentEnum component) const;
    // Setting an application component first erases all nine of them.
    void SetVersionComponent(CreatorVersionComponentEnum component, const CXString& text);
    void SetVersionComponent(DataModelIds::tagValueEnum creator, const CXString& text);
    // Sets the build's version text, leaving the other components alone.
    void SetCurrentVersionForComponent(CreatorVersionComponentEnum component);
    void SetCurrentVersionForComponent(DataModelIds::tagValueEnum creator);
    void RemoveVersionForComponent(CreatorVersionComponentEnum component);
    void RemoveVersionForComponent(DataModelIds::tagValueEnum creator);

    CXString GetCreatorVersionAttributesString() const;
    // Adds what the line sets; other entries stay.
    void SetWithCreatorVersionAttributesString(const CXString& text);
    // SetVersionComponent for each of other's entries, ascending.
    void MergeAndOverwriteWith(const CreatorVersionAttributesValue& other);

    // The data model's creator value ids mapped onto components; 12 for any
    // other.
    static CreatorVersionComponentEnum GetCreatorVersionComponentEnumFromCreatorNameAttributesValue(
        DataModelIds::tagValueEnum creator);
    // "E_CREATOR_VERSION_COMPONENT_DRIVER", ...; "UNKNOWN!" outside 1 to 12.
    static CPString GetDebugDisplayString(CreatorVersionComponentEnum component);
    // This build's version text: its driver version dotted, "V " and its date.
    static CXString GetCurrentVersionText();

    // Writes nothing.
    void Dump(DumpArgs arguments) const;

private:
    void InitializeComponentLabels();
    // The component's label, else that of component 12, else empty.
    CXString GetComponentLabelString(CreatorVersionComponentEnum component) const;
    // Stores text as the component's entry, erasing nothing.
    void storeVersion(CreatorVersionComponentEnum component, const CXString& text);
    void readPiece(const CXString& piece);

    std::map<CreatorVersionComponentEnum, CXString> m_labels;
    std::map<CreatorVersionComponentEnum, CXString> m_versions;
};
