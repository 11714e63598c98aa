// Reads the compiled resource format (.res, as windres -O res and rc.exe
// write it) into a catalogue whose storage holds the same bytes.
//
// Layout: a sequence of entries, each aligned to 4 bytes:
//
//   offset  size  field
//   0       4     DataSize
//   4       4     HeaderSize (from the entry's start to its data)
//   8       var   Type: 0xFFFF + 16-bit id, or NUL-terminated UTF-16 text
//   var     var   Name: the same forms
//   var     0-2   padding to 4
//   +0      4     DataVersion
//   +4      2     MemoryFlags
//   +6      2     LanguageId
//   +8      4     Version
//   +12     4     Characteristics
//   Header  Data  the resource's bytes, then padding to 4
//
// The file starts with an empty entry (DataSize 0, type 0, name 0), which is
// skipped like every entry of type 0.
#pragma once

#include "CorvaneExport.h"
#include "platform/resources/ResourceCatalogue.h"
#include "platform/resources/ResourceFormatError.h"

namespace win {

// Adds every resource of the catalogue's own bytes to it. On a fault the
// entries before it stay.
KELVO_API ResourceReadResult readResFile(ResourceCatalogue& catalogue);

} // namespace win
