/*
 * Holds one set of attribute name spaces in two forms: m_state, the bytes of a header followed by
 * a compressed part, and m_decoded, the expanded set. Setting a set builds both; importing bytes
 * keeps them and expands them at once or on the first read. Reads go through decodedGroups, which
 * fills m_decoded when it is null. Both forms must describe the same data, so whatever replaces
 * m_state must also replace or clear m_decoded. Even a const read may write m_decoded, so first
 * reads of a shared object must not overlap between threads.
 */
#include "attributes/PersistentAttributes.h"

#include "compression/ZlibCompressedBuffer.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

#include <cstdint>

// constinit makes the compiler reject anything but static initialization, so constructors of
// static objects elsewhere can already use these ids.
constinit const AttributeBytesNameSpacesId PersistentAttributes::skoDataModelDocPropNameSpace(1);
constinit const AttributeBytesNameSpacesId PersistentAttributes::skoDataModelDevicePropNameSpace(2);
constinit const AttributeBytesNameSpacesId
    PersistentAttributes::skoMsDeviceCapabilitiesNameSpace(3);
constinit const AttributeBytesNameSpacesId PersistentAttributes::skoSavedSettingsNameSpace(4);
constinit const AttributeBytesNameSpacesId PersistentAttributes::skoSavedSettingsDataNameSpace(5);
constinit const AttributeBytesNameSpacesId PersistentAttributes::skoScanSettingsNameSpace(6);

namespace {

// The failures of reading the header and the compressed part, which an
// import with raiseOnFailure false answers with false.
bool isFilteredFailure(const CPException& failure) {
    // Casting pointers gives null on a mismatch instead of throwing, and classes derived from the
    // listed ones match too. A CPException of another kind leaves the import even when
    // raiseOnFailure is false.
    return dynamic_cast<const CPExceptionMissingOrBadPersistentAttributesFormat*>(&failure) ||
           dynamic_cast<const CPExceptionMissingOrBadCompressedBufferFooter*>(&failure) ||
           dynamic_cast<const CPExceptionCompression*>(&failure) ||
           dynamic_cast<const CPExceptionIncompatibleCompressionFormat*>(&failure) ||
           dynamic_cast<const CPExceptionFileOperationCompression*>(&failure) ||
           dynamic_cast<const CPExceptionCabinetLibraryConstructionFailure*>(&failure);
}

// An empty expansion makes an empty set; otherwise the name-space state is
// read (its version is not used).
std::unique_ptr<AttributeBytesNameSpaces> groupsFrom(const ByteBuffer& expanded) {
    auto groups = std::make_unique<AttributeBytesNameSpaces>();
    if (!expanded.empty()) {
        (void)groups->ImportAttributeBytesNameSpacesState(expanded);
    }
    return groups;
}

// Null stays null, so a copy of an object not yet decoded is also undecoded and later expands its
// own bytes.
std::unique_ptr<AttributeBytesNameSpaces>
copyOf(const std::unique_ptr<AttributeBytesNameSpaces>& groups) {
    return groups ? std::make_unique<AttributeBytesNameSpaces>(*groups) : nullptr;
}

} // namespace

// Leaves m_decoded null, so the first read expands the bytes built here.
PersistentAttributes::PersistentAttributes() {
    DoDefaultConstruction();
}

PersistentAttributes::PersistentAttributes(const ByteBuffer& state, bool deferDecoding,
                                           DriverVersion* version) {
    // The import needs a version to write to, while the caller may pass null. Its return value can
    // be ignored because raiseOnFailure is true: a failure leaves the constructor as an exception
    // and *version is not touched.
    DriverVersion read;
    (void)ImportPersistentAttributesState(state, read, deferDecoding, true);
    if (version != nullptr) {
        *version = read;
    }
}

PersistentAttributes::PersistentAttributes(const AttributeBytesNameSpaces& groups) {
    SetAttributeBytesNameSpaces(groups);
}

