// Feeds arbitrary bytes to the persistent-attributes import, as a queue's
// stored device settings would arrive from printer data, and to the
// name-space reader beneath it. Every failure must be the library's typed
// exception, a failed import must leave the object as it was, and a state
// that imports must hand out groups that write back and read back the same.
#include "attributes/AttributeBytesNameSpaces.h"
#include "attributes/PersistentAttributes.h"
#include "compression/ZlibCompressedBuffer.h"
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

ByteBuffer stateOf(const AttributeBytesNameSpaces& groups) {
    ByteBuffer state;
    groups.GetAttributeBytesNameSpacesState(state);
    return state;
}

void importPersistent(const ByteBuffer& input, bool defer) {
    PersistentAttributes target;
    const ByteBuffer before = target.GetPersistentAttributesState();
    DriverVersion version;
    bool imported = false;
    try {
        imported = target.ImportPersistentAttributesState(input, version, defer, false);
    } catch (const CPException&) {
        check(target.GetPersistentAttributesState() == before);
        return;
    }
    if (!imported) {
        check(target.GetPersistentAttributesState() == before);
        return;
    }
    try {
        const AttributeBytesNameSpaces groups = target.GetAttributeBytesNameSpaces();
        const PersistentAttributes rewritten(groups);
        const PersistentAttributes reread(rewritten.GetPersistentAttributesState(), false, nullptr);
        check(stateOf(reread.GetAttributeBytesNameSpaces()) == stateOf(groups));
    } catch (const CPException&) {
        check(defer); // only a deferred decode may fail after the import
    }
}

// The bytes as an expanded name-space state, behind a current header.
ByteBuffer asExpandedState(const std::uint8_t* data, std::size_t size) {
    ByteBuffer state =
        ByteBuffer({0x10, 0, 0, 0, 0x01, 0x00, 0x07, 0x20, 8, 0, 0x9E, 0, 0, 0, 0, 0});
    const ByteBuffer expanded(data, static_cast<win::DWORD>(size));
    state.append(
        ZlibCompressedBuffer::CreateWithUncompressedData(expanded, -1)->GetCompressedBufferState());
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const ByteBuffer input(data + 1, static_cast<win::DWORD>(size - 1));
    switch (data[0] % 3) {
    case 0:
        importPersistent(input, false);
        break;
    case 1:
        importPersistent(input, true);
        break;
    default:
        importPersistent(asExpandedState(data + 1, size - 1), (data[0] & 4) != 0);
        break;
    }
    return 0;
}
