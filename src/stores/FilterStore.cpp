/*
 * Keeps the target filters of one group, finds the one a proxy CLSID stands for, and converts
 * priorities, CLSIDs, PDL names and action words from or to text. A priority text is looked up in
 * the table the constructors fill, and the group test then uses its class alone. AddTargetFilter
 * appends and clears m_sorted; GetTargetFilterForThisProxy sorts when needed and takes the proxy's
 * last byte as the index. An addition or removal can therefore change which filter a proxy means.
 */
#include "stores/FilterStore.h"

#include "values/Number.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

struct FilterClass {
    const win::WCHAR* name;
    std::uint16_t value;
};

// The pipeline's filter classes, in pipeline order.
constexpr std::array<FilterClass, 15> kFilterClasses{{
    {u"PREPROCESSING", 0},
    {u"ORIGINALCONTENTPROCESSING", 1000},
    {u"CONTENTADDITION", 2000},
    {u"IMPOSITION", 3000},
    {u"OPTIMIZATION", 4000},
    {u"PREVIEW", 5000},
    {u"POSTPROCESSING", 6000},
    {u"DOCTOSTREAMCONVERSION", 6500},
    {u"STREAMCONTENTPROCESSING", 7000},
    {u"STREAMCONTENTADDITION", 8000},
    {u"STREAMOPTIMIZATION", 9000},
    {u"STREAMPREVIEW", 10000},
    {u"STREAMCONVERSION", 11000},
    {u"STREAMCONVERSIONOPTIMIZATION", 12000},
    {u"STREAMPOSTPROCESSING", 13000},
}};

// Classes 6001 to 6499 and those above 13000 lie in no group, and 6500 is left out of both ranges
// so that it forms a group of its own.
constexpr std::uint32_t kLastDocumentClass = 6000;
constexpr std::uint32_t kDocToStreamClass = 6500;
constexpr std::uint32_t kLastStreamClass = 13000;

// Rounds a rank's fraction of one half or more away from zero.
constexpr double kRankRoundingLimit = 0.499999;

struct PdlName {
    std::int32_t pdl;
    const win::WCHAR* name;
};

constexpr std::array<PdlName, 5> kPdlNames{{
    {7360, u"Pcl6"},
    {7363, u"Ps"},
    {7364, u"Xps"},
    {7365, u"Pdf"},
    {7366, u"PCLm"},
}};

constexpr int kClsidTextLength = 38; // "{########-####-####-####-############}"

// Fills exactly the given number of places from the right, so short values get leading zeros and
// higher digits are dropped: 0x1A in 4 places becomes 001A. No terminator is written.
void appendHex(win::WCHAR* out, std::uint64_t value, int digits) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<win::WCHAR>(kDigits[value & 0xF]);
        value >>= 4;
    }
}

} // namespace

FilterStore::FilterStore()
    : m_printer(win::INVALID_HANDLE_VALUE), m_pdl(DataModelIds::VALUE_NOT_FOUND), m_filterGroup(-1),
      m_sorted(false), m_filled(false) {
    fillClassificationTable();
}

FilterStore::FilterStore(win::HANDLE printer, DataModelIds::tagValueEnum pdl, bool streamFilters)
    : m_printer(printer), m_pdl(pdl),
      m_filterGroup(streamFilters ? kStreamFilterGroup : kDocumentFilterGroup), m_sorted(false),
      m_filled(false) {
    fillClassificationTable();
}

FilterStore::FilterStore(const FilterStore& other) = default;

FilterStore& FilterStore::operator=(const FilterStore& other) = default;

FilterStore::~FilterStore() = default;

void FilterStore::fillClassificationTable() {
    for (const FilterClass& filterClass : kFilterClasses) {
        m_classificationTable.emplace(CXString(filterClass.name), filterClass.value);
    }
}

void FilterStore::SetPrinterHandle(win::HANDLE printer) {
    m_printer = printer;
}

void FilterStore::SetPdl(DataModelIds::tagValueEnum pdl) {
    m_pdl = pdl;
}

// Filters already listed are not checked again; the new group only affects later calls that test a
// priority.
void FilterStore::SetFilterGroup(int group) {
    m_filterGroup = group;
}

CXString FilterStore::GetPdlName() {
    for (const PdlName& entry : kPdlNames) {
        if (entry.pdl == m_pdl) {
            return CXString(entry.name);
        }
    }
    return CXString();
}

