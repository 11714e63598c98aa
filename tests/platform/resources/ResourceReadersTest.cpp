/*
 * Checks two parsers, one for PE images and one for .res files, that fill the same kind of
 * catalogue. The catalogue is built from the file's bytes, a reader then parses them and returns
 * an optional fault, where an empty result means success. After that, entries are reached by index
 * or through find, and their offsets and sizes refer to the catalogue's own bytes. The first tests
 * compare both readers and fix the lookup rules; the later ones feed patched, cut and randomly
 * damaged input and check that entries stay within the buffer.
 */
#include "FixturePaths.h"
#include "platform/resources/PeResourceReader.h"
#include "platform/resources/ResFileReader.h"
#include "platform/resources/ResourceTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

using namespace corvane::testing;
using win::ResourceCatalogue;
using win::ResourceName;

// A file that cannot be opened gives an empty vector and no error. The stream buffer iterator
// delivers raw bytes without skipping whitespace, and the {} argument is its end marker.
std::vector<win::BYTE> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<win::BYTE>(std::istreambuf_iterator<char>(file), {});
}

// Copies the payload out so that entries of different catalogues compare by content; the index
// must be below count().
std::vector<win::BYTE> entryBytes(const ResourceCatalogue& catalogue, std::size_t index) {
    const win::ResourceEntry& entry = catalogue.at(index);
    const win::BYTE* data = catalogue.dataOf(entry);
    return std::vector<win::BYTE>(data, data + entry.size);
}

// Builds failure messages: an id becomes "#16", a text name is narrowed character by character,
// which suits plain ASCII names.
std::string describe(const ResourceName& name) {
    return name.isId() ? "#" + std::to_string(name.id())
                       : std::string(name.text().begin(), name.text().end());
}

TEST(ResourceReaders, ThePeImageAndTheResFileOfOneScriptHoldTheSameResources) {
    ResourceCatalogue pe(readBytes(kTextModule));
    ResourceCatalogue res(readBytes(kTextModuleRes));
    ASSERT_FALSE(win::readPeResources(pe).has_value());
    ASSERT_FALSE(win::readResFile(res).has_value());
    // Guards against a hollow pass, as two empty catalogues would agree on everything that
    // follows.
    ASSERT_GT(res.count(), 5u);
    ASSERT_EQ(pe.count(), res.count());
    // The linker sorts the directory; look each .res entry up in the image.
    for (std::size_t i = 0; i < res.count(); ++i) {
        const win::ResourceEntry& wanted = res.at(i);
        win::DWORD reason = 0;
        // The lookup uses the exact language of the .res entry, so translations of one resource
        // cannot be mistaken for each other.
        const win::ResourceEntry* found =
            pe.find(wanted.type, wanted.name, wanted.language, reason);
        ASSERT_NE(found, nullptr) << describe(wanted.type) << "/" << describe(wanted.name);
        EXPECT_EQ(std::vector<win::BYTE>(pe.dataOf(*found), pe.dataOf(*found) + found->size),
                  entryBytes(res, i))
            << describe(wanted.type) << "/" << describe(wanted.name);
    }
}

TEST(ResourceReaders, NamedTypesAndNamesCompareWithoutCase) {
    ResourceCatalogue pe(readBytes(kTextModule));
    ASSERT_FALSE(win::readPeResources(pe).has_value());
    win::DWORD reason = 0;
    // The empty language argument accepts what is there; the entry found turns out to be 0x0409.
    const win::ResourceEntry* entry = pe.find(ResourceName::fromText(u"klvType"),
                                              ResourceName::fromText(u"KlvBytes"), {}, reason);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, 14u);
    EXPECT_EQ(entry->language, 0x0409);
    EXPECT_EQ(
        pe.find(ResourceName::fromText(u"KLVTYPE"), ResourceName::fromText(u"OTHER"), {}, reason),
        nullptr);
    // find reports the level that failed through reason: 1814 for the name, 1813 for the type and
    // 15100 for the language. Each query here breaks exactly one level or starts with an unknown
    // type.
    EXPECT_EQ(reason, 1814u);
    EXPECT_EQ(pe.find(ResourceName::fromId(77), ResourceName::fromId(1), {}, reason), nullptr);
    EXPECT_EQ(reason, 1813u);
    EXPECT_EQ(pe.find(ResourceName::fromId(16), ResourceName::fromId(1), 0x0407, reason), nullptr);
    EXPECT_EQ(reason, 15100u);
}

