/*
 * Keeps one step of execution context (identifier, categories, place of construction, message) and
 * turns it into text on request. Names come from a constant table, copied into two static maps
 * under one static lock: GetDebugDisplayString reads the first and feeds the display and dump
 * strings, GetContextAndMessage reads the second. Names are copied out before the lock is
 * released, and dump formatting runs without it. Equality and order look at different fields, so
 * neither can replace the other.
 */
#include "diagnostics/ExecutionContextEntry.h"

#include "text/CPStringUtils.h"
#include "text/CPStringWhitespace.h"
#include "text/format/InternalKelvoCP.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

// constinit rules out start-up code for this object, so the lock is ready for static initialisers
// in other files that ask for a name before those of this one have run.
constinit CriticalResource ExecutionContextEntry::m_soStringMapResource{
    CriticalResource::kBuiltAtLoad};

namespace {

using NameMap = std::unordered_map<int, CPString>;

constexpr std::size_t kPrefixLength = 5; // "ECIE_"
constexpr const char* kCommentSeparator = "::COMMENT:: ";

// The view points into the text's own bytes, so it must not outlive the text or a change to it.
std::string_view bytesOf(const CPString& text) noexcept {
    return std::string_view(text.utf8Bytes(), text.sizeOfUtf8RawBytes().value());
}

// One map per name operation, created on first use and filled whenever it is
// found empty; the caller holds the map lock.
void fillWhenEmpty(NameMap& names) {
    if (!names.empty()) {
        return;
    }
    names.clear();
    // try_emplace keeps the first row when an identifier occurs twice.
    for (const ExecutionContextNameRow& row : kExecutionContextNameTable) {
        names.try_emplace(row.identifier, row.name);
    }
}

// Built at the first call. The language guards only that construction; filling and searching the
// map need m_soStringMapResource held by the caller.
NameMap& displayStringNames() {
    static NameMap names;
    return names;
}

NameMap& contextAndMessageNames() {
    static NameMap names;
    return names;
}

// The full name from the given map, or null when the identifier is not in it.
const CPString* findName(NameMap& names, int contextId) {
    fillWhenEmpty(names);
    const auto found = names.find(contextId);
    return found == names.end() ? nullptr : &found->second;
}

// Cuts five bytes by count, without looking at them: "ECIE_Read" gives "Read". The min turns a
// shorter name into an empty string, where substr would throw for a start past the end.
CPString shortNameOf(const CPString& fullName) {
    const std::string_view bytes = bytesOf(fullName);
    return CPString(std::string(bytes.substr(std::min(kPrefixLength, bytes.size()))));
}

bool isAllWhitespace(const CPString& text) noexcept {
    const std::string_view bytes = bytesOf(text);
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char byte) { return CPStringWhitespace::isWhitespace(byte); });
}

} // namespace

// The three constructors after this one only convert the message to a CPString and delegate here.
// The last two set the members themselves, so a change to how members are set concerns three
// initialiser lists.
ExecutionContextEntry::ExecutionContextEntry(int contextId, std::uint64_t categories,
                                             const char* file, const char* function, int line,
                                             bool locationEmbeddedInMessage, CPString&& message)
    : m_contextId(contextId), m_categories(categories), m_fileWhereConstructed(file),
      m_functionWhereConstructed(function), m_lineNumber(line),
      m_locationEmbeddedInMessage(locationEmbeddedInMessage), m_message(std::move(message)) {}

// An empty message skips the narrowing; otherwise the length is passed with the pointer, which is
// read as UTF-16 units.
ExecutionContextEntry::ExecutionContextEntry(int contextId, std::uint64_t categories,
                                             const char* file, const char* function, int line,
                                             bool locationEmbeddedInMessage,
                                             const CXString& message)
    : ExecutionContextEntry(contextId, categories, file, function, line, locationEmbeddedInMessage,
                            CPString(message.GetLength() == 0
                                         ? std::string()
                                         : CPStringUtils::narrowToStdString(
                                               reinterpret_cast<const char16_t*>(
                                                   static_cast<const win::WCHAR*>(message)),
                                               static_cast<std::uint64_t>(message.GetLength())))) {}

ExecutionContextEntry::ExecutionContextEntry(int contextId, std::uint64_t categories,
                                             const char* file, const char* function, int line,
                                             bool locationEmbeddedInMessage,
                                             const CPString& message)
    : ExecutionContextEntry(contextId, categories, file, function, line, locationEmbeddedInMessage,
                            CPString(message)) {}

ExecutionContextEntry::ExecutionContextEntry(int contextId, std::uint64_t categories,
                                             const char* file, const char* function, int line,
                                             bool locationEmbeddedInMessage, const char* message)
    : ExecutionContextEntry(contextId, categories, file, function, line, locationEmbeddedInMessage,
                            CPString(message)) {}

ExecutionContextEntry::ExecutionContextEntry(int contextId, std::uint64_t categories,
                                             CPString&& file, CPString&& function, int line,
                                             bool locationEmbeddedInMessage, CPString&& message)
    : m_contextId(contextId), m_categories(categories), m_fileWhereConstructed(std::move(file)),
      m_functionWhereConstructed(std::move(function)), m_lineNumber(line),
      m_locationEmbeddedInMessage(locationEmbeddedInMessage), m_message(std::move(message)) {}