bool FilterStore::DoesFilterPriorityMatchCurrentGroup(win::DWORD priority) {
    // kNoPriority yields class 65535, which no group accepts.
    const std::uint32_t filterClass = static_cast<std::uint32_t>(priority) >> 16;
    switch (m_filterGroup) {
    case kDocumentFilterGroup:
        return filterClass <= kLastDocumentClass;
    case kStreamFilterGroup:
        return filterClass > kDocToStreamClass && filterClass <= kLastStreamClass;
    case kDocToStreamFilterGroup:
        return filterClass == kDocToStreamClass;
    default:
        return false;
    }
}

bool FilterStore::GetClassificationAndRank(CXString text, win::DWORD* priority) {
    if (priority == nullptr) {
        return false;
    }
    std::vector<CXString> pieces = text.Tokenize(u'.');
    if (pieces.size() != 2) {
        *priority = CTargetFilter::kNoPriority;
        return false;
    }
    // The table's keys are upper case and compared code unit by code unit, so the look-up needs
    // upper case too.
    pieces[0].MakeUpper();
    const auto found = m_classificationTable.find(pieces[0]);
    if (found == m_classificationTable.end()) {
        *priority = CTargetFilter::kNoPriority;
        return false;
    }
    // The mask below keeps a large or negative rank from spilling into the class bits: 65536 is
    // stored as 0. For DOCTOSTREAMCONVERSION with rank 5 the result is 6500 << 16 | 5, or
    // 0x19640005.
    const int rank = Number(pieces[1], false).GetIntValue(kRankRoundingLimit);
    *priority =
        (static_cast<win::DWORD>(found->second) << 16) | (static_cast<win::DWORD>(rank) & 0xFFFFu);
    return true;
}

CXString FilterStore::PriorityToString(win::DWORD priority) {
    const auto filterClass = static_cast<std::uint32_t>(priority) >> 16;
    // The table is keyed by name, so a class number has to be searched for; the values are
    // distinct, so at most one name fits.
    for (const auto& [name, value] : m_classificationTable) {
        if (value == filterClass) {
            const CXString rank =
                Number(static_cast<int>(priority & 0xFFFFu))
                    .GetWideStringValue(0, kRankRoundingLimit, false, false, false);
            CXString text;
            text.Format(u"%s.%s", static_cast<const win::WCHAR*>(name),
                        static_cast<const win::WCHAR*>(rank));
            return text;
        }
    }
    return CXString();
}

bool FilterStore::StringToCLSID(CXString& text, win::GUID& clsid) {
    clsid = win::GUID{};
    if (text.GetLength() != kClsidTextLength) {
        return false;
    }
    CXString digits(text);
    digits.Remove(u'{');
    digits.Remove(u'}');
    digits.Remove(u'-');
    clsid.Data1 = static_cast<win::DWORD>(Number::ConvertHexStringToDecimalInt64(digits.Mid(0, 8)));
    clsid.Data2 = static_cast<win::WORD>(Number::ConvertHexStringToDecimalInt64(digits.Mid(8, 4)));
    clsid.Data3 = static_cast<win::WORD>(Number::ConvertHexStringToDecimalInt64(digits.Mid(12, 4)));
    // The last two groups, 4 and 12 digits, are read as one 64-bit number and unpacked from the
    // low end. The text's final two digits thus land in Data4[7], the byte that serves as a
    // proxy's index.
    auto last =
        static_cast<std::uint64_t>(Number::ConvertHexStringToDecimalInt64(digits.Mid(16, 16)));
    for (int i = 7; i >= 0; --i) {
        clsid.Data4[i] = static_cast<win::BYTE>(last & 0xFF);
        last >>= 8;
    }
    return true;
}

CXString FilterStore::CLSIDToString(const win::GUID& clsid) {
    // Holds the 38 characters without a terminator, so the length must be passed along when the
    // string is built.
    std::array<win::WCHAR, kClsidTextLength> text{};
    text[0] = u'{';
    appendHex(&text[1], clsid.Data1, 8);
    text[9] = u'-';
    appendHex(&text[10], clsid.Data2, 4);
    text[14] = u'-';
    appendHex(&text[15], clsid.Data3, 4);
    text[19] = u'-';
    appendHex(&text[20], (std::uint64_t{clsid.Data4[0]} << 8) | clsid.Data4[1], 4);
    text[24] = u'-';
    for (int i = 2; i < 8; ++i) {
        // Two places per byte from place 25 on: i = 7 fills 35 and 36, just before the closing
        // brace.
        appendHex(&text[25 + 2 * (i - 2)], clsid.Data4[i], 2);
    }
    text[37] = u'}';
    return CXString(text.data(), kClsidTextLength);
}

