// Reads the resources of a PE image file (a DLL or an executable of Windows)
// into a catalogue whose storage holds the file's bytes.
//
//   where                      what
//   0                          "MZ"; at 0x3C the 32-bit offset of the PE header
//   PE header                  "PE\0\0", then the 20-byte COFF header
//                              (machine, section count at +6, optional-header
//                              size at +20-4=16)
//   optional header (+24)      magic 0x10B (PE32) or 0x20B (PE32+); the data
//                              directory count at +92 / +108, the directories
//                              (RVA, size) from +96 / +112; entry 2 is .rsrc
//   section table              40 bytes a section: virtual size +8, RVA +12,
//                              raw size +16, raw offset +20
//   resource directory         16 bytes (named count +12, id count +14), then
//                              8-byte entries: name (high bit: offset of a
//                              counted UTF-16 text), target (high bit: offset
//                              of a sub-directory, else of a data entry);
//                              offsets from the directory's start; three
//                              levels: type, name, language
//   data entry                 RVA of the bytes, their size, code page
//
// Every offset and count of the file is checked against the file's size; a
// directory tree that lists more than 65,536 resources is refused, so shared
// sub-directories cannot make the walk explode.
#pragma once

#include "CorvaneExport.h"
#include "platform/resources/ResourceCatalogue.h"
#include "platform/resources/ResourceFormatError.h"

namespace win {

// Whether the bytes start like a PE image ("MZ").
KELVO_API bool looksLikePeImage(const ByteView& bytes) noexcept;

// Adds every resource of the image held in the catalogue's own bytes. An
// image without a resource directory has no resources and reads fine.
KELVO_API ResourceReadResult readPeResources(ResourceCatalogue& catalogue);

} // namespace win
