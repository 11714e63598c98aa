// The state behind one FDI context (Fdi.h): the caller's callbacks and error
// record, and while FDICopy runs, the cabinet's records and the folder being
// expanded (its next data block, the MSZIP history, the current block's
// expanded bytes). The flat FDI functions check the handle and forward here.
#pragma once

#include "platform/cabinet/Fdi.h"
#include "platform/cabinet/MszipBlockCodec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win {

class FdiSession {
public:
    struct Callbacks {
        PFNALLOC alloc;
        PFNFREE free;
        PFNOPEN open;
        PFNREAD read;
        PFNWRITE write;
        PFNCLOSE close;
        PFNSEEK seek;
    };

    FdiSession(ERF* error, const Callbacks& callbacks);
    ~FdiSession();
    FdiSession(const FdiSession&) = delete;
    FdiSession& operator=(const FdiSession&) = delete;

    bool isAlive() const noexcept { return signature_ == kSignature; }
    ERF* errorRecord() const noexcept { return error_; }
    PFNFREE releaser() const noexcept { return callbacks_.free; }

    bool isCabinet(INT_PTR file, FDICABINETINFO* info);
    bool copy(const char* cabinetName, const char* cabinetPath, PFNFDINOTIFY notify, void* user);

private:
    static constexpr std::uint32_t kSignature = 0x46444921; // "FDI!"

    struct Header {
        std::uint32_t size = 0;
        std::uint32_t filesOffset = 0;
        std::uint16_t folders = 0;
        std::uint16_t files = 0;
        std::uint16_t flags = 0;
        std::uint16_t setId = 0;
        std::uint16_t index = 0;
        std::uint16_t folderReserve = 0;
        std::uint16_t dataReserve = 0;
        // Where the folder records begin: after the reserve area and the names.
        std::uint64_t recordsOffset = 0;
        std::string previousCabinet, previousDisk, nextCabinet, nextDisk;
    };
    struct Folder {
        std::uint32_t dataOffset;
        std::uint16_t blocks;
        std::uint16_t type;
    };
    struct StoredFile {
        std::uint32_t size;
        std::uint32_t folderOffset;
        std::uint16_t folder;
        std::uint16_t date;
        std::uint16_t time;
        std::uint16_t attributes;
        std::string name;
    };

    bool fail(FDIERROR code);
    bool readExactly(void* into, std::size_t count);
    bool seekTo(std::uint64_t offset);
    bool readText(std::string& text);
    bool readFixedHeader(Header& header);
    bool readHeader(Header& header);
    // The stated size against the file's length; seeks to the records.
    bool isWithinCabinetFile(const Header& header);
    bool readRecords(const Header& header);
    bool areDataBlocksAfterRecords(const Header& header, std::uint64_t recordsEnd);
    bool notifyCabinetInfo(const Header& header, const char* cabinetPath);
    bool copyFiles(const Header& header, const char* cabinetPath);
    bool copyOne(const StoredFile& file);
    // Moves the folder's expansion to offset, starting it over when needed.
    bool positionAt(std::uint16_t folder, std::uint64_t offset);
    bool nextBlock();
    bool produce(std::uint64_t count, INT_PTR target);

    std::uint32_t signature_ = kSignature;
    ERF* error_;
    Callbacks callbacks_;

    // One FDICopy.
    INT_PTR cabinet_ = -1;
    PFNFDINOTIFY notify_ = nullptr;
    void* user_ = nullptr;
    std::uint16_t dataReserve_ = 0;
    std::vector<Folder> folders_;
    std::vector<StoredFile> files_;

    // The folder being expanded.
    MszipBlockCodec codec_{MszipBlockCodec::Direction::Expand};
    int current_ = -1;
    std::uint32_t blocksRead_ = 0;
    std::uint64_t nextBlockOffset_ = 0;
    std::uint64_t cabinetSize_ = 0; // the stated size, checked against the file
    std::uint64_t expanded_ = 0;    // folder bytes expanded up to the end of block_
    std::vector<unsigned char> block_;
    std::size_t blockPosition_ = 0;
    std::vector<unsigned char> packed_;
};

} // namespace win