ProxyFilterTypeByteEnum FilterStore::GetProxyFilterTypeFromClsid(const win::GUID& clsid) {
    return static_cast<ProxyFilterTypeByteEnum>(clsid.Data4[5]);
}

int FilterStore::GetProxyFilterGroupFromClsid(const win::GUID& clsid) {
    return clsid.Data4[6];
}

int FilterStore::GetProxyFilterIndexFromClsid(const win::GUID& clsid) {
    return clsid.Data4[7];
}

CTargetFilter::ActionEnum FilterStore::GetActionEnumFromString(CXString text) {
    static constexpr std::array<std::pair<const win::WCHAR*, CTargetFilter::ActionEnum>, 5>
        kActions{{
            {u"none", CTargetFilter::ACTION_NONE},
            {u"add", CTargetFilter::ACTION_ADD},
            {u"addorreplace", CTargetFilter::ACTION_ADD_OR_REPLACE},
            {u"remove", CTargetFilter::ACTION_REMOVE},
            {u"replace", CTargetFilter::ACTION_REPLACE},
        }};
    text.MakeLower();
    for (const auto& [word, action] : kActions) {
        if (text.Compare(word) == 0) {
            return action;
        }
    }
    return CTargetFilter::ACTION_INVALID;
}

bool FilterStore::AddTargetFilter(const CTargetFilter& filter) {
    // Path and action are not compared, so a filter that differs only in these counts as listed
    // already.
    const bool listed = std::any_of(
        m_targetFilters.begin(), m_targetFilters.end(), [&filter](const CTargetFilter& other) {
            return other.m_name.Compare(filter.m_name) == 0 && other.m_clsid == filter.m_clsid &&
                   other.m_priority == filter.m_priority;
        });
    if (listed) {
        return false;
    }
    m_targetFilters.push_back(filter);
    // The new filter sits at the end whatever its priority, so the next proxy look-up has to sort
    // again.
    m_sorted = false;
    m_filled = true;
    return true;
}

bool FilterStore::RemoveTargetFilter(const win::GUID& clsid) {
    const auto found =
        std::find_if(m_targetFilters.begin(), m_targetFilters.end(),
                     [&clsid](const CTargetFilter& filter) { return filter.m_clsid == clsid; });
    if (found == m_targetFilters.end()) {
        return false;
    }
    // Erasing keeps the others in order, so m_sorted still holds, but the filters after this one
    // move down one index.
    m_targetFilters.erase(found);
    return true;
}

bool FilterStore::IsAllZero(const win::GUID& clsid) {
    return clsid == win::GUID{};
}

bool FilterStore::GetTargetFilterForThisProxy(const win::GUID& proxy, CTargetFilter& target) {
    // Set up front so that the final test fails for an empty list or an index past the end.
    target.m_priority = CTargetFilter::kNoPriority;
    target.m_clsid = win::GUID{};
    target.m_name.Empty();
    if (!m_targetFilters.empty()) {
        if (IsAllZero(proxy) || !m_filled) {
            return false;
        }
        if (!m_sorted) {
            // A stable sort keeps filters of equal priority in the order they were added, which
            // settles the index of each. With 3000.2 added before 1000.1, index 0 gives 1000.1,
            // index 1 gives 3000.2 and index 2 gives nothing.
            std::stable_sort(m_targetFilters.begin(), m_targetFilters.end());
            m_sorted = true;
        }
        const auto index = static_cast<std::size_t>(GetProxyFilterIndexFromClsid(proxy));
        if (index < m_targetFilters.size()) {
            target = m_targetFilters[index];
        }
    }
    // A listed filter without a priority or with an all-zero CLSID is copied to target, yet the
    // answer is false.
    return target.m_priority != CTargetFilter::kNoPriority && !IsAllZero(target.m_clsid);
}

int FilterStore::Size() {
    return static_cast<int>(m_targetFilters.size());
}

win::DWORD FilterStore::GetNumFilters() {
    return static_cast<win::DWORD>(m_targetFilters.size());
}

bool FilterStore::IsEmpty() {
    return m_targetFilters.empty();
}

void FilterStore::Clear() {
    m_targetFilters.clear();
    m_sorted = false;
    m_filled = false;
}
