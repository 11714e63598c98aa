/*
 * Reads the tree of a version-information block and finds a value in it by path. readNode decodes
 * one node and cuts its extents to the node's own end, findChild steps through the siblings under
 * a parent with it, and queryVersionValue descends one level for each path component. Offsets
 * count from the start of the block at every depth, because that is what the padding is aligned
 * to. No state is kept between calls.
 */
#include "platform/resources/VersionBlock.h"

#include <algorithm>
#include <string>

namespace win {
namespace {

constexpr std::u16string_view kRootKey = u"VS_VERSION_INFO";
constexpr std::size_t kNodeHeaderSize = 6;
constexpr WORD kTextValue = 1;

// A decoded node. The offsets count from the block's start and none exceeds end. valueBytes is a
// size in bytes, whereas reportedLength counts UTF-16 units when the value is text.
struct VersionNode {
    std::size_t end = 0;
    std::u16string key;
    std::size_t valueOffset = 0;
    std::size_t valueBytes = 0;
    UINT reportedLength = 0;
    std::size_t childrenOffset = 0;
};

char16_t foldAsciiCase(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool sameKey(std::u16string_view left, std::u16string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char16_t a, char16_t b) { return foldAsciiCase(a) == foldAsciiCase(b); });
}

// Reads the node at offset, which must end at or before limit.
bool readNode(const ByteView& block, std::size_t offset, std::size_t limit, VersionNode& node) {
    WORD length = 0;
    WORD valueLength = 0;
    WORD type = 0;
    // The limits are compared before the subtraction, so limit - offset cannot wrap. The minimum
    // length matters to findChild too: each node moves it forward, so its loop ends.
    if (limit > block.size() || offset > limit || !block.word(offset, length) ||
        !block.word(offset + 2, valueLength) || !block.word(offset + 4, type) ||
        length < kNodeHeaderSize || length > limit - offset) {
        return false;
    }
    node.end = offset + length;
    // The key is read through a view that stops at the node's end, so a key without a terminator
    // fails instead of running on into the next node.
    const ByteView inside = block.slice(0, node.end);
    node.key.clear();
    std::size_t at = offset + kNodeHeaderSize;
    for (;; at += 2) {
        WORD unit = 0;
        if (!inside.word(at, unit)) {
            return false;
        }
        if (unit == 0) {
            at += 2;
            break;
        }
        node.key.push_back(static_cast<char16_t>(unit));
    }
    // The root's key ends at 6 + 32 = 38, so its value starts at 40. A node that ends right after
    // its key would place the value past its end; the clamp keeps room from wrapping and leaves an
    // empty value.
    alignToDword(at, node.valueOffset);
    node.valueOffset = std::min(node.valueOffset, node.end);
    // A value is cut to its node: a block that claims more is read no further.
    const std::size_t room = node.end - node.valueOffset;
    const bool text = type == kTextValue;
    // A text claiming 5 units asks for 10 bytes; with room for only 8, it is reported as 4 units.
    const std::size_t claimed = text ? std::size_t{valueLength} * 2 : valueLength;
    node.valueBytes = std::min(claimed, room);
    node.reportedLength = static_cast<UINT>(text ? node.valueBytes / 2 : node.valueBytes);
    alignToDword(node.valueOffset + node.valueBytes, node.childrenOffset);
    node.childrenOffset = std::min(node.childrenOffset, node.end);
    return true;
}

bool findChild(const ByteView& block, const VersionNode& parent, std::u16string_view key,
               VersionNode& child) {
    std::size_t at = parent.childrenOffset;
    while (at < parent.end) {
        if (!readNode(block, at, parent.end, child)) {
            return false;
        }
        if (sameKey(child.key, key)) {
            return true;
        }
        if (!alignToDword(child.end, at)) {
            return false;
        }
    }
    return false;
}

} // namespace

std::size_t versionBlockLength(const ByteView& bytes) {
    VersionNode root;
    // The root's key must match exactly, case included, unlike the keys looked up by path.
    if (!readNode(bytes, 0, bytes.size(), root) || root.key != kRootKey) {
        return 0;
    }
    return root.end;
}

bool queryVersionValue(const ByteView& block, std::u16string_view path, std::size_t& valueOffset,
                       UINT& length) {
    VersionNode node;
    if (!readNode(block, 0, block.size(), node)) {
        return false;
    }
    bool atRoot = true;
    while (!path.empty()) {
        // Leading, doubled and trailing backslashes are skipped, so a path made only of them stays
        // at the root.
        const std::size_t start = path.find_first_not_of(u'\\');
        if (start == std::u16string_view::npos) {
            break;
        }
        path.remove_prefix(start);
        const std::size_t stop = std::min(path.find(u'\\'), path.size());
        // A separate node receives the result because findChild still reads the parent's extents
        // while it fills the child.
        VersionNode child;
        if (!findChild(block, node, path.substr(0, stop), child)) {
            return false;
        }
        node = std::move(child);
        atRoot = false;
        path.remove_prefix(stop);
    }
    // Only the root fails for having no value. A nested node with an empty one succeeds with
    // length 0.
    if (atRoot && node.valueBytes == 0) {
        return false;
    }
    valueOffset = node.valueOffset;
    length = node.reportedLength;
    return true;
}

} // namespace win