PersistentAttributes::PersistentAttributes(const PersistentAttributes& other)
    : m_state(other.m_state), m_decoded(copyOf(other.m_decoded)) {}

PersistentAttributes& PersistentAttributes::operator=(const PersistentAttributes& other) {
    if (&other != this) {
        // Copied before either member changes, so a failure while copying the set leaves this
        // object as it was.
        std::unique_ptr<AttributeBytesNameSpaces> decoded = copyOf(other.m_decoded);
        m_state = other.m_state;
        m_decoded = std::move(decoded);
    }
    return *this;
}

PersistentAttributes::~PersistentAttributes() = default;

AttributeBytesNameSpaces PersistentAttributes::GetAttributeBytesNameSpaces() const {
    // The caller gets a separate copy; changes to it reach this object only through
    // SetAttributeBytesNameSpaces.
    return decodedGroups();
}

void PersistentAttributes::GetAttributeBytesListForNameSpace(
    const AttributeBytesNameSpacesId& nameSpace, AttributeBytesRawList& out) const {
    const AttributeBytesNameSpaces& groups = decodedGroups();
    if (groups.Exists(nameSpace)) {
        groups.GetNameSpaceAttributes(nameSpace, out);
    } else {
        // An absent name space is not an error. Assigning an empty list also drops whatever the
        // caller had in out.
        out = AttributeBytesRawList();
    }
}

bool PersistentAttributes::ImportPersistentAttributesState(const ByteBuffer& state,
                                                           DriverVersion& version,
                                                           bool deferDecoding,
                                                           bool raiseOnFailure) {
    // The members are replaced only after all checks and any decoding have succeeded, so a
    // rejected import keeps the previous settings.
    try {
        PersistentAttributesHeaderType header{};
        ByteBuffer compressed;
        GetMajorComponentsFromStateDataBuffer(state, header, compressed);
        if (!IsCurrentVersionHeader(header)) {
            kelvoThrow<CPExceptionMissingOrBadPersistentAttributesFormat>(
                KELVO_THROW_SITE("CPExceptionMissingOrBadPersistentAttributesFormat",
                                 "PersistentAttributes::ImportPersistentAttributesState"),
                "Import request ignored. Don't have header structure of the most recent version. "
                "The header information doesn't exist or doesn't match.");
        }
        // Set before the compressed part is expanded, so version may already hold the header's
        // numbers when a later step fails.
        version = DriverVersion(header.version[0], header.version[1], header.version[2],
                                header.version[3]);
        std::unique_ptr<AttributeBytesNameSpaces> decoded;
        // With deferDecoding the compressed part is not examined here. Damage in it then appears
        // as an exception from the first read, even if this call returned true.
        if (!deferDecoding) {
            ByteBuffer expanded;
            GetComponentsFromCompressedDataBuffer(compressed, expanded);
            decoded = std::make_unique<AttributeBytesNameSpaces>();
            (void)decoded->ImportAttributeBytesNameSpacesState(expanded);
        }
        m_state = state;
        // When decoding was deferred this stores null, which discards the set belonging to the old
        // bytes and makes the next read expand the new ones.
        m_decoded = std::move(decoded);
        return true;
    } catch (const CPException& failure) {
        // A bare throw passes on the original object with its full class; throwing failure by name
        // would cut it down to CPException.
        if (raiseOnFailure || !isFilteredFailure(failure)) {
            throw;
        }
        return false;
    }
}

void PersistentAttributes::SetAttributeBytesNameSpaces(const AttributeBytesNameSpaces& groups) {
    // Both parts are made before either is replaced, so a compression
    // failure leaves the object as it was.
    auto decoded = std::make_unique<AttributeBytesNameSpaces>(groups);
    ByteBuffer data;
    groups.GetAttributeBytesNameSpacesState(data);
    PersistentAttributesHeaderType header{};
    // Stamps the current build's version, so settings imported from another driver version carry
    // this build's number once they are set again.
    InitializeHeaderStructure(header);
    ByteBuffer state;
    CreateStateDataFromComponents(header, data, state);
    m_state = std::move(state);
    m_decoded = std::move(decoded);
}

