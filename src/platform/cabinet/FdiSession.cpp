/*
 * Expands a cabinet through the caller's file callbacks. copy opens it, reads the header and the
 * folder and file records, checks that these areas lie in order within the stated size, and then
 * offers the files to the caller in record order. An accepted file is reached by positionAt and
 * written by produce, and both pull data blocks from nextBlock on demand. The reading helpers work
 * on cabinet_ at its current position, so the header and record steps must run in sequence. The
 * place within the current folder is kept between files, so neighbouring files continue from the
 * same expanded block.
 */
#include "platform/cabinet/FdiSession.h"

#include "platform/cabinet/CabinetChecksum.h"
#include "platform/cabinet/CabinetLayout.h"
#include "platform/kernel/CrtFiles.h"

#include <algorithm>
#include <cstring>

namespace win {

namespace {

namespace L = CabinetLayout;

constexpr std::size_t kMostPathLength = CB_MAX_CAB_PATH + CB_MAX_CABINET_NAME;
// Sizes reach the callbacks as a signed LONG, so larger ones cannot be told.
constexpr std::uint32_t kMostSize = 0x7FFFFFFF;

bool isSupportedType(std::uint16_t type) noexcept {
    const auto kind = static_cast<TCOMP>(type & tcompMASK_TYPE);
    return kind == tcompTYPE_NONE || kind == tcompTYPE_MSZIP;
}

} // namespace

FdiSession::FdiSession(ERF* error, const Callbacks& callbacks)
    : error_(error), callbacks_(callbacks) {}

// Clearing the signature makes isAlive answer false for this object from here on.
FdiSession::~FdiSession() {
    signature_ = 0;
}

// Returns false so that a caller can report and leave in one statement. A later call overwrites
// the code of an earlier one.
bool FdiSession::fail(FDIERROR code) {
    if (error_ != nullptr) {
        error_->erfOper = code;
        error_->erfType = 0;
        error_->fError = TRUE;
    }
    return false;
}

// A short read counts as failure. No error code is set here, because the right one depends on what
// was being read.
bool FdiSession::readExactly(void* into, std::size_t count) {
    return callbacks_.read(cabinet_, into, static_cast<UINT>(count)) == count;
}

// The callback takes a signed LONG, so an offset above 0x7FFFFFFF would turn negative and is
// refused first. The callback must answer with the very offset asked for.
bool FdiSession::seekTo(std::uint64_t offset) {
    return offset <= 0x7FFFFFFF &&
           callbacks_.seek(cabinet_, static_cast<LONG>(offset), 0) == static_cast<LONG>(offset);
}

// Reads byte by byte, because the length is known only once the NUL arrives and the file must then
// stand just after it. The NUL has to come within CB_MAX_FILENAME bytes, so the longest text
// accepted is one byte shorter than that. The caller sets the error.
bool FdiSession::readText(std::string& text) {
    text.clear();
    for (std::size_t index = 0; index < CB_MAX_FILENAME; ++index) {
        char character = 0;
        if (!readExactly(&character, 1)) {
            return false;
        }
        if (character == '\0') {
            return true;
        }
        text.push_back(character);
    }
    return false;
}

// Reads from wherever cabinet_ stands and fills just the fixed fields, which is enough for
// isCabinet. The optional parts that the flags announce are left to readHeader.
bool FdiSession::readFixedHeader(Header& header) {
    unsigned char bytes[L::kHeaderSize];
    if (!readExactly(bytes, sizeof bytes) || std::memcmp(bytes, "MSCF", 4) != 0) {
        return fail(FDIERROR_NOT_A_CABINET);
    }
    // The minor version comes first in the header, so 1.3 is stored as the bytes 3, 1.
    if (bytes[25] != 1 || bytes[24] != 3) {
        return fail(FDIERROR_UNKNOWN_CABINET_VERSION);
    }
    header.size = L::u32At(bytes + 8);
    if (header.size > kMostSize) {
        return fail(FDIERROR_CORRUPT_CABINET);
    }
    header.filesOffset = L::u32At(bytes + 16);
    header.folders = L::u16At(bytes + 26);
    header.files = L::u16At(bytes + 28);
    header.flags = L::u16At(bytes + 30);
    header.setId = L::u16At(bytes + 32);
    header.index = L::u16At(bytes + 34);
    return true;
}

// The optional parts have no offsets of their own: reserve sizes, reserve area, previous names and
// next names simply follow each other. They must be read in this order for recordsOffset to come
// out right.
bool FdiSession::readHeader(Header& header) {
    if (!readFixedHeader(header)) {
        return false;
    }
    header.recordsOffset = L::kHeaderSize;
    if ((header.flags & L::kFlagReservePresent) != 0) {
        unsigned char sizes[4];
        // The first two size bytes give the length of the header's reserve area, which is skipped
        // by an absolute seek. With 20 reserved bytes the names, or else the folder records, begin
        // at kHeaderSize + 4 + 20.
        if (!readExactly(sizes, sizeof sizes) ||
            !seekTo(L::kHeaderSize + sizeof sizes + L::u16At(sizes))) {
            return fail(FDIERROR_CORRUPT_CABINET);
        }
        header.recordsOffset = L::kHeaderSize + sizeof sizes + L::u16At(sizes);
        header.folderReserve = sizes[2];
        header.dataReserve = sizes[3];
    }
    if ((header.flags & L::kFlagPreviousCabinet) != 0 &&
        (!readText(header.previousCabinet) || !readText(header.previousDisk))) {
        return fail(FDIERROR_CORRUPT_CABINET);
    }
    if ((header.flags & L::kFlagNextCabinet) != 0 &&
        (!readText(header.nextCabinet) || !readText(header.nextDisk))) {
        return fail(FDIERROR_CORRUPT_CABINET);
    }
    // Each name read takes its NUL.
    if ((header.flags & L::kFlagPreviousCabinet) != 0) {
        // For example, "a.cab" and "d1" add 5 + 2 + 2 = 9 bytes.
        header.recordsOffset += header.previousCabinet.size() + header.previousDisk.size() + 2;
    }
    if ((header.flags & L::kFlagNextCabinet) != 0) {
        header.recordsOffset += header.nextCabinet.size() + header.nextDisk.size() + 2;
    }
    return isWithinCabinetFile(header);
}

// Measuring the length moves the file to its end, so the closing seek to recordsOffset is what
// lets readRecords start reading at once. A file longer than the stated size is accepted.
bool FdiSession::isWithinCabinetFile(const Header& header) {
    // A cabinet that says it is longer than its file was cut off.
    const LONG length = callbacks_.seek(cabinet_, 0, 2);
    if (length < 0 || header.size > static_cast<std::uint32_t>(length) ||
        !seekTo(header.recordsOffset)) {
        return fail(FDIERROR_CORRUPT_CABINET);
    }
    return true;
}

bool FdiSession::readRecords(const Header& header) {
    // The areas follow each other: header, folders, files, data blocks, all
    // within the cabinet's size. Records that overlap would be read twice as
    // different things.
    std::vector<unsigned char> record(L::kFolderSize + header.folderReserve);
    // Computed in 64 bits so that a large count cannot wrap past the size check. Two folders with
    // a 4-byte reserve end at recordsOffset + 2 * (kFolderSize + 4).
    const std::uint64_t foldersEnd =
        header.recordsOffset + std::uint64_t{header.folders} * record.size();
    if (foldersEnd > header.size || (header.files > 0 && (header.filesOffset < foldersEnd ||
                                                          header.filesOffset >= header.size))) {
        return fail(FDIERROR_CORRUPT_CABINET);
    }
    for (unsigned index = 0; index < header.folders; ++index) {
        // The whole record is read, reserve included, so that the next read starts at the next
        // folder.
        if (!readExactly(record.data(), record.size())) {
            return fail(FDIERROR_CORRUPT_CABINET);
        }
        folders_.push_back(Folder{L::u32At(record.data()), L::u16At(record.data() + 4),
                                  L::u16At(record.data() + 6)});
    }
    if (header.files > 0 && !seekTo(header.filesOffset)) {
        return fail(FDIERROR_CORRUPT_CABINET);
    }
    unsigned char bytes[L::kFileSize];
    std::uint64_t filesEnd = header.filesOffset;
    for (unsigned index = 0; index < header.files; ++index) {
        StoredFile file{};
        if (!readExactly(bytes, sizeof bytes) || !readText(file.name)) {
            return fail(FDIERROR_CORRUPT_CABINET);
        }
        file.size = L::u32At(bytes);
        if (file.size > kMostSize) {
            return fail(FDIERROR_CORRUPT_CABINET);
        }
        file.folderOffset = L::u32At(bytes + 4);
        file.folder = L::u16At(bytes + 8);
        file.date = L::u16At(bytes + 10);
        file.time = L::u16At(bytes + 12);
        file.attributes = L::u16At(bytes + 14);
        // Record lengths vary with the name, so the end is summed up as they are read: "a.txt"
        // adds the fixed part plus 6 bytes.
        filesEnd += sizeof bytes + file.name.size() + 1;
        files_.push_back(std::move(file));
    }
    return areDataBlocksAfterRecords(header, std::max(foldersEnd, filesEnd));
}

// Checks that the first block header of each folder that has blocks lies behind the records and
// inside the cabinet. Later blocks have no stored offset, so nextBlock checks them one at a time
// against cabinetSize_, which is set here once the layout has passed.
bool FdiSession::areDataBlocksAfterRecords(const Header& header, std::uint64_t recordsEnd) {
    if (recordsEnd > header.size) {
        return fail(FDIERROR_CORRUPT_CABINET);
    }
    for (const Folder& folder : folders_) {
        if (folder.blocks > 0 && (folder.dataOffset < recordsEnd ||
                                  folder.dataOffset + std::uint64_t{L::kDataSize} > header.size)) {
            return fail(FDIERROR_CORRUPT_CABINET);
        }
    }
    cabinetSize_ = header.size;
    return true;
}

// Borrows the caller's handle for one header read and lets go of it without closing. info is left
// untouched when the header is refused.
bool FdiSession::isCabinet(INT_PTR file, FDICABINETINFO* info) {
    cabinet_ = file;
    Header header;
    const bool found = readFixedHeader(header);
    cabinet_ = -1;
    if (found && info != nullptr) {
        info->cbCabinet = static_cast<LONG>(header.size);
        info->cFolders = header.folders;
        info->cFiles = header.files;
        info->setID = header.setId;
        info->iCabinet = header.index;
        info->fReserve = (header.flags & L::kFlagReservePresent) != 0;
        info->hasprev = (header.flags & L::kFlagPreviousCabinet) != 0;
        info->hasnext = (header.flags & L::kFlagNextCabinet) != 0;
    }
    return found;
}

// The notification carries non-const char pointers, so the callback gets local copies, which last
// until it returns.
bool FdiSession::notifyCabinetInfo(const Header& header, const char* cabinetPath) {
    std::string next = header.nextCabinet;
    std::string disk = header.nextDisk;
    std::string path = cabinetPath;
    FDINOTIFICATION notice{};
    notice.psz1 = next.data();
    notice.psz2 = disk.data();
    notice.psz3 = path.data();
    notice.pv = user_;
    notice.setID = header.setId;
    notice.iCabinet = header.index;
    return notify_(fdintCABINET_INFO, &notice) != -1 || fail(FDIERROR_USER_ABORT);
}

// Loads the next block of the current folder into block_ and moves the folder counters past it.
// Blocks must be taken in order, since an MSZIP block may need the history left in codec_ by those
// before it.
bool FdiSession::nextBlock() {
    const Folder& folder = folders_[static_cast<std::size_t>(current_)];
    if (blocksRead_ >= folder.blocks) {
        return fail(FDIERROR_CORRUPT_CABINET); // the files claim more data than the folder has
    }
    // The reserve length comes from a single header byte, so 255 is the largest it can be.
    unsigned char header[L::kDataSize + 255];
    const std::size_t headerSize = L::kDataSize + dataReserve_;
    if (!seekTo(nextBlockOffset_) || !readExactly(header, headerSize)) {
        return fail(FDIERROR_CORRUPT_CABINET);
    }
    const std::uint32_t sum = L::u32At(header);
    const std::uint16_t packedSize = L::u16At(header + 4);
    const std::uint16_t size = L::u16At(header + 6);
    // The sizes are checked before the data is read, so they bound both the buffers and the read.
    // The end of the block must also stay within the stated cabinet size.
    if (packedSize > L::kMostCompressedBlock || size > CB_MAX_CHUNK ||
        nextBlockOffset_ + headerSize + packedSize > cabinetSize_) {
        return fail(FDIERROR_CORRUPT_CABINET);
    }
    packed_.resize(packedSize);
    if (!readExactly(packed_.data(), packedSize) ||
        (sum != 0 && sum != CabinetChecksum::ofDataBlock(packed_.data(), packedSize, size))) {
        return fail(FDIERROR_CORRUPT_CABINET);
    }
    block_.resize(size);
    if ((folder.type & tcompMASK_TYPE) == tcompTYPE_NONE) {
        // A stored block is copied as it is, so its two sizes must agree.
        if (packedSize != size) {
            return fail(FDIERROR_CORRUPT_CABINET);
        }
        std::copy(packed_.begin(), packed_.end(), block_.begin());
    } else if (!codec_.expandBlock(packed_.data(), packedSize, block_.data(), size)) {
        return fail(FDIERROR_MDI_FAIL);
    }
    ++blocksRead_;
    // With a 4-byte reserve and 100 packed bytes, the next block header is kDataSize + 104 bytes
    // further on.
    nextBlockOffset_ += headerSize + packedSize;
    expanded_ += size;
    blockPosition_ = 0;
    return true;
}

// Requires a valid folder index, which copyFiles checks. Expansion runs forward only: a later
// offset is reached by expanding and dropping the bytes between, an earlier one by starting the
// folder over, even if it lies in the current block.
bool FdiSession::positionAt(std::uint16_t folder, std::uint64_t offset) {
    // The folder offset of the next unused byte. With expanded_ at 65536 and 1000 bytes used of a
    // 32768-byte block, 31768 are left and the position is 33768.
    std::uint64_t position = expanded_ - (block_.size() - blockPosition_);
    if (current_ != folder || position > offset) {
        // The type is checked when a folder is started, so a folder of another type does no harm
        // as long as the caller skips its files.
        if (!isSupportedType(folders_[folder].type)) {
            return fail(FDIERROR_BAD_COMPR_TYPE);
        }
        current_ = folder;
        blocksRead_ = 0;
        nextBlockOffset_ = folders_[folder].dataOffset;
        expanded_ = 0;
        block_.clear();
        blockPosition_ = 0;
        // Without this the folder's first block would be expanded against history from data
        // expanded earlier.
        codec_.startFolder();
        position = 0;
    }
    while (position < offset) {
        if (blockPosition_ == block_.size() && !nextBlock()) {
            return false;
        }
        const std::uint64_t skip =
            std::min<std::uint64_t>(offset - position, block_.size() - blockPosition_);
        blockPosition_ += static_cast<std::size_t>(skip);
        position += skip;
    }
    return true;
}

// Writes count bytes from the current position, crossing blocks as needed. With 30000 of 32768
// bytes used, a 40000-byte file goes out as 2768, 32768 and 4464 bytes. The position ends just
// behind the file, where the next one often begins.
bool FdiSession::produce(std::uint64_t count, INT_PTR target) {
    while (count > 0) {
        if (blockPosition_ == block_.size() && !nextBlock()) {
            return false;
        }
        const auto piece =
            static_cast<UINT>(std::min<std::uint64_t>(count, block_.size() - blockPosition_));
        // An empty block gives a piece of 0: nothing is written and the loop asks for the next
        // block, until nextBlock runs out of them.
        if (piece > 0 && callbacks_.write(target, block_.data() + blockPosition_, piece) != piece) {
            return fail(FDIERROR_TARGET_FILE);
        }
        blockPosition_ += piece;
        count -= piece;
    }
    return true;
}

bool FdiSession::copyOne(const StoredFile& file) {
    FDINOTIFICATION notice{};
    notice.cb = static_cast<LONG>(file.size);
    std::string name = file.name;
    notice.psz1 = name.data();
    notice.pv = user_;
    notice.date = file.date;
    notice.time = file.time;
    notice.attribs = file.attributes;
    notice.iFolder = file.folder;
    const INT_PTR target = notify_(fdintCOPY_FILE, &notice);
    if (target == -1) {
        return fail(FDIERROR_USER_ABORT);
    }
    // A skipped file costs no expansion. If a later file of the folder is wanted, positionAt
    // passes over these bytes then.
    if (target == 0) {
        return true;
    }
    if (!positionAt(file.folder, file.folderOffset) || !produce(file.size, target)) {
        // The caller gets the handle back only with fdintCLOSE_FILE_INFO, which is not sent after
        // a failure, so it is closed here.
        callbacks_.close(target);
        return false;
    }
    notice.hf = target;
    // The execute mark is reported through cb and therefore taken out of the attributes.
    notice.attribs = static_cast<USHORT>(file.attributes & ~_A_EXEC);
    notice.cb = (file.attributes & _A_EXEC) != 0 ? 1 : 0;
    return notify_(fdintCLOSE_FILE_INFO, &notice) != FALSE || fail(FDIERROR_TARGET_FILE);
}

bool FdiSession::copyFiles(const Header& header, const char* cabinetPath) {
    for (const StoredFile& file : files_) {
        FDINOTIFICATION notice{};
        notice.pv = user_;
        std::string name = file.name;
        // The continuation marks share the field with real folder indexes, so they are sorted out
        // before the value is compared with the folder count.
        if (file.folder == L::kFolderContinuedFromPrevious ||
            file.folder == L::kFolderContinuedBoth) {
            std::string cabinet = header.previousCabinet;
            std::string disk = header.previousDisk;
            notice.psz1 = name.data();
            notice.psz2 = cabinet.data();
            notice.psz3 = disk.data();
            if (notify_(fdintPARTIAL_FILE, &notice) == -1) {
                return fail(FDIERROR_USER_ABORT);
            }
            continue;
        }
        if (file.folder == L::kFolderContinuedToNext) {
            std::string cabinet = header.nextCabinet;
            std::string disk = header.nextDisk;
            std::string path = cabinetPath;
            notice.psz1 = cabinet.data();
            notice.psz2 = disk.data();
            notice.psz3 = path.data();
            notice.fdie = FDIERROR_NONE;
            // Either answer ends the copy and selects just the error code. Files already written
            // before this one stay as they are.
            return fail(notify_(fdintNEXT_CABINET, &notice) == -1 ? FDIERROR_USER_ABORT
                                                                  : FDIERROR_CABINET_NOT_FOUND);
        }
        if (file.folder >= folders_.size()) {
            return fail(FDIERROR_CORRUPT_CABINET);
        }
        if (!copyOne(file)) {
            return false;
        }
    }
    return true;
}

bool FdiSession::copy(const char* cabinetName, const char* cabinetPath, PFNFDINOTIFY notify,
                      void* user) {
    // The two parts are joined without adding a separator, so the path must bring its own: "in/"
    // and "a.cab" open "in/a.cab". A null part counts as empty.
    const std::string path = std::string(cabinetPath != nullptr ? cabinetPath : "") +
                             (cabinetName != nullptr ? cabinetName : "");
    if (notify == nullptr || path.size() >= kMostPathLength) {
        return fail(FDIERROR_CABINET_NOT_FOUND);
    }
    std::string openName = path;
    cabinet_ = callbacks_.open(openName.data(), _O_BINARY | _O_RDONLY | _O_SEQUENTIAL, 0);
    if (cabinet_ == -1) {
        return fail(FDIERROR_CABINET_NOT_FOUND);
    }
    notify_ = notify;
    user_ = user;
    // A session can run several copies, so what an earlier one left is dropped. A current_ of -1
    // matches no folder, which makes the first positionAt start its folder afresh.
    folders_.clear();
    files_.clear();
    current_ = -1;
    block_.clear();
    blockPosition_ = 0;
    expanded_ = 0;
    Header header;
    bool copied = readHeader(header);
    dataReserve_ = header.dataReserve;
    // Each step relies on the one before, and the first failure stops the chain. The result is
    // held in copied so that the cabinet is still closed after a failed step.
    copied = copied && readRecords(header) &&
             notifyCabinetInfo(header, cabinetPath != nullptr ? cabinetPath : "") &&
             copyFiles(header, cabinetPath != nullptr ? cabinetPath : "");
    callbacks_.close(cabinet_);
    cabinet_ = -1;
    folders_.clear();
    files_.clear();
    return copied;
}

} // namespace win
