/*
 * Builds one cabinet at a time through the caller's callbacks. addFile reads a source into a
 * pending buffer, emitBlock turns each full buffer into a checksummed block appended to the
 * temporary file, and flushFolder closes the run of blocks. flushCabinet then writes the header,
 * folder and file records, which depend on the final counts and sizes, followed by the temporary
 * file's bytes. begin must succeed before files are added, and end releases the temporary file.
 * Detected failures go through fail, which fills the caller's error record and answers false.
 */
#include "platform/cabinet/FciSession.h"

#include "platform/cabinet/CabinetChecksum.h"
#include "platform/cabinet/CabinetLayout.h"
#include "platform/kernel/CrtFiles.h"

#include <algorithm>
#include <cstring>

namespace win {

namespace {

namespace L = CabinetLayout;

// Equals 65535 blocks of 32768 bytes, so a folder within this bound fits the 16-bit block count.
constexpr std::uint64_t kMostFolderData = 0x7FFF8000; // the format's bound on a folder
// _A_EXEC is absent on purpose of the mask: addFile sets that bit from its execute argument,
// whatever the open-info callback reports.
constexpr USHORT kKeptAttributes = _A_RDONLY | _A_HIDDEN | _A_SYSTEM | _A_ARCH | _A_NAME_IS_UTF;

} // namespace

FciSession::FciSession(ERF* error, const Callbacks& callbacks, const CCAB& cabinet, void* user)
    : error_(error), callbacks_(callbacks), cabinet_(cabinet), user_(user) {
    // readSource resizes this buffer up to CB_MAX_CHUNK on every read; reserving it now spares
    // those resizes a reallocation.
    pending_.reserve(CB_MAX_CHUNK);
}

FciSession::~FciSession() {
    signature_ = 0;
}

bool FciSession::fail(FCIERROR code, int errnoValue) {
    if (error_ != nullptr) {
        error_->erfOper = code;
        error_->erfType = errnoValue;
        error_->fError = TRUE;
    }
    return false;
}

bool FciSession::begin() {
    if (!codec_.ready()) {
        return fail(FCIERR_ALLOC_FAIL);
    }
    if (cabinet_.cbReserveCFHeader != 0 || cabinet_.cbReserveCFFolder != 0 ||
        cabinet_.cbReserveCFData != 0) {
        return fail(FCIERR_CAB_FILE);
    }
    char name[CB_MAX_FILENAME] = {};
    if (!callbacks_.tempFile(name, sizeof name, user_)) {
        return fail(FCIERR_TEMP_FILE);
    }
    // Ends the string even if the callback filled the whole buffer, since the assignment below
    // reads up to a NUL.
    name[sizeof name - 1] = '\0';
    tempName_ = name;
    int err = 0;
    // Created here or not at all: a file or link already at the name is
    // never opened.
    temp_ =
        callbacks_.open(tempName_.data(), _O_RDWR | _O_BINARY | _O_CREAT | _O_EXCL | _O_SHORT_LIVED,
                        _S_IREAD | _S_IWRITE, &err, user_);
    if (temp_ == -1) {
        // An empty name tells end that there is nothing to delete, so a file this session did not
        // create is left alone.
        tempName_.clear();
        return fail(FCIERR_TEMP_FILE, err);
    }
    return true;
}

// Each resource is reset once released, so a second call does nothing. The file is closed before
// deletion because Windows commonly refuses to delete an open file.
void FciSession::end() {
    int err = 0;
    if (temp_ != -1) {
        callbacks_.close(temp_, &err, user_);
        temp_ = -1;
    }
    if (!tempName_.empty()) {
        callbacks_.remove(tempName_.data(), &err, user_);
        tempName_.clear();
    }
}

bool FciSession::askNextCabinet(const Progress& progress) {
    needsNextCabinet_ = false;
    // Raised before the callback runs, so the callback sees the new number. It may edit the
    // record, whose names and limits the next cabinet uses. A missing callback counts as a
    // refusal.
    ++cabinet_.iCab;
    if (progress.nextCabinet == nullptr ||
        !progress.nextCabinet(&cabinet_, previousCabinetSize_, user_)) {
        return fail(FCIERR_USER_ABORT);
    }
    return true;
}

bool FciSession::writeTemp(const unsigned char* bytes, std::size_t count) {
    int err = 0;
    // Seeks on each write because copyTempInto moves the position, and because flushCabinet sets
    // tempSize_ back to 0 to reuse the file from its start.
    if (callbacks_.seek(temp_, static_cast<LONG>(tempSize_), 0, &err, user_) !=
        static_cast<LONG>(tempSize_)) {
        return fail(FCIERR_TEMP_FILE, err);
    }
    if (callbacks_.write(temp_, const_cast<unsigned char*>(bytes), static_cast<UINT>(count), &err,
                         user_) != count) {
        return fail(FCIERR_TEMP_FILE, err);
    }
    tempSize_ += count;
    return true;
}

bool FciSession::emitBlock(const Progress& progress) {
    // Nothing is pending when the folder's data ended exactly on a block boundary or its files
    // were all empty; no zero-length block is written then.
    if (pending_.empty()) {
        return true;
    }
    // Tested against the worst case, 8 + 38912 bytes, before compressing. Offsets must stay within
    // a signed 32-bit LONG for the seek callback, and the block count within 16 bits.
    if (folderBlocks_ == 0xFFFF ||
        tempSize_ + L::kDataSize + L::kMostCompressedBlock > 0x7FFFFFFF) {
        return fail(FCIERR_CAB_FILE);
    }
    const bool stored = folderType_ != tcompTYPE_MSZIP;
    const std::size_t count = std::min<std::size_t>(pending_.size(), CB_MAX_CHUNK);
    // The first eight bytes are held free for the block header, which needs the compressed size
    // and checksum. The size taken below relies on compressBlock appending after them.
    std::vector<unsigned char> block(L::kDataSize + (stored ? count : 0), 0);
    if (stored) {
        std::memcpy(block.data() + L::kDataSize, pending_.data(), count);
    } else if (!codec_.compressBlock(pending_.data(), pending_.size(), block)) {
        return fail(FCIERR_MCI_FAIL);
    }
    const std::size_t compressed = block.size() - L::kDataSize;
    // MSZIP output may be larger than its input: 32768 bytes becoming 32780 pass the size limit,
    // but fail if fFailOnIncompressible is set.
    if (compressed > L::kMostCompressedBlock ||
        (cabinet_.fFailOnIncompressible != 0 && compressed >= pending_.size() &&
         folderType_ == tcompTYPE_MSZIP)) {
        return fail(FCIERR_MCI_FAIL);
    }
    const auto compressedSize = static_cast<std::uint16_t>(compressed);
    const auto uncompressedSize = static_cast<std::uint16_t>(pending_.size());
    std::vector<unsigned char> header;
    L::putU32(header, CabinetChecksum::ofDataBlock(block.data() + L::kDataSize, compressedSize,
                                                   uncompressedSize));
    L::putU16(header, compressedSize);
    L::putU16(header, uncompressedSize);
    std::memcpy(block.data(), header.data(), L::kDataSize);
    if (!writeTemp(block.data(), block.size())) {
        return false;
    }
    ++folderBlocks_;
    // Includes the eight header bytes, so a stored block of 1000 bytes moves the folder 1008
    // closer to cbFolderThresh.
    folderCompressed_ += block.size();
    pending_.clear();
    if (progress.status != nullptr &&
        progress.status(statusFile, compressedSize, uncompressedSize, user_) == -1) {
        return fail(FCIERR_USER_ABORT);
    }
    return true;
}

// Appends to what earlier files of the folder left pending, so one block can span files. With
// 20000 bytes pending, the first read asks for 12768.
bool FciSession::readSource(INT_PTR source, std::uint32_t& size, const Progress& progress) {
    size = 0;
    for (;;) {
        const std::size_t room = CB_MAX_CHUNK - pending_.size();
        const std::size_t had = pending_.size();
        pending_.resize(CB_MAX_CHUNK);
        int err = 0;
        const UINT got =
            callbacks_.read(source, pending_.data() + had, static_cast<UINT>(room), &err, user_);
        // An error value or a count beyond the room offered drops the read and restores the
        // earlier pending bytes.
        if (got == 0xFFFFFFFFu || got > room) {
            pending_.resize(had);
            return fail(FCIERR_READ_SRC, err);
        }
        pending_.resize(had + got);
        if (got == 0) {
            return true;
        }
        if (std::uint64_t{size} + got > 0xFFFFFFFFu ||
            folderUncompressed_ + got > kMostFolderData) {
            return fail(FCIERR_CAB_FILE);
        }
        size += got;
        folderUncompressed_ += got;
        // A full buffer must go out at once: otherwise the next read would ask for 0 bytes, and
        // its answer of 0 would pass for the end of the source.
        if (pending_.size() == CB_MAX_CHUNK && !emitBlock(progress)) {
            return false;
        }
    }
}

bool FciSession::addFile(char* sourceFile, char* storedName, bool execute, const Progress& progress,
                         PFNFCIGETOPENINFO openInfo, TCOMP type) {
    if (sourceFile == nullptr || storedName == nullptr || openInfo == nullptr ||
        std::strlen(storedName) >= CB_MAX_FILENAME) {
        return fail(FCIERR_OPEN_SRC);
    }
    // Bits above the low four are ignored in the choice of type: 0x1503 becomes 3, which is LZX
    // and refused.
    const TCOMP kind = type & tcompMASK_TYPE;
    if (kind != tcompTYPE_NONE && kind != tcompTYPE_MSZIP) {
        return fail(FCIERR_BAD_COMPR_TYPE);
    }
    if (needsNextCabinet_ && !askNextCabinet(progress)) {
        return false;
    }
    // The threshold is tested between files, not between blocks, so one large file can carry its
    // folder well past cbFolderThresh.
    if (folderOpen_ && (folderType_ != kind || folderCompressed_ >= cabinet_.cbFolderThresh) &&
        !flushFolder(progress)) {
        return false;
    }
    if (files_.size() == 0xFFFF || folders_.size() == 0xFFFF) {
        return fail(FCIERR_CAB_FILE);
    }
    if (!folderOpen_) {
        folderOpen_ = true;
        folderType_ = kind;
        // Relative to the start of the data area; cabinetRecords adds the size of the records in
        // front of it.
        folderStart_ = static_cast<std::uint32_t>(tempSize_);
        folderBlocks_ = 0;
        folderCompressed_ = 0;
        folderUncompressed_ = 0;
        codec_.startFolder();
    }
    USHORT date = 0;
    USHORT time = 0;
    USHORT attributes = 0;
    int err = 0;
    const INT_PTR source = openInfo(sourceFile, &date, &time, &attributes, &err, user_);
    if (source == -1) {
        return fail(FCIERR_OPEN_SRC, err);
    }
    // Taken before reading, since readSource advances the folder total. After a first file of 5000
    // bytes, the second one starts at 5000.
    const std::uint64_t offset = folderUncompressed_;
    std::uint32_t size = 0;
    const bool read = readSource(source, size, progress);
    int closeErr = 0;
    callbacks_.close(source, &closeErr, user_);
    if (!read) {
        return false;
    }
    attributes = static_cast<USHORT>((attributes & kKeptAttributes) | (execute ? _A_EXEC : 0));
    // The open folder is not in folders_ until flushFolder closes it, so the current size is the
    // index it will get.
    files_.push_back(StoredFile{storedName, size, static_cast<std::uint32_t>(offset),
                                static_cast<std::uint16_t>(folders_.size()), date, time,
                                attributes});
    if (callbacks_.filePlaced != nullptr &&
        callbacks_.filePlaced(&cabinet_, storedName, static_cast<LONG>(size), FALSE, user_) == -1) {
        return fail(FCIERR_USER_ABORT);
    }
    return true;
}

bool FciSession::flushFolder(const Progress& progress) {
    if (!folderOpen_) {
        return true;
    }
    // The last partial block must go out before the folder is recorded, or its block count would
    // be one short.
    if (!emitBlock(progress)) {
        return false;
    }
    folders_.push_back(
        ClosedFolder{folderStart_, static_cast<std::uint16_t>(folderBlocks_), folderType_});
    // Marked closed before the status callback, so an abort there cannot lead to the same folder
    // being recorded twice.
    folderOpen_ = false;
    if (progress.status != nullptr &&
        progress.status(statusFolder, static_cast<ULONG>(folderCompressed_),
                        static_cast<ULONG>(folderCompressed_), user_) == -1) {
        return fail(FCIERR_USER_ABORT);
    }
    return true;
}

// dataStart is both the length of these records and the offset of the first data block, so the
// output must match the size writeCabinet adds up. One folder and one file named a.txt give 36 + 8
// + 16 + 6 = 66, with the file records starting at 44.
std::vector<unsigned char> FciSession::cabinetRecords(std::uint32_t dataStart) const {
    std::vector<unsigned char> out{'M', 'S', 'C', 'F'};
    const auto coffFiles =
        static_cast<std::uint32_t>(L::kHeaderSize + L::kFolderSize * folders_.size());
    L::putU32(out, 0);
    L::putU32(out, static_cast<std::uint32_t>(dataStart + tempSize_));
    L::putU32(out, 0);
    L::putU32(out, coffFiles);
    L::putU32(out, 0);
    out.push_back(3);
    out.push_back(1);
    L::putU16(out, static_cast<std::uint32_t>(folders_.size()));
    L::putU16(out, static_cast<std::uint32_t>(files_.size()));
    L::putU16(out, 0);
    L::putU16(out, cabinet_.setID);
    // iCab counts from 1 and the stored number from 0, so cabinet 1 is written as 0.
    L::putU16(out, static_cast<std::uint32_t>(cabinet_.iCab > 0 ? cabinet_.iCab - 1 : 0));
    for (const ClosedFolder& folder : folders_) {
        L::putU32(out, dataStart + folder.dataOffset);
        L::putU16(out, folder.blocks);
        L::putU16(out, folder.type);
    }
    for (const StoredFile& file : files_) {
        L::putU32(out, file.size);
        L::putU32(out, file.folderOffset);
        L::putU16(out, file.folder);
        L::putU16(out, file.date);
        L::putU16(out, file.time);
        L::putU16(out, file.attributes);
        out.insert(out.end(), file.name.begin(), file.name.end());
        out.push_back(0);
    }
    return out;
}

bool FciSession::copyTempInto(INT_PTR cabinet) {
    int err = 0;
    if (callbacks_.seek(temp_, 0, 0, &err, user_) != 0) {
        return fail(FCIERR_TEMP_FILE, err);
    }
    std::vector<unsigned char> chunk(CB_MAX_CHUNK);
    // Bounded by tempSize_ rather than the file's end, because bytes of an earlier, larger cabinet
    // may still follow. 70000 bytes go as 32768, 32768 and 4464.
    std::uint64_t left = tempSize_;
    while (left > 0) {
        const auto count = static_cast<UINT>(left < chunk.size() ? left : chunk.size());
        if (callbacks_.read(temp_, chunk.data(), count, &err, user_) != count) {
            return fail(FCIERR_TEMP_FILE, err);
        }
        if (callbacks_.write(cabinet, chunk.data(), count, &err, user_) != count) {
            return fail(FCIERR_CAB_FILE, err);
        }
        left -= count;
    }
    return true;
}

bool FciSession::writeCabinet(const Progress& progress) {
    std::uint64_t recordsSize = L::kHeaderSize + L::kFolderSize * folders_.size();
    for (const StoredFile& file : files_) {
        recordsSize += L::kFileSize + file.name.size() + 1;
    }
    const std::uint64_t total = recordsSize + tempSize_;
    // Checked before the target is opened, so a cabinet over the limit does not truncate an
    // existing file. The second bound also keeps the 32-bit casts below exact.
    if (total > cabinet_.cb || total > 0x7FFFFFFF) {
        return fail(FCIERR_CAB_FILE);
    }
    if (progress.status != nullptr && progress.status(statusCabinet, static_cast<ULONG>(total),
                                                      static_cast<ULONG>(total), user_) == -1) {
        return fail(FCIERR_USER_ABORT);
    }
    const std::size_t pathLength = strnlen(cabinet_.szCabPath, CB_MAX_CAB_PATH);
    const std::size_t nameLength = strnlen(cabinet_.szCab, CB_MAX_CABINET_NAME);
    // A length equal to the array size means no NUL was found, and the description is refused.
    if (pathLength == CB_MAX_CAB_PATH || nameLength == CB_MAX_CABINET_NAME) {
        return fail(FCIERR_CAB_FILE);
    }
    std::string path(cabinet_.szCabPath, pathLength);
    // No separator is inserted: "out" and "a.cab" would give "outa.cab", so szCabPath has to bring
    // its own.
    path.append(cabinet_.szCab, nameLength);
    int err = 0;
    const INT_PTR cabinet = callbacks_.open(path.data(), _O_RDWR | _O_BINARY | _O_CREAT | _O_TRUNC,
                                            _S_IREAD | _S_IWRITE, &err, user_);
    if (cabinet == -1) {
        return fail(FCIERR_CAB_FILE, err);
    }
    std::vector<unsigned char> records = cabinetRecords(static_cast<std::uint32_t>(recordsSize));
    bool written = callbacks_.write(cabinet, records.data(), static_cast<UINT>(records.size()),
                                    &err, user_) == records.size();
    // A failed write does not return here, so the cabinet handle still reaches the close below.
    if (!written) {
        fail(FCIERR_CAB_FILE, err);
    } else {
        written = copyTempInto(cabinet);
    }
    int closeErr = 0;
    // A close error is reported only after a good write; otherwise it would replace the first
    // failure in the error record.
    if (callbacks_.close(cabinet, &closeErr, user_) != 0 && written) {
        written = fail(FCIERR_CAB_FILE, closeErr);
    }
    previousCabinetSize_ = static_cast<std::uint32_t>(total);
    return written;
}

bool FciSession::flushCabinet(bool getNextCabinet, const Progress& progress) {
    if (needsNextCabinet_ && files_.empty() && !folderOpen_) {
        return true; // nothing was added since the last cabinet
    }
    if (!flushFolder(progress) || !writeCabinet(progress)) {
        return false;
    }
    // Reached only once the cabinet is written. After a failed write the lists and temporary data
    // remain, so another flush can try again.
    files_.clear();
    folders_.clear();
    tempSize_ = 0;
    needsNextCabinet_ = true;
    // Without getNextCabinet the request is left to the next addFile, which sees
    // needsNextCabinet_.
    return !getNextCabinet || askNextCabinet(progress);
}

} // namespace win