void PersistentAttributes::DumpStateData(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    PersistentAttributesHeaderType header{};
    ByteBuffer expanded;
    GetComponentsFromStateDataBuffer(m_state, header, expanded);
    AttributeBytesNameSpaces groups;
    (void)groups.ImportAttributeBytesNameSpacesState(expanded);
}

void PersistentAttributes::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

// This getter and those after it return references to static constants, which callers can keep
// without owning them.
const AttributeBytesNameSpacesId& PersistentAttributes::GetDataModelDocPropNameSpaceId() noexcept {
    return skoDataModelDocPropNameSpace;
}
const AttributeBytesNameSpacesId&
PersistentAttributes::GetDataModelDevicePropNameSpaceId() noexcept {
    return skoDataModelDevicePropNameSpace;
}
const AttributeBytesNameSpacesId&
PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId() noexcept {
    return skoMsDeviceCapabilitiesNameSpace;
}
const AttributeBytesNameSpacesId& PersistentAttributes::GetSavedSettingsNameSpaceId() noexcept {
    return skoSavedSettingsNameSpace;
}
const AttributeBytesNameSpacesId& PersistentAttributes::GetSavedSettingsDataNameSpaceId() noexcept {
    return skoSavedSettingsDataNameSpace;
}
const AttributeBytesNameSpacesId& PersistentAttributes::GetScanSettingsNameSpaceId() noexcept {
    return skoScanSettingsNameSpace;
}

void PersistentAttributes::GetMajorComponentsFromStateDataBuffer(
    const ByteBuffer& state, PersistentAttributesHeaderType& header, ByteBuffer& compressed) {
    const unsigned int size = state.getDword();
    // Must come before the walk below, which reads two 4-byte numbers and then the 2-byte version
    // words. A buffer of exactly the header size passes and yields an empty compressed part.
    if (size < kHeaderSize) {
        kelvoThrow<CPExceptionMissingOrBadPersistentAttributesFormat>(
            KELVO_THROW_SITE("CPExceptionMissingOrBadPersistentAttributesFormat",
                             "PersistentAttributes::GetMajorComponentsFromStateDataBuffer"),
            "The ByteBuffer data is not big enough (%ld bytes) to contain the required header  "
            "(%ld bytes)!",
            static_cast<win::LONG>(size), static_cast<win::LONG>(kHeaderSize));
    }
    const unsigned char* position = state.data();
    unsigned int remaining = size;
    // Each walk call moves position forward and lowers remaining, so the reads must keep the order
    // in which CreateStateDataFromComponents writes: size, tag, version words.
    header.size = static_cast<std::uint32_t>(ByteBuffer::WalkBufferToGetLong(position, remaining));
    header.tag = static_cast<std::uint32_t>(ByteBuffer::WalkBufferToGetLong(position, remaining));
    for (std::uint16_t& part : header.version) {
        part = ByteBuffer::WalkBufferToGetWord(position, remaining);
    }
    // Whatever the walk has not used is the compressed part. With a 16-byte header, a 100-byte
    // state leaves 84 bytes.
    compressed.assign(position, position + remaining);
}

void PersistentAttributes::GetComponentsFromCompressedDataBuffer(const ByteBuffer& compressed,
                                                                 ByteBuffer& data) {
    const KlvUniquePtr<ZlibCompressedBuffer> buffer =
        ZlibCompressedBuffer::CreateWithBufferState(compressed);
    const win::LONG originalSize = buffer->GetOriginalDataSize();
    ByteBuffer expanded;
    // A recorded size of 0 skips expansion and passes the check below as empty data. A negative
    // size skips it too but then fails, since 0 does not equal -1.
    if (originalSize >= 1) {
        buffer->GetOriginalData(expanded);
    }
    // Widening to 64 bits keeps the comparison signed. Compared directly with an unsigned size, a
    // negative originalSize could turn into a large positive number.
    if (static_cast<std::int64_t>(expanded.size()) != originalSize) {
        kelvoThrow<CPExceptionMissingOrBadPersistentAttributesFormat>(
            KELVO_THROW_SITE("CPExceptionMissingOrBadPersistentAttributesFormat",
                             "PersistentAttributes::GetComponentsFromCompressedDataBuffer"),
            "Size of decompressed data (%ld) doesn't match the expected original size (%ld).",
            static_cast<win::LONG>(expanded.size()), originalSize);
    }
    // Assigned last, so data keeps its old content when expansion or the size check throws.
    data = std::move(expanded);
}

