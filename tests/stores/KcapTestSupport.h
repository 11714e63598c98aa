// Test support for the capabilities parser: a small KCAP document that holds
// every structure the questions read, paths from literals, texts as UTF-8,
// and a probe that reaches the parser's walks, list reads and tables.
#pragma once

#include "stores/SimpleKcapParser.h"
#include "values/ByteBuffer.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The lists hold their values in <v> elements; some hold a value twice,
// comments only, or nothing. "finishings-context" holds one context list
// with a value and one without.
inline constexpr std::string_view kSampleKcap = R"(<?xml version="1.0" encoding="utf-8"?>
<kcap>
  <capabilities-attributes>
    <job-creation-attributes-supported>
      <v>kdrv-print-kpif</v><v>media</v><v>media-col</v><v>finishings</v><v>sides</v>
      <v>copies</v><v>insert-sheet</v><v>cover-front</v><v>requesting-user-name</v>
    </job-creation-attributes-supported>
    <attributes-required><v>copies</v></attributes-required>
    <media-supported><v>a4</v><v>letter</v><v>a4</v></media-supported>
    <media-col-supported><v>media-order-count</v><v>media-type</v></media-col-supported>
    <media-order-count-supported><v>1</v><v>2</v></media-order-count-supported>
    <finishings-supported><v>staple</v><v>punch</v></finishings-supported>
    <staple-supported><v>top-left</v><v>dual</v></staple-supported>
    <punch-supported><v>two-hole</v></punch-supported>
    <finishings-context>
      <staple-supported><v>top-left</v></staple-supported>
      <punch-supported/>
    </finishings-context>
    <sides-supported><!-- one --><!-- two --></sides-supported>
    <copies-supported/>
    <cover-front-supported><v>yes</v></cover-front-supported>
    <insert-sheet-supported><v>yes</v></insert-sheet-supported>
    <requesting-user-name-supported><v>any</v></requesting-user-name-supported>
    <installable-options-actual-col-supported>
      <v>finisher</v><v>tray-3</v>
    </installable-options-actual-col-supported>
    <job-password-length><lower-bound>4</lower-bound><upper-bound>10</upper-bound></job-password-length>
    <halves><lower-bound>-2.5</lower-bound><upper-bound>2.5</upper-bound></halves>
    <near-half><lower-bound>2.499999</lower-bound><upper-bound>-2.499999</upper-bound></near-half>
    <empty-bound><lower-bound>1</lower-bound><upper-bound></upper-bound></empty-bound>
    <one-bound><lower-bound>1</lower-bound></one-bound>
    <huge><lower-bound>-99999999999</lower-bound><upper-bound>99999999999</upper-bound></huge>
    <media-col><media-order-count><lower-bound>1</lower-bound><upper-bound>5</upper-bound></media-order-count></media-col>
    <job-name-characters-supported>abc</job-name-characters-supported>
    <save-location-characters-supported></save-location-characters-supported>
    <job-password-characters-supported>0123456789</job-password-characters-supported>
  </capabilities-attributes>
  <default-settings-attributes>
    <copies>1</copies><media>a4</media><print-quality>4.5</print-quality>
  </default-settings-attributes>
  <supplemental-defaults><sides>one-sided</sides><copies>5</copies><number-up>2</number-up></supplemental-defaults>
</kcap>)";

// The size is passed explicitly, so the buffer covers exactly the characters of the view and no
// terminating zero. That also allows a view into the middle of a longer text.
inline ByteBuffer bytesOf(std::string_view text) {
    return ByteBuffer(reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<win::DWORD>(text.size()));
}

// The parts are kept in the order given, so {media-col, media-order-count} makes a path of two
// names. An empty list makes an empty path, and nothing is checked against the document.
inline KcapPath pathOf(std::initializer_list<const char16_t*> parts) {
    KcapPath path;
    for (const char16_t* part : parts) {
        path.emplace_back(part);
    }
    return path;
}

inline std::string utf8Of(const CXString& text) {
    // The string is copied before the temporary returned by GetAsUtf8 is destroyed at the end of
    // the statement. The copy stops at the first zero byte.
    return std::string(text.GetAsUtf8().data());
}

template <class Texts>
std::vector<std::string> utf8Of(const Texts& texts) {
    // The container only has to be iterable and hold CXString, so lists and sets can share this
    // code. The result follows the container's own order and keeps repeated values.
    std::vector<std::string> out;
    for (const CXString& text : texts) {
        // The argument is a CXString, so this picks the plain function above and not the template
        // again.
        out.push_back(utf8Of(text));
    }
    return out;
}

// The parser's private walks and tables, for the tests of the pieces the
// public questions are built on.
class SimpleKcapParserProbe {
public:
    // The probe keeps only a reference to the parser, so the parser must outlive it.
    explicit SimpleKcapParserProbe(const SimpleKcapParser& parser) : parser_(parser) {}

    // The flag between path and miss is false here and in the other calls below, so tests through
    // this probe do not cover the walks with true. A test that does not need the missing name can
    // leave miss out.
    KlvSharedPtr<XmlDomNode> node(const KcapPath& path, CXString* miss = nullptr) const {
        return parser_.GetKcapNode(path, false, miss);
    }
    // The parser's reference is handed on without a copy, so the result is good only for as long
    // as the parser keeps that list.
    const std::vector<CXString>& list(const KcapPath& path, CXString* miss = nullptr) const {
        return parser_.GetListOfValuesForKcapParent(path, false, miss);
    }
    // The same question with a single name in place of a path; it reaches a separate overload of
    // the parser, so both need their own tests.
    const std::vector<CXString>& list(const CXString& name, CXString* miss = nullptr) const {
        return parser_.GetListOfValuesForKcapParent(name, false, miss);
    }
    // The set form is worth asking beside the list form where a list repeats a value, as
    // media-supported does with a4.
    const KcapValueSet& set(const KcapPath& path, CXString* miss = nullptr) const {
        return parser_.GetSetOfValuesForKcapParent(path, false, miss);
    }
    CXString simple(const CXString& name) const {
        return parser_.GetSimpleCapabilityAsString(name, false);
    }
    // Unlike the functions above, miss has no default here, so each caller has to pass a pointer
    // or an explicit null.
    bool inList(const CXString& listName, const CXString& value, CXString* miss) const {
        return parser_.IsVrssFeatureInSupportedList(listName, value, false, miss);
    }
    // Comparing this count before and after a question shows whether the question added a stored
    // walk.
    std::size_t storedWalks() const { return parser_.m_nodes.size(); }
    // Whether a support or printed-KPIF question was asked about the path.
    bool askedAbout(const KcapPath& path) const {
        // Reading the tables with find adds nothing to them, so asking does not disturb what is
        // being observed. The third table is keyed by a single name, so it can only answer for a
        // path of one part. The size test comes first and also keeps path[0] from being read on an
        // empty path.
        return parser_.m_supportedPaths.find(path) != nullptr ||
               parser_.m_printedKpifPaths.find(path) != nullptr ||
               (path.size() == 1 && parser_.m_supported.find(path[0]) != nullptr);
    }

private:
    const SimpleKcapParser& parser_;
};
