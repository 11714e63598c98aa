// Feeds arbitrary bytes to the annotation store as its stored text and as a
// definition to add, then lists, fetches, renames and deletes. Nothing may
// leave the store (it catches what the XML layer raises for texts that do
// not parse), and a changed store must read back with the names it lists.
#include "FuzzMachineFolder.h"

#include "stores/AnnotationStore.h"
#include "text/CPString.h"
#include "text/CXString.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

std::vector<std::u16string> sortedNames(const AnnotationStore& store) {
    std::vector<std::u16string> names;
    for (const CXString& name : store.GetAnnotationDefinitionNames()) {
        names.emplace_back(name, static_cast<std::size_t>(name.GetLength()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void exercise(AnnotationStore& store, const CPString& definition) {
    const std::vector<CXString> names = store.GetAnnotationDefinitionNames();
    store.AddOrReplaceAnnotationDefinition(definition);
    if (!names.empty()) {
        const CXString& first = names.front();
        store.DoesAnnotationExist(first);
        store.AddOrReplaceAnnotationDefinition(store.GetAnnotationDefinitionByName(first));
        store.GetAnnotationDefinitionByNameAsXmlDomNode(first);
        store.RenameAnnotationDefinition(first, CXString(u"renamed"));
        store.DeleteAnnotationDefinitionByName(names.back());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::useFreshMachineFolder("AnnotationStores");
    return 0;
}

// The input is the stored text, a zero byte, and the definition to add.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view stored = input.substr(0, split);
    const std::string_view definition = input.substr(std::min(split + 1, input.size()));

    AnnotationStore store(CPString(stored.data(), stored.size()), false, false);
    exercise(store, CPString(definition.data(), definition.size()));
    if (store.HasAnnotationStoreBeenModified()) {
        const AnnotationStore reread(store.GetAnnotationStoreXml(), false, false);
        if (sortedNames(reread) != sortedNames(store)) {
            __builtin_trap();
        }
    }
    return 0;
}