ExecutionContextEntry::ExecutionContextEntry(int contextId, std::uint64_t categories,
                                             CPString&& message)
    : m_contextId(contextId), m_categories(categories), m_message(std::move(message)) {}

// Only the backslash separates: "src\io\a.cpp" gives "a.cpp", "src/io/a.cpp" comes back whole, and
// a path ending in a backslash gives an empty name.
CPString ExecutionContextEntry::fileNameOf(const CPString& path) {
    const std::string_view bytes = bytesOf(path);
    const std::size_t lastBackslash = bytes.rfind('\\');
    if (lastBackslash == std::string_view::npos) {
        return path;
    }
    return CPString(std::string(bytes.substr(lastBackslash + 1)));
}

// Takes in m_allowOutOfOrderRemoval, which no constructor here accepts, so entries built from the
// same arguments compare unequal once that flag differs.
bool ExecutionContextEntry::operator==(const ExecutionContextEntry& other) const noexcept {
    return m_contextId == other.m_contextId && m_categories == other.m_categories &&
           m_fileWhereConstructed == other.m_fileWhereConstructed &&
           m_functionWhereConstructed == other.m_functionWhereConstructed &&
           m_lineNumber == other.m_lineNumber &&
           m_locationEmbeddedInMessage == other.m_locationEmbeddedInMessage &&
           m_message == other.m_message &&
           m_allowOutOfOrderRemoval == other.m_allowOutOfOrderRemoval;
}

// Orders by identifier, categories, file bytes and line. Function, message and the two flags do
// not count, so two entries can be equivalent for a sorted container and yet differ under ==.
bool ExecutionContextEntry::operator<(const ExecutionContextEntry& other) const noexcept {
    if (m_contextId != other.m_contextId) {
        return m_contextId < other.m_contextId;
    }
    if (m_categories != other.m_categories) {
        return m_categories < other.m_categories;
    }
    const int byFile =
        bytesOf(m_fileWhereConstructed).compare(bytesOf(other.m_fileWhereConstructed));
    if (byFile != 0) {
        return byFile < 0;
    }
    return GetLineNumWhereConstructed() < other.GetLineNumWhereConstructed();
}

// An identifier without a row gives an empty string, not an error. The result is built while the
// lock is held, because the name pointer leads into the shared map.
CPString ExecutionContextEntry::GetDebugDisplayString(int contextId, bool fullName,
                                                      bool /*unused*/) {
    CriticalResource::Lock lock(m_soStringMapResource);
    const CPString* name = findName(displayStringNames(), contextId);
    if (name == nullptr) {
        return CPString();
    }
    return fullName ? *name : shortNameOf(*name);
}

CPString ExecutionContextEntry::GetContextDebugDisplayString(bool fullName) const {
    return GetDebugDisplayString(m_contextId, fullName, true);
}

// The name follows the contextId argument, not the entry's own identifier, while the message is
// this entry's. With the row "ECIE_Read" and the message "slow", the short form is
// "Read::COMMENT:: slow".
CPString ExecutionContextEntry::GetContextAndMessage(int contextId, bool fullName,
                                                     bool /*unused*/) const {
    CriticalResource::Lock lock(m_soStringMapResource);
    const CPString* name = findName(contextAndMessageNames(), contextId);
    if (name == nullptr) {
        return CPString();
    }
    // The full form leaves out a message of white space only; the short form
    // leaves out only an empty one.
    const bool withMessage = fullName ? !isAllWhitespace(m_message) : HasMessage();
    std::string result = fullName ? name->utf8StdString() : shortNameOf(*name).utf8StdString();
    if (withMessage) {
        result += kCommentSeparator;
        result += bytesOf(m_message);
    }
    return CPString(std::move(result));
}

CPString ExecutionContextEntry::GetSingleLineLocationString() const {
    const auto line = static_cast<win::LONG>(m_lineNumber);
    if (bytesOf(m_functionWhereConstructed).find("::") != std::string_view::npos) {
        return InternalKelvoCP::formatToCPString("%s line %ld", m_functionWhereConstructed, line);
    }
    // The file name is derived here, not per entry: most entries are pushed
    // and popped without ever being shown.
    return InternalKelvoCP::formatToCPString("%s, %s line %ld", fileNameOf(m_fileWhereConstructed),
                                             m_functionWhereConstructed, line);
}

CPString ExecutionContextEntry::GetDumpDisplayString(bool withMessage) const {
    const CPString name = GetDebugDisplayString(m_contextId, false, true);
    const bool messageCounts = withMessage && HasMessage();
    if (m_locationEmbeddedInMessage) {
        return messageCounts ? InternalKelvoCP::formatToCPString("%s: %s", name, m_message)
                             : InternalKelvoCP::formatToCPString("%s", name);
    }
    const CPString location = GetSingleLineLocationString();
    return messageCounts
               ? InternalKelvoCP::formatToCPString("%s: %s (%s)", name, m_message, location)
               : InternalKelvoCP::formatToCPString("%s (%s)", name, location);
}

// Both ends belong to the range. True speaks for the range only; GetDebugDisplayString can still
// find no row for the identifier.
bool ExecutionContextEntry::AssertValidContextIdType(int contextId) noexcept {
    return contextId >= kFirstExecutionContextId && contextId <= kLastValidExecutionContextId;
}
