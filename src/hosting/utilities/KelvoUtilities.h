// KelvoUtilities: stateless helpers shared by every subsystem: fixed-buffer
// conversions between UTF-16 and UTF-8, search and replace in wide and 8-bit
// text, the splitter of separated lists, readers that walk counted UTF-16
// buffers, file-name and path pieces, a recursive file search, diagnostic
// texts of a DEVMODEW, the display form of a four-part file version, the
// registry-safe key names of ports and printers, and Base64.
//
// Paths are Windows paths: only the backslash separates folders, "." starts an
// extension and a double quote ends a quoted path. Functions that return text
// return a new CXString. None keeps state between calls; all may run on any
// thread (getCharPtr changes the string it is given, which the caller must own
// exclusively).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/DeviceMode.h"
#include "text/CXString.h"

#include <cstdint>
#include <vector>

class ByteBuffer;
class CPString;

namespace KelvoUtilities {

// ---------------------------------------------------------------------------
// Conversions and text

// The whole zero-terminated text (terminator included) converted by the system
// with code page 65001. Returns the units written, terminator included, or with
// a null buffer the units needed; 0 when the conversion fails, when the text
// does not fit whole (it is never cut), or for a buffer of size 0 or less.
KELVO_API int LegacyWideCharStrToUtf8StrWithFixedSizeBuffer(const win::WCHAR* text, char* buffer,
                                                            int bufferBytes);
KELVO_API int LegacyUtf8StrToWideCharStrWithFixedSizeBuffer(const char* text, win::WCHAR* buffer,
                                                            int bufferCharacters);

// The text of DebugUtilities::formatLastErrorDisplayString as UTF-16; the
// thread's last-error value is left as it was.
KELVO_API CXString FormatLastErrorDisplayString(win::DWORD error, bool withLabel);

// The first occurrence of needle in haystack that lies wholly before
// haystack + limit and before the haystack's first zero byte; never reads at or
// beyond the limit. A null or empty needle gives haystack; a null haystack, or
// no occurrence, gives null.
KELVO_API const char* SafeStrStrA(const char* haystack, const char* needle, std::uint64_t limit);

// Replaces the first occurrence of find, again and again from the start, until
// none is left, so occurrences formed by earlier replacements go too ("aabb",
// "ab" -> "" gives ""). An empty find text, or a replacement that contains the
// find text, gives the source unchanged. A replacement longer than the find
// text may be made at most as many times as the source has characters: one
// more can only come from replacements that keep re-creating the find text,
// and raises CPExceptionInvalidArgument instead of growing without end.
KELVO_API CXString replaceSubString(const CXString& source, const CXString& find,
                                    const CXString& replacement);

// Appends sourceLength bytes of source to the destination with the first
// maxReplacements (0: all) non-overlapping occurrences of find (matched as by
// SafeStrStrA, so none is found behind a zero byte of the source) replaced.
// Returns the number replaced. A null, empty or unterminated find text, or a
// null or unterminated replacement (texts are measured up to 2,147,483,647
// bytes), appends the source unchanged and returns 0. A null source with a
// non-zero length raises CPExceptionNullArgument.
KELVO_API unsigned int ReplaceOccurrencesOfAnsiStringAndAppendToByteBuffer(
    const char* source, win::DWORD sourceLength, const char* find, const char* replacement,
    ByteBuffer& destination, unsigned int maxReplacements);
KELVO_API unsigned int ReplaceOccurrencesOfAnsiStringAndAppendToCPString(
    const char* source, win::DWORD sourceLength, const char* find, const char* replacement,
    CPString& destination, unsigned int maxReplacements);

// The string's own characters for writing in place; a block shared with other
// strings is made private first (same text and length).
KELVO_API win::WCHAR* getCharPtr(const CXString& text);

// ---------------------------------------------------------------------------
// Separated lists and counted-buffer readers

// Splits text at every separator and appends the pieces that are not empty
// (after trimming white space, as the wide C runtime classifies it, when trim
// is set). Pieces are found from the end backwards; with textOrder the whole
// vector (earlier elements included) is reversed afterwards, so a fresh vector
// holds them in text order. A zero separator splits nothing: the whole text is
// the one piece. There is no quoting or escaping.
KELVO_API void parseCharacterSeparatedStrings(std::vector<CXString>& pieces, const CXString& text,
                                              win::WCHAR separator, bool textOrder, bool trim);

// The sign policy of WalkBufferToParseWholeDecimalNumber: only the value 2 lets
// a leading minus sign through.
enum NegativeNumAllowedEnum : int {
    NegativeNumNotAllowed = 1,
    NegativeNumAllowed = 2,
};

// position points at the next unread character of a buffer the caller owns and
// charactersLeft counts the characters left; both move past what is consumed.
// False, consuming nothing, when no character is left or position is null.
KELVO_API bool WalkBufferToGetNextCharacter(const win::WCHAR*& position, int& charactersLeft,
                                            win::WCHAR& character);
// An optional "+" (or "-" under NegativeNumAllowed) and the decimal digits
// ("0" to "9") after it, accumulated in 32 bits without overflow check (the
// value wraps). False when no digit follows; a sign read stays consumed.
KELVO_API bool WalkBufferToParseWholeDecimalNumber(const win::WCHAR*& position, int& charactersLeft,
                                                   NegativeNumAllowedEnum signPolicy, int& value);

// ---------------------------------------------------------------------------
// Path pieces

// The text after the last backslash (the whole input when it has none), cut
// after its first double quote, the quote kept.
KELVO_API CXString getFileNameFromFullPath(const CXString& path);
// The text up to and including the last backslash (empty when there is none);
// when the input holds a double quote, only the part of it after the first
// quote (empty when that quote lies after the last backslash).
KELVO_API CXString getPathFromFileName(const CXString& path);
// The text before the last "." (the whole input when it has none).
KELVO_API CXString GetNameWithoutExtension(const CXString& name);
// The text from the last "." (dot included) to the end, cut after the first
// double quote in it; empty when there is no ".".
KELVO_API CXString GetExtensionFromFileName(const CXString& name);
// GetNameWithoutExtension with every blank (U+0020 only) removed.
KELVO_API CXString GetNameWithoutExtensionOrSpaces(const CXString& name);

// Appends the files of folder and of every folder below it whose names match
// pattern ('*' and '?'; a folder part of the pattern is taken from each folder
// searched), as full paths or as bare names, a folder's files before those of
// its subfolders, in the order the file system lists them. A relative folder
// is taken from the current directory, which the search never changes.
// Folders that are links (reparse points) are not entered, so a link cannot
// make the search loop. A folder named "." or ".." gives true with no search;
// false when the folder cannot be resolved or entered or the pattern cannot be
// resolved within 259 characters (what was found before stays in results).
KELVO_API bool FindFilesInSubdirectories(const CXString& folder, const CXString& pattern,
                                         bool fullPaths, std::vector<CXString>& results);

// ---------------------------------------------------------------------------
// Diagnostic, version and registry-key texts

// Both answer the empty text for every argument.
KELVO_API const win::WCHAR* DevmodeModeString(win::DWORD mode);
KELVO_API const win::WCHAR* HkeyString(win::HKEY key);
// The SDK names of the dmFields bits set (bit 0 "DM_ORIENTATION" to bit 29
// "DM_DISPLAYFIXEDOUTPUT"), joined by "|", a line feed after every eighth
// name; "Undefined" for a null record.
KELVO_API CXString DevmodeDmFieldString(const win::DEVMODEW* deviceMode);
// "a.b.c.d" from the four 16-bit parts, most significant first.
KELVO_API CXString GetDisplayableFileVersion(std::uint64_t version);
// "PrinterPorts\" and the port name cut before its first comma with every
// backslash turned into "/"; "PrinterPorts" alone when nothing is left.
KELVO_API CXString ConvertPortNameToSafeRegistryKeyName(const CXString& portName);
// The name cut before its first comma, with \ / : * ? " < > | spelled ",BS"
// ",FS" ",CN" ",AS" ",QM" ",DQ" ",LT" ",GT" ",PI", then a last blank as ",SP"
// or a last "." as ",DT". The empty name stays empty.
KELVO_API CXString ConvertSimplePrinterNameToSafeRegistryKeyName(const CXString& printerName);

// ---------------------------------------------------------------------------
// Base64 (RFC 4648 alphabet, '=' padding) between bytes and UTF-16 text, with
// the caller's buffers and sizes. Encoded text is broken into lines of 76
// characters separated by CR LF unless kBase64FlagNoCrLf is given; no
// terminating zero is written or counted.

inline constexpr win::DWORD kBase64FlagNoPad = 1;  // no '=' padding
inline constexpr win::DWORD kBase64FlagNoCrLf = 2; // no line breaks

// Characters to reserve for the encoding of sourceLength bytes (at least what
// Base64Encode writes). Throws CPExceptionInvalidArgument for more than
// 536,870,911 bytes ("nCbSrcLen exceeded INT_MAX/4") and for a negative length.
KELVO_API int Base64EncodeGetRequiredLength(int sourceLength, win::DWORD flags);

// Bytes to reserve for decoding sourceLength characters: the same number.
KELVO_API int Base64DecodeGetRequiredLength(int sourceLength);

// destinationLength holds the capacity in characters and receives the count
// written. Returns 1, or 0 without writing for a null argument, a negative
// length or a capacity below the required length.
KELVO_API int Base64Encode(const unsigned char* source, int sourceLength, win::WCHAR* destination,
                           int* destinationLength, win::DWORD flags);

// Lenient: every character outside the alphabet (padding, line breaks, blanks,
// anything else) is skipped; a NUL at the start of a group ends the text.
// destinationLength holds the capacity in bytes and receives the number of
// bytes the text decodes to. Returns 1, or 0 when the bytes do not fit (then
// nothing more is written after the last whole group that fitted) or when
// destination is null (a measuring call).
KELVO_API int Base64Decode(const win::WCHAR* source, int sourceLength, unsigned char* destination,
                           int* destinationLength);

} // namespace KelvoUtilities
