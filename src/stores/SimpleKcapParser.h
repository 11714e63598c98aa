// The device-capabilities document (KCAP) of a driver model and the questions
// asked of it: which job attributes, values and values in the context of
// another value the device supports, which attributes a job must carry, which
// supported attributes a printed job ticket may also carry, integer ranges,
// factory defaults and the characters a text attribute accepts.
//
// The document (UTF-8 XML) is parsed on the first question that needs it,
// once: a document that is empty or does not parse answers every question
// false, empty text, an empty list or 0, and is not parsed again. Every walk,
// list, set and membership answer is kept in a memo table for the parser's
// lifetime, so a repeated question is a table look-up; stored nodes, lists and
// sets never move, and references to them stay good while the parser lives.
//
// Nothing here throws for the document's content: a failing parse, walk or
// list read is handed to UtilitiesLibraryHost::
// CatchPossibleComErrorExceptionAndAssertUnreachable and answers what was
// found before the failure. The parser takes no locks and writes its tables
// from const questions, so one parser is questioned by one thread at a time,
// the thread that asked first (it holds that thread's XML document).
//
// The integer questions (ranges, factory defaults) clamp a number beyond the
// signed 32-bit range to its nearest end, INT32_MIN or INT32_MAX, rather than
// let it wrap.
//
// Names and values compare exactly, by UTF-16 code unit. The flag arguments
// are handed down to the walks and change no answer.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "printing/DriverProductData.h"
#include "stores/KcapMemoTable.h"
#include "text/CXString.h"
#include "text/memory/KlvSharedPtr.h"
#include "values/ByteBuffer.h"
#include "xml/XmlDomNode.h"

#include <memory>
#include <utility>
#include <vector>

class KelvoXmlParser;

class KELVO_API SimpleKcapParser {
public:
    // Copies the bytes (they may be empty) and the printed-KPIF level; reads nothing.
    SimpleKcapParser(const ByteBuffer& kcap,
                     DriverProductData::PrintKpifAttributesEnum printedKpif);
    ~SimpleKcapParser();
    SimpleKcapParser(const SimpleKcapParser&) = delete;
    SimpleKcapParser& operator=(const SimpleKcapParser&) = delete;

    void Dump(DumpArgs /*arguments*/) const noexcept {}

    // Whether "job-creation-attributes-supported" lists the attribute.
    bool IsVrssFeatureSupported(const CXString& attribute) const;
    // The attribute, and its value in "<attribute>-supported".
    bool IsVrssFeatureSupported(const CXString& attribute, const CXString& value) const;
    // As with two parts, and the sub-value in "<value>-supported" of the list
    // "<attribute>-context"; when that context list is missing or empty, in
    // the top-level "<value>-supported" instead.
    bool IsVrssFeatureSupported(const CXString& attribute, const CXString& value,
                                const CXString& subValue) const;
    // One to three parts as above; no part or more than three answers false.
    bool IsVrssFeatureSupported(const KcapPath& path) const;

    // Whether "attributes-required" lists the attribute.
    bool IsVrssFeatureRequired(const CXString& attribute) const;

    // Supported, "kdrv-print-kpif" supported too, and admitted by the
    // printed-KPIF level (levels outside 1 to 7 admit every supported path).
    bool IsVrssFeatureSupportedAndAllowedInPrintedKpif(const CXString& attribute) const;
    bool IsVrssFeatureSupportedAndAllowedInPrintedKpif(const CXString& attribute,
                                                       const CXString& value) const;
    bool IsVrssFeatureSupportedAndAllowedInPrintedKpif(const CXString& attribute,
                                                       const CXString& value,
                                                       const CXString& subValue) const;
    bool IsVrssFeatureSupportedAndAllowedInPrintedKpif(const KcapPath& path) const;

    // The "lower-bound" and "upper-bound" under the path, rounded halves away
    // from zero and clamped to 32 bits. False, with neither output written,
    // when either bound is missing or empty.
    bool GetRangeOfIntegerCapabilities(const CXString& attribute, int& lower, int& upper) const;
    bool GetRangeOfIntegerCapabilities(const KcapPath& path, int& lower, int& upper) const;

    // The text of the attribute in "default-settings-attributes" (fromDefaults
    // true), else in "supplemental-defaults", else empty (fromDefaults false).
    CXString GetFactoryDefaultValueAsString(const CXString& attribute, bool& fromDefaults,
                                            bool flag) const;
    // The same read as an integer, as the range bounds are; 0 when absent.
    int GetFactoryDefaultValueAsInteger(const CXString& attribute, bool& fromDefaults,
                                        bool flag) const;

