// The state behind one FCI context (Fci.h): the caller's callbacks and CCAB,
// the folder being filled (its pending data, its blocks in the temporary
// file, the MSZIP history) and the records of the cabinet being built. The
// flat FCI functions check the handle and forward here.
#pragma once

#include "platform/cabinet/Fci.h"
#include "platform/cabinet/MszipBlockCodec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win {

class FciSession {
public:
    struct Callbacks {
        PFNFCIFILEPLACED filePlaced;
        PFNFCIALLOC alloc;
        PFNFCIFREE free;
        PFNFCIOPEN open;
        PFNFCIREAD read;
        PFNFCIWRITE write;
        PFNFCICLOSE close;
        PFNFCISEEK seek;
        PFNFCIDELETE remove;
        PFNFCIGETTEMPFILE tempFile;
    };
    struct Progress {
        PFNFCIGETNEXTCABINET nextCabinet;
        PFNFCISTATUS status;
    };

    FciSession(ERF* error, const Callbacks& callbacks, const CCAB& cabinet, void* user);
    ~FciSession();
    FciSession(const FciSession&) = delete;
    FciSession& operator=(const FciSession&) = delete;

    // The session's own handle check.
    bool isAlive() const noexcept { return signature_ == kSignature; }
    ERF* errorRecord() const noexcept { return error_; }
    // The free callback the session's own memory goes back through.
    PFNFCIFREE releaser() const noexcept { return callbacks_.free; }

    // Names, creates and opens the temporary file.
    bool begin();
    bool addFile(char* sourceFile, char* storedName, bool execute, const Progress& progress,
                 PFNFCIGETOPENINFO openInfo, TCOMP type);
    bool flushFolder(const Progress& progress);
    bool flushCabinet(bool getNextCabinet, const Progress& progress);
    // Closes and deletes the temporary file.
    void end();

private:
    static constexpr std::uint32_t kSignature = 0x46434921; // "FCI!"

    struct StoredFile {
        std::string name;
        std::uint32_t size;
        std::uint32_t folderOffset;
        std::uint16_t folder;
        std::uint16_t date;
        std::uint16_t time;
        std::uint16_t attributes;
    };
    struct ClosedFolder {
        std::uint32_t dataOffset; // of its first block in the temporary file
        std::uint16_t blocks;
        TCOMP type;
    };

    bool fail(FCIERROR code, int errnoValue = 0);
    bool readSource(INT_PTR source, std::uint32_t& size, const Progress& progress);
    bool emitBlock(const Progress& progress);
    bool writeTemp(const unsigned char* bytes, std::size_t count);
    bool askNextCabinet(const Progress& progress);
    std::vector<unsigned char> cabinetRecords(std::uint32_t dataStart) const;
    bool copyTempInto(INT_PTR cabinet);
    bool writeCabinet(const Progress& progress);

    std::uint32_t signature_ = kSignature;
    ERF* error_;
    Callbacks callbacks_;
    CCAB cabinet_;
    void* user_;

    INT_PTR temp_ = -1;
    std::string tempName_;
    std::uint64_t tempSize_ = 0;

    std::vector<StoredFile> files_;
    std::vector<ClosedFolder> folders_;
    bool folderOpen_ = false;
    TCOMP folderType_ = tcompTYPE_NONE;
    std::uint32_t folderStart_ = 0; // temporary-file offset of the folder's first block
    std::uint32_t folderBlocks_ = 0;
    std::uint64_t folderCompressed_ = 0; // bytes of its blocks, headers included
    std::uint64_t folderUncompressed_ = 0;
    std::vector<unsigned char> pending_; // data of the folder's next block
    MszipBlockCodec codec_{MszipBlockCodec::Direction::Compress};

    bool needsNextCabinet_ = false;
    std::uint32_t previousCabinetSize_ = 0;
};

} // namespace win
