// The SHA-256 digest of a text's lower-case UTF-8 form, the fingerprint behind
// the telemetry and secure-print hashes and the persistent hashes: the same
// for texts that differ only in letter case. The text counts up to its first
// zero character.
#pragma once

#include "platform/WinTypes.h"
#include "values/ByteBuffer.h"

#include <string>

namespace LowerCaseUtf8Digest {

// The 32 digest bytes, computed on a PROV_RSA_AES context acquired with
// providerFlags; empty when a platform call fails. Raises what the UTF-8
// conversion raises for text that is not UTF-16.
ByteBuffer compute(const std::u16string& text, win::DWORD providerFlags);

} // namespace LowerCaseUtf8Digest