TEST(ResourceReaders, TheLibraryResourcesHoldTheDialogsTheVersionAndTheManifest) {
    ResourceCatalogue res(readBytes(kLibraryRes));
    ASSERT_FALSE(win::readResFile(res).has_value());
    win::DWORD reason = 0;
    for (const auto& [type, name] :
         std::vector<std::pair<win::WORD, win::WORD>>{{win::RT_DIALOG_ID, 173},
                                                      {win::RT_DIALOG_ID, 174},
                                                      {win::RT_VERSION_ID, 1},
                                                      {win::RT_MANIFEST_ID, 2}}) {
        // Asking for 0x0409 outright also proves the language under which the entries were stored.
        const win::ResourceEntry* entry =
            res.find(ResourceName::fromId(type), ResourceName::fromId(name), 0x0409, reason);
        ASSERT_NE(entry, nullptr) << type << "/" << name;
        EXPECT_GT(entry->size, 0u);
    }
    // Template 173: an extended template (version 1, signature 0xFFFF) of
    // style 0x90C000C8 with two controls, 202 x 52 units.
    const win::ResourceEntry* dialog =
        res.find(ResourceName::fromId(win::RT_DIALOG_ID), ResourceName::fromId(173), {}, reason);
    const win::ByteView bytes(res.dataOf(*dialog), dialog->size);
    win::WORD version = 0, signature = 0, controls = 0, cx = 0, cy = 0;
    win::DWORD style = 0;
    // The offsets follow the extended dialog template: help id and extended style fill bytes 4 to
    // 11, so style starts at 12, the control count at 16, and x and y at 18 and 20 come before the
    // size. The readers return false when a field would lie outside the view, which makes the
    // sizes worth asserting first.
    ASSERT_TRUE(bytes.word(0, version) && bytes.word(2, signature) && bytes.dword(12, style) &&
                bytes.word(16, controls) && bytes.word(22, cx) && bytes.word(24, cy));
    EXPECT_EQ(version, 1);
    EXPECT_EQ(signature, 0xFFFF);
    EXPECT_EQ(style, 0x90C000C8u);
    EXPECT_EQ(controls, 2);
    EXPECT_EQ(cx, 202);
    EXPECT_EQ(cy, 52);
}

// One patch to a good image. The bytes overwrite existing ones and do not lengthen the file, so
// position plus patch length must stay within the image.
struct Damage {
    const char* what;
    std::size_t offset; // from the start, or from the end when fromEnd
    bool fromEnd;
    std::vector<win::BYTE> bytes;
};

class DamagedPeImage : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedPeImage, IsRefusedWithThePlaceOfTheFault) {
    std::vector<win::BYTE> image = readBytes(kTextModule);
    const Damage& damage = GetParam();
    // Counting back from the end uses the image's real size, so such a position does not depend on
    // the fixture's length.
    const std::size_t at = damage.fromEnd ? image.size() - damage.offset : damage.offset;
    std::copy(damage.bytes.begin(), damage.bytes.end(), image.begin() + static_cast<long>(at));
    ResourceCatalogue catalogue(std::move(image));
    const win::ResourceReadResult fault = win::readPeResources(catalogue);
    // The assertion is fatal because the next line dereferences the fault.
    ASSERT_TRUE(fault.has_value()) << damage.what;
    EXPECT_NE(std::strlen(fault->problem), 0u);
}

// The field at 0x3C gives the position of the PE header in little-endian order, so the first patch
// reads as 0x7FFFFFF0. The other two rely on the fixture's header lying at 0x80: after the 4-byte
// signature and the 2-byte machine field, the section count is at 0x86 and becomes 65535.
INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedPeImage,
    ::testing::Values(Damage{"PE offset past the end", 0x3C, false, {0xF0, 0xFF, 0xFF, 0x7F}},
                      Damage{"no PE signature", 0x80, false, {'X', 'X'}},
                      Damage{"section count beyond the file", 0x86, false, {0xFF, 0xFF}}));