void PersistentAttributes::GetComponentsFromStateDataBuffer(const ByteBuffer& state,
                                                            PersistentAttributesHeaderType& header,
                                                            ByteBuffer& data) {
    ByteBuffer compressed;
    // Does not check the header's size and tag fields; a caller with bytes from outside has to use
    // IsCurrentVersionHeader itself.
    GetMajorComponentsFromStateDataBuffer(state, header, compressed);
    GetComponentsFromCompressedDataBuffer(compressed, data);
}

void PersistentAttributes::CreateStateDataFromComponents(
    const PersistentAttributesHeaderType& header, const ByteBuffer& data, ByteBuffer& state) {
    // Built in a local buffer because state may be the object's own m_state, which must not be
    // left half written if compression throws.
    ByteBuffer built = ByteBuffer::createFromLongValue(static_cast<win::LONG>(header.size));
    built.append(ByteBuffer::createFromLongValue(static_cast<win::LONG>(header.tag)));
    for (const std::uint16_t part : header.version) {
        built.append(ByteBuffer::createFromWordValue(part));
    }
    ZlibCompressedBuffer compressed(-1);
    // Store has to run before the compressed state is fetched on the next line.
    compressed.Store(data);
    built.append(compressed.GetCompressedBufferState());
    state = std::move(built);
}

bool PersistentAttributes::IsCurrentVersionHeader(
    const PersistentAttributesHeaderType& header) noexcept {
    // The version words are deliberately not part of the match, so bytes written by a different
    // driver version are still accepted.
    return header.size == kHeaderSize && header.tag == kHeaderTag;
}

void PersistentAttributes::InitializeHeaderStructure(
    PersistentAttributesHeaderType& header) noexcept {
    header.size = kHeaderSize;
    header.tag = kHeaderTag;
    gkoCurrentBuildDriverVersion.GetWordComponents(header.version[0], header.version[1],
                                                   header.version[2], header.version[3]);
}

void PersistentAttributes::DoDefaultConstruction() {
    ByteBuffer data;
    // Even an empty set is written as a complete header and compressed part, so the decoding path
    // needs no special case for a new object. m_decoded is left alone, which is right only while
    // it is still null, as in the default constructor.
    AttributeBytesNameSpaces().GetAttributeBytesNameSpacesState(data);
    PersistentAttributesHeaderType header{};
    InitializeHeaderStructure(header);
    CreateStateDataFromComponents(header, data, m_state);
}

std::unique_ptr<AttributeBytesNameSpaces> PersistentAttributes::decodeGroups() const {
    PersistentAttributesHeaderType header{};
    ByteBuffer expanded;
    // The header is read but not checked again: m_state comes from an import that checked it, from
    // InitializeHeaderStructure, or from a copy of such an object.
    GetComponentsFromStateDataBuffer(m_state, header, expanded);
    return groupsFrom(expanded);
}

// The reference points into m_decoded and stays valid until an import, a set or an assignment
// replaces it. Null means not yet decoded, whereas an empty set is a real object, so it is not
// decoded again on each call.
const AttributeBytesNameSpaces& PersistentAttributes::decodedGroups() const {
    if (!m_decoded) {
        // Installed only once the whole set has decoded, so a failure leaves
        // no partial set for later calls to serve.
        m_decoded = decodeGroups();
    }
    return *m_decoded;
}
