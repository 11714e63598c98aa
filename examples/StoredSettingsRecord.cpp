// A small stored record built the way the library's encoded settings are: the
// build's driver version, a counted UTF-16 name and a 32-bit value, little-endian
// in a ByteBuffer, with a CRC-32 over the bytes. The record is then read back,
// and a record cut short shows the typed error a reader gets. The first line
// printed says what the example shows, the last one sums it up.
#include "errors/ExceptionClasses.h"
#include "text/CXString.h"
#include "text/format/InternalKelvoCP.h"
#include "values/ByteBuffer.h"
#include "values/Crc32.h"
#include "values/DriverVersion.h"

#include <cstdio>

namespace {

ByteBuffer buildRecord(const CXString& name, win::LONG value) {
    ByteBuffer record = gkoCurrentBuildDriverVersion.GetVersionAsByteBuffer();
    record.append(ByteBuffer::createCountedStringFormatFromString(name));
    record.append(ByteBuffer::createFromLongValue(value));
    return record;
}

void readRecord(const ByteBuffer& record) {
    const unsigned char* cursor = record.GetAddress();
    unsigned int remaining = record.getDword();
    const DriverVersion version = DriverVersion::WalkBufferToGetDriverVersion(cursor, remaining);
    const CXString name = ByteBuffer::WalkBufferToGetCountedString(cursor, remaining);
    const win::LONG value = ByteBuffer::WalkBufferToGetLong(cursor, remaining);
    const CPString line = InternalKelvoCP::formatToCPString(
        "  version %s, name '%s', value %ld, %u bytes left", version.GetVersionDisplayString(),
        name, value, remaining);
    std::printf("%s\n", line.utf8Bytes());
}

} // namespace

int main() {
    std::printf("A stored settings record: a version, a name and a number written as "
                "little-endian bytes with a CRC-32, read back whole and cut short.\n");
    const ByteBuffer record = buildRecord(CXString(u"Duplex\u00E9"), -2);
    std::printf(
        "Stored record (%u bytes, CRC-32 0x%08X):\n  %s\n", record.getDword(),
        Crc32::GetCrc(record.GetAddress(), record.getDword()),
        CPString(static_cast<const win::WCHAR*>(record.getAsHexBinaryString())).utf8Bytes());

    std::printf("Read back:\n");
    readRecord(record);

    std::printf("Read back with its last byte missing:\n");
    const ByteBuffer shortRecord(record.GetAddress(), record.getDword() - 1);
    try {
        readRecord(shortRecord);
    } catch (const CPExceptionNotEnoughBytesForDesiredDataType& e) {
        std::printf("  the value cannot be read: %s\n    (%s, code %d)\n", e.getExceptionMessage(),
                    e.getExceptionType().c_str(), e.getExceptionTypeByNumericCode());
    }
    std::printf("Done: %u bytes written and read back; the short record was refused.\n",
                record.getDword());
    return 0;
}