TEST(ResourceReaders, CutImagesAndResFilesAreRefusedWithoutReadingPastTheEnd) {
    for (const std::string& path : {kTextModule, kTextModuleRes}) {
        const bool isImage = path == kTextModule;
        const std::vector<win::BYTE> whole = readBytes(path);
        // The catalogue gets a copy, because whole is still needed to produce the cut versions.
        ResourceCatalogue full{std::vector<win::BYTE>(whole)};
        ASSERT_FALSE((isImage ? win::readPeResources(full) : win::readResFile(full)).has_value());
        // Finds where the furthest payload ends. An image cut before this point has lost resource
        // data and must be refused.
        std::size_t dataEnd = 0;
        for (std::size_t i = 0; i < full.count(); ++i) {
            dataEnd = std::max(dataEnd, full.at(i).offset + full.at(i).size);
        }
        // Steps of 7 keep the run short and still vary the alignment: 0, 7, 14 and 21 leave the
        // remainders 0, 3, 2 and 1 modulo 4.
        for (std::size_t size = 0; size < whole.size(); size += 7) {
            // A copy of exactly size bytes, so ASan sees any read past it.
            ResourceCatalogue cut(
                std::vector<win::BYTE>(whole.begin(), whole.begin() + static_cast<long>(size)));
            const win::ResourceReadResult fault =
                isImage ? win::readPeResources(cut) : win::readResFile(cut);
            if (isImage && size < dataEnd && size > 0) {
                EXPECT_TRUE(fault.has_value()) << path << " cut to " << size;
            } else if (isImage && !fault.has_value()) {
                // Once the payloads are complete, the lost tail may or may not matter to the
                // reader. Either answer is accepted, but a successful read must list every entry.
                EXPECT_EQ(cut.count(), full.count()) << path << " cut to " << size;
            }
            // A .res file is a sequence: cut between two entries it holds the
            // first ones, cut inside one it is refused there.
            for (std::size_t i = 0; !isImage && i < cut.count(); ++i) {
                EXPECT_EQ(entryBytes(cut, i), entryBytes(full, i)) << path << " cut to " << size;
            }
        }
    }
}

TEST(ResourceReaders, RandomDamageNeverReadsOutsideTheInput) {
    const std::vector<win::BYTE> whole = readBytes(kTextModule);
    // The fixed seed gives the same damage in every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 2000; ++round) {
        std::vector<win::BYTE> image = whole;
        for (int flip = 0; flip < 4; ++flip) {
            // Four single-byte writes per round; two may hit the same place, or write the value
            // already there, so a round can leave the image undamaged.
            image[random() % image.size()] = static_cast<win::BYTE>(random());
        }
        ResourceCatalogue catalogue(std::move(image));
        // The result is ignored on purpose: damage may fall on bytes the reader does not check, so
        // success and fault are both acceptable.
        static_cast<void>(win::readPeResources(catalogue));
        for (std::size_t i = 0; i < catalogue.count(); ++i) {
            // This holds after a fault too: whatever was added before the reader gave up must lie
            // inside the buffer.
            EXPECT_TRUE(catalogue.bytes().holds(catalogue.at(i).offset, catalogue.at(i).size));
        }
    }
}

TEST(ResourceReaders, AFileThatIsNoImageIsRefused) {
    // Four bytes are also fewer than a DOS header, so the reader has to check the length before it
    // follows the header offset.
    ResourceCatalogue elf(std::vector<win::BYTE>{0x7F, 'E', 'L', 'F'});
    EXPECT_FALSE(win::looksLikePeImage(elf.bytes()));
    EXPECT_TRUE(win::readPeResources(elf).has_value());
    ResourceCatalogue empty(std::vector<win::BYTE>{});
    // A .res file is a plain sequence of entries, so zero bytes are a valid sequence of none,
    // whereas an image needs its headers.
    EXPECT_FALSE(win::readResFile(empty).has_value());
    EXPECT_EQ(empty.count(), 0u);
}

} // namespace
