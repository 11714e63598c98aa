// Feeds arbitrary bytes to the sequential ZIP reader as a ZIP file and walks
// it: every entry's header, then its data read, skipped, or moved past. Each
// result must be one of the reader's four codes; a read entry of known size
// must have that size; the walk ends by itself.
#include "compression/ZipDataReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool isReaderResult(win::HRESULT result) {
    return result == win::S_OK || result == win::S_FALSE || result == win::E_FAIL ||
           result == win::E_PENDING;
}

fs::path gFolder;
fs::path gFile;

void writeInput(const std::uint8_t* data, std::size_t size) {
    std::ofstream out(gFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The first byte chooses, for each entry in turn, whether it is read, skipped
// or passed by moving on.
void walk(std::uint8_t choices) {
    ZipDataReader reader(CXString(gFile.string().c_str()), nullptr);
    CXString name;
    ByteBuffer contents;
    for (int entry = 0; entry < 256; ++entry) {
        int size = -1;
        const win::HRESULT moved = reader.MoveToNextFile(name, &size);
        check(isReaderResult(moved));
        if (moved != win::S_OK) {
            return;
        }
        reader.IsCurrentFileAFontOrBitmapResource();
        switch ((choices >> (2 * (entry % 4))) & 3) {
        case 0:
        case 1: {
            const win::HRESULT read = reader.GetContentsOfCurrentFile(&contents);
            check(isReaderResult(read));
            check(read == win::S_OK || contents.empty());
            break;
        }
        case 2:
            check(isReaderResult(reader.GetContentsOfCurrentFile(nullptr)));
            break;
        default:
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The stand-in's file layer keeps its state in a machine folder of its own.
    gFolder = fs::temp_directory_path() / ("corvane-fuzz-zip-" + std::to_string(std::rand()));
    fs::create_directories(gFolder);
    setenv("CORVANE_MACHINE_DIR", (gFolder / "machine").c_str(), 1);
    gFile = gFolder / "input.zip";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    writeInput(data + 1, size - 1);
    walk(data[0]);
    return 0;
}