    // The text of "<attribute>-characters-supported"; for "job-name-override-api",
    // "save-name" and "save-location" without one, that of
    // "job-name-characters-supported". Empty for a name that already holds
    // "-characters-supported".
    CXString GetCharactersSupportedCapabiltyForVrssAttribute(const CXString& attribute) const;

    // Copies of list values under "capabilities-attributes". A miss report
    // (may be null) receives the path part that was not found, else empty text.
    std::vector<CXString> GetSupportedInstallableOptionFeaturesFromKcap() const;
    std::vector<CXString> GetSupportedFeatureOrValuesFromKcap(const CXString& attribute, bool flag,
                                                              CXString* miss) const;
    std::vector<CXString>
    GetSupportedFeatureOrValuesFromNamedxxxSupportedListInKcap(const CXString& listName, bool flag,
                                                               CXString* miss) const;

private:
    friend class SimpleKcapParserProbe; // the tests of the walks and list reads

    using NodeAnswer = std::pair<KlvSharedPtr<XmlDomNode>, CXString>;
    using ListAnswer = std::pair<std::vector<CXString>, CXString>;
    using SetAnswer = std::pair<KcapValueSet, CXString>;

    // The document element; null when the document could not be parsed.
    XmlDomNode* GetKcapRootXmlNode() const;

    // The element at the path below the document element, or an empty pointer
    // with the part that was not found as the miss report (may be null).
    KlvSharedPtr<XmlDomNode> GetKcapNode(const KcapPath& path, bool flag, CXString* miss) const;
    KlvSharedPtr<XmlDomNode> GetKcapNode(const CXString& name, bool flag, CXString* miss) const;
    // The text of each child node of the list element at the path.
    const std::vector<CXString>& GetListOfValuesForKcapParent(const KcapPath& path, bool flag,
                                                              CXString* miss) const;
    const std::vector<CXString>& GetListOfValuesForKcapParent(const CXString& name, bool flag,
                                                              CXString* miss) const;
    const KcapValueSet& GetSetOfValuesForKcapParent(const KcapPath& path, bool flag,
                                                    CXString* miss) const;
    // The text of "capabilities-attributes" / name, or empty text.
    CXString GetSimpleCapabilityAsString(const CXString& name, bool flag) const;

    // Membership of value in "capabilities-attributes" / parent... / listName
    // (IsVrssFeatureInSupportedList is the same question).
    bool IsVrssFeatureInRequiredList(const CXString& listName, const CXString& value, bool flag,
                                     CXString* miss) const;
    bool IsVrssFeatureInRequiredList(const KcapPath& parent, const CXString& listName,
                                     const CXString& value, bool flag, CXString* miss) const;
    bool IsVrssFeatureInSupportedList(const CXString& listName, const CXString& value, bool flag,
                                      CXString* miss) const {
        return IsVrssFeatureInRequiredList(listName, value, flag, miss);
    }
    bool IsVrssFeatureInSupportedList(const KcapPath& parent, const CXString& listName,
                                      const CXString& value, bool flag, CXString* miss) const {
        return IsVrssFeatureInRequiredList(parent, listName, value, flag, miss);
    }

    NodeAnswer walk(const KcapPath& path) const;
    std::vector<CXString> childValues(const XmlDomNode& list) const;
    bool supportedPath(const KcapPath& path) const;
    bool admittedInPrintedKpif(const KcapPath& path) const;
    // The text of the element at the path, or false when there is none.
    bool textAt(const KcapPath& path, bool flag, CXString& text) const;

    ByteBuffer m_document;
    DriverProductData::PrintKpifAttributesEnum m_printedKpif;
    mutable std::unique_ptr<KelvoXmlParser> m_parser;
    mutable std::unique_ptr<XmlDomNode> m_root;
    mutable KcapMemoTable<CXString, bool> m_supported{"<SimpleKcapParser-Supported>"};
    mutable KcapMemoTable<KcapPath, bool> m_supportedPaths{"<SimpleKcapParser-Supported-Path>"};
    mutable KcapMemoTable<CXString, bool> m_required{"<SimpleKcapParser-Required>"};
    mutable KcapMemoTable<KcapPath, bool> m_printedKpifPaths{"<SimpleKcapParser-PrintedKpif>"};
    mutable KcapMemoTable<KcapPath, NodeAnswer> m_nodes{"<SimpleKcapParser-XmlDomNode>"};
    mutable KcapMemoTable<KcapPath, ListAnswer> m_lists{"<SimpleKcapParser-VectorChildValues>"};
    mutable KcapMemoTable<KcapPath, SetAnswer> m_sets{"<SimpleKcapParser-SetChildValues>"};
};
