// SimpleFile: one named file, read and written whole or by range through a
// ByteBuffer. The object keeps only the name and an encoding mode: every
// member opens the file, works and closes it again, also when it throws.
//
// The transfer members (ReadTheFile, ReadFromTheFile, WriteTheFile,
// WriteToTheFile) throw the CPExceptionFile family with the saved last error
// of the failing call: CPExceptionCreateFileForReading or
// CPExceptionCreateFileForWriting when the file cannot be opened,
// CPExceptionReadFile or CPExceptionWriteFile when the transfer fails. The
// other members never throw for a Windows failure; they answer false or 0 and
// leave the last error as the failing call set it.
//
// WriteTheFile writes a new file beside the target and renames it over the
// target once every byte is on disk, so a failed or interrupted write leaves
// the previous contents in place (a writer killed at the wrong moment may
// leave its "~<name>.<n>.tmp" file beside the target).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/FileTypes.h"
#include "text/CXString.h"

#include <cstdint>

class ByteBuffer;

class KELVO_API SimpleFile {
public:
    // 1 makes ReadTheFile remove a leading byte-order mark; any other value
    // keeps the bytes as stored.
    enum _CharacterEncodingMode : std::int32_t {
        CHARACTER_ENCODING_AS_STORED = 0,
        CHARACTER_ENCODING_REMOVE_BYTE_ORDER_MARK = 1,
    };
    // 2 clears the read-only attribute before a write or deletion; any other
    // value leaves the attributes alone.
    enum FileAttributeActionEnum : std::int32_t {
        FILE_ATTRIBUTES_LEAVE = 1,
        FILE_ATTRIBUTES_CLEAR_READ_ONLY = 2,
    };
    // The units of the FILETIME conversions; any other value counts 100-ns ticks.
    enum FileTimeUnits : std::int32_t {
        FILE_TIME_TICKS = 1,
        FILE_TIME_SECONDS = 2,
        FILE_TIME_MINUTES = 3,
        FILE_TIME_HOURS = 4,
        FILE_TIME_DAYS = 5,
        FILE_TIME_WEEKS = 6,
    };

    SimpleFile(const CXString& fullFileName, _CharacterEncodingMode mode);
    ~SimpleFile();

    CXString GetFullFileName() const;

    // True when the file opens for reading, or when another holder keeps it
    // locked (ERROR_SHARING_VIOLATION): it exists either way.
    bool FileExistsAndCanBeOpened() const;
    // The same; false for an empty name without trying.
    static bool DoesFileExistAndCanBeOpened(const CXString& name);
    // The attributes can be read and are not those of a folder.
    bool FileExists2() const;
    static bool DoesFileExist2(const CXString& name);
    static bool DoesDirectoryExist(const CXString& name);

    // The whole file; sizeLimit 0 means no limit (files of 4 GiB or more are
    // refused either way). Throws as the header says.
    void ReadTheFile(ByteBuffer& buffer, win::DWORD sizeLimit);
    // byteCount bytes from position (below 2^31), opened with shareMode.
    void ReadFromTheFile(win::DWORD shareMode, win::DWORD position, win::DWORD byteCount,
                         ByteBuffer& buffer);
    // Replaces the file's contents with the buffer's bytes.
    void WriteTheFile(const ByteBuffer& buffer, FileAttributeActionEnum action);
    // Writes byteCount bytes at position (below 2^31), creating the file when
    // missing; a gap before position reads as zeros.
    void WriteToTheFile(win::DWORD shareMode, win::DWORD position, win::DWORD byteCount,
                        unsigned char* const data, FileAttributeActionEnum action);

    // Clears the read-only attribute when set; false when the attributes
    // cannot be read or changed.
    bool EnsureFileIsWritable();
    static bool EnsureFileIsWritable(const CXString& name);

    // The member form deletes whatever the action; the static form clears the
    // read-only attribute first for action 2.
    bool DeleteTheFile(FileAttributeActionEnum action);
    static bool DeleteTheFile(const CXString& name, FileAttributeActionEnum action);

    // The low 32 bits of the size, 0 when it cannot be read.
    win::DWORD GetSizeOfFile();
    static win::DWORD GetSizeOfFile(const CXString& name);

    static bool GetFileTimes(const CXString& name, win::FILETIME* creation,
                             win::FILETIME* lastAccess, win::FILETIME* lastWrite);

    // "\\server\Queue/2" gives "server_Queue2", "CSR|Printer A" gives "Printer_A".
    static CXString CreateFriendlyAndValidFilenameFromPrinterName(const CXString& printerName);
    // Each of < > : " / \ | ? * becomes replacement, each blank '_'.
    static CXString
    CreateFriendlyAndValidFileNameByReplacingIllegalCharacters(const CXString& name,
                                                               win::WCHAR replacement);
    static CXString
    CreateFriendlyAndValidFileNameByReplacingIllegalCharacters(const CXString& name);

    // Whole units, truncated toward zero.
    static std::int64_t GetFileTimeAs(const win::FILETIME& time, FileTimeUnits unit);
    static void SetFileTimeAs(win::FILETIME& time, std::int64_t value, FileTimeUnits unit);
    // The difference of the two times each taken in whole units first.
    static std::int64_t SubtractFileTimesAs(const win::FILETIME& first, const win::FILETIME& second,
                                            FileTimeUnits unit);
    static std::int64_t GetFileTimeTicksPerUnit(FileTimeUnits unit);

private:
    static constexpr std::int64_t i64FileTimeConversionNone = 1;
    static constexpr std::int64_t i64FileTimeConversionSeconds = 10'000'000;
    static constexpr std::int64_t i64FileTimeConversionMinutes = 600'000'000;
    static constexpr std::int64_t i64FileTimeConversionHours = 36'000'000'000;
    static constexpr std::int64_t i64FileTimeConversionDays = 864'000'000'000;
    static constexpr std::int64_t i64FileTimeConversionWeeks = 6'048'000'000'000;

    CXString m_fullFileName;
    _CharacterEncodingMode m_encodingMode;
};
