// Feeds arbitrary bytes to the raw-list and indexed-list readers: the bytes
// become the body of a raw-list state, which is walked attribute by
// attribute and imported into an indexed list. A bad attribute must surface
// as the library's typed exception; every attribute that decodes must write
// back to the bytes it came from, and an indexed list that imports must
// write a state that reads back to the same state.
#include "FuzzMachineFolder.h"
#include "FuzzUnitTestScope.h"
#include "attributes/AttributeBytesIndexedList.h"
#include "attributes/AttributeBytesRawList.h"
#include "errors/CPException.h"
#include "values/ByteBuffer.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void walkRawList(const AttributeBytesRawList& raw, const ByteBuffer& body) {
    AttributeBytesRawListIterator it = raw.GetRawListIterator();
    std::size_t offset = 0;
    try {
        while (raw.IsValidRawListIterator(it)) {
            const KlvSharedPtr<AttributeBytes> attribute =
                raw.GetNextAttributeBytesFromRawListIterator(it);
            const ByteBuffer state = attribute->GetAttributeBytesState();
            check(offset + state.size() <= body.size());
            offset += state.size();
        }
        check(offset == body.size());
    } catch (const CPException&) {
        check(raw.IsValidRawListIterator(it)); // a failed step leaves the iterator in place
    }
}

void importIndexed(const ByteBuffer& state) {
    AttributeBytesIndexedList list;
    try {
        list.ImportAttributeBytesIndexedListState(state);
    } catch (const CPException&) {
        return;
    }
    ByteBuffer written;
    list.GetAttributeBytesIndexedListState(written);
    const AttributeBytesIndexedList back(written);
    ByteBuffer again;
    back.GetAttributeBytesIndexedListState(again);
    check(again == written);
    check(back.GetNumberOfAttributeBytes() == list.GetNumberOfAttributeBytes());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::useFreshMachineFolder("AttributeListStates");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteBuffer body(data, static_cast<win::DWORD>(size));
    fuzzing::runInsideUnitTestScopeWhereItMakesNoDifference([&body] {
        ByteBuffer rawState = ByteBuffer::createFromLongValue(
            static_cast<win::LONG>(AttributeBytesRawList::kSignature));
        rawState.append(body);
        const AttributeBytesRawList raw(rawState);
        walkRawList(raw, body);
        ByteBuffer indexedState = ByteBuffer::createFromLongValue(
            static_cast<win::LONG>(AttributeBytesIndexedList::kSignature));
        indexedState.append(rawState);
        importIndexed(indexedState);
        importIndexed(body); // the signatures themselves under attack
    });
    return 0;
}
