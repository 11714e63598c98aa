// A 300-attribute settings list (feature ids with integer, option, boolean
// and string values, the mix of a queue's device settings): decoded from its
// indexed-list state and written back, beside a hand-written decoder of the
// same little-endian records into a std::vector and its encoder. Both sides
// start from the same bytes and produce the same bytes. Building a raw list
// of n attributes is measured for its growth with n. An indexed list of n
// settings added in a shuffled order (made ready for reading, as the first
// read makes it) is built beside std::map, each side copying every setting in,
// and every id is looked up beside std::unordered_map (each side finding the
// stored setting, not reading it), at 1k, 10k and 100k.
#include "attributes/AttributeBytesBooleanValue.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIndexedList.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesOptionValue.h"
#include "attributes/AttributeBytesRawList.h"
#include "attributes/AttributeBytesStringValue.h"
#include "attributes/AttributeBytesValueId.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Times three groups of benchmarks, each building its input before the timed loop. In the first,
// settingNumber feeds settingsState, whose bytes go through the library's lists and through
// peerDecode and peerEncode. The second appends one attribute to a raw list again and again. The
// third takes its keys from shuffledIds, where fixed seeds give the library list and its standard
// peer the same keys in the same order. No state passes from one benchmark to another.
constexpr int kAttributes = 300;

// Picks the value kind by i % 4, so 300 settings hold 75 of each kind, and uses i itself as the
// id, which keeps ids distinct. Number 4 holds the integer 28, number 5 the option 1005, number 6
// the boolean true (6 % 3 is 0) and number 7 the string.
AttributeBytes settingNumber(int i) {
    const AttributeBytesFeatureId id(i);
    switch (i % 4) {
    case 0:
        return AttributeBytes(id, AttributeBytesIntegerValue(i * 7, true));
    case 1:
        return AttributeBytes(id, AttributeBytesOptionValue(AttributeBytesValueId(i + 1000), true));
    case 2:
        return AttributeBytes(id, AttributeBytesBooleanValue(i % 3 == 0, true));
    default:
        return AttributeBytes(id, AttributeBytesStringValue(u"Tray 2 letter", true));
    }
}

ByteBuffer settingsState() {
    AttributeBytesIndexedList list;
    for (int i = 0; i < kAttributes; ++i) {
        list.AddAttributeBytes(settingNumber(i));
    }
    ByteBuffer state;
    list.GetAttributeBytesIndexedListState(state);
    return state;
}

// The peer: one record per attribute, the value kinds of the list above.
struct Record {
    std::int32_t feature;
    // Decides which later fields count: 2 uses optionIdType and number, 3 and 5 use number alone,
    // 4 uses text. The rest keep the zero or empty value peerDecode starts them with.
    std::uint8_t valueType;
    std::uint8_t notSpecified;
    std::uint8_t optionIdType;
    std::int32_t number; // integer, option value id or boolean
    std::u16string text;
};

// A cursor over bytes it does not own, so the buffer must outlive it. Each read calls need before
// it moves p, which keeps p at or before end and the subtraction in need from going negative.
struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    void need(std::size_t n) const {
        if (static_cast<std::size_t>(end - p) < n) {
            std::abort();
        }
    }
    std::uint8_t u8() {
        need(1);
        return *p++;
    }
    std::int32_t i32() {
        need(4);
        // Each byte becomes unsigned 32-bit before its shift, since a top byte of 0x80 or more
        // shifted by 24 would not fit a signed int. Bytes ED 03 00 00 give 1005.
        std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                          std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        p += 4;
        return static_cast<std::int32_t>(v);
    }
    // Reads a 16-bit count of UTF-16 units, then two bytes per unit, low byte first. Count bytes
    // 0D 00 mean 13 units, the length of "Tray 2 letter", so 26 bytes follow.
    std::u16string counted() {
        need(2);
        const std::size_t n = std::size_t(p[0]) | std::size_t(p[1]) << 8;
        p += 2;
        need(2 * n);
        std::u16string s(n, u'\0');
        for (std::size_t k = 0; k < n; ++k) {
            s[k] = static_cast<char16_t>(p[2 * k] | p[2 * k + 1] << 8);
        }
        p += 2 * n;
        return s;
    }
};

// Keeps the records in stored order, which peerEncode needs to give the same bytes back. The state
// must hold at least the eight header bytes. No record count is read, so the loop ends when the
// cursor lands exactly on the end; a record cut short, a leading byte other than 2 or an unknown
// value type aborts.
std::vector<Record> peerDecode(const ByteBuffer& state) {
    Reader r{state.data() + 8, state.data() + state.size()}; // after "ABIL" "ABRL"
    std::vector<Record> records;
    while (r.p != r.end) {
        Record rec{};
        if (r.u8() != 2) {
            std::abort();
        }
        rec.feature = r.i32();
        rec.valueType = r.u8();
        rec.notSpecified = r.u8();
        switch (rec.valueType) {
        case 2:
            rec.optionIdType = r.u8();
            rec.number = r.i32();
            break;
        case 3:
            rec.number = r.i32();
            break;
        case 4:
            rec.text = r.counted();
            break;
        case 5:
            rec.number = r.u8();
            break;
        default:
            std::abort();
        }
        records.push_back(std::move(rec));
    }
    return records;
}

void put32(std::vector<std::uint8_t>& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const std::uint8_t b[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                               std::uint8_t(u >> 24)};
    out.insert(out.end(), b, b + 4);
}

// Writes the layout peerDecode reads, starting with the eight bytes it skips. An integer record
// takes 11 bytes: the leading 2, four for the id, two for the type and flag, four for the number.
// A 16-bit text length is enough, because Reader::counted reads no longer one.
std::vector<std::uint8_t> peerEncode(const std::vector<Record>& records) {
    std::vector<std::uint8_t> out = {0x41, 0x42, 0x49, 0x4C, 0x41, 0x42, 0x52, 0x4C};
    for (const Record& rec : records) {
        out.push_back(2);
        put32(out, rec.feature);
        out.push_back(rec.valueType);
        out.push_back(rec.notSpecified);
        switch (rec.valueType) {
        case 2:
            out.push_back(rec.optionIdType);
            put32(out, rec.number);
            break;
        case 3:
            put32(out, rec.number);
            break;
        case 4:
            out.push_back(std::uint8_t(rec.text.size()));
            out.push_back(std::uint8_t(rec.text.size() >> 8));
            for (const char16_t c : rec.text) {
                out.push_back(std::uint8_t(c));
                out.push_back(std::uint8_t(c >> 8));
            }
            break;
        default:
            out.push_back(std::uint8_t(rec.number));
        }
    }
    return out;
}

// The comparison comes after the loop and covers the last pass only, so it costs no measured time,
// yet a wrong result still marks the run as failed.
void IndexedListDecodeAndEncode(benchmark::State& state) {
    const ByteBuffer input = settingsState();
    ByteBuffer output;
    for (auto _ : state) {
        const AttributeBytesIndexedList list(input);
        list.GetAttributeBytesIndexedListState(output);
        benchmark::DoNotOptimize(output.data());
    }
    if (output != input) {
        state.SkipWithError("the list did not write back its input");
    }
    state.SetItemsProcessed(state.iterations() * kAttributes);
}
BENCHMARK(IndexedListDecodeAndEncode);

void RawListWalkAndEncode(benchmark::State& state) {
    const ByteBuffer input = settingsState();
    // The indexed state puts four bytes of its own before the raw list's form, so they are cut off
    // here.
    const AttributeBytesRawList raw(ByteBuffer(input.begin() + 4, input.end()));
    for (auto _ : state) {
        AttributeBytesRawList copy;
        for (AttributeBytesRawListIterator it = raw.GetRawListIterator();
             raw.IsValidRawListIterator(it);) {
            copy.AddAttributeBytes(raw.GetNextAttributeBytesFromRawListIterator(it));
        }
        benchmark::DoNotOptimize(&copy);
    }
    state.SetItemsProcessed(state.iterations() * kAttributes);
}
BENCHMARK(RawListWalkAndEncode);

void HandWrittenVectorDecodeAndEncode(benchmark::State& state) {
    const ByteBuffer input = settingsState();
    std::vector<std::uint8_t> output;
    for (auto _ : state) {
        const std::vector<Record> records = peerDecode(input);
        output = peerEncode(records);
        benchmark::DoNotOptimize(output.data());
    }
    if (output.size() != input.size() ||
        std::memcmp(output.data(), input.data(), input.size()) != 0) {
        state.SkipWithError("the peer did not write back its input");
    }
    state.SetItemsProcessed(state.iterations() * kAttributes);
}
BENCHMARK(HandWrittenVectorDecodeAndEncode);

// Reuses one attribute made before timing, so n is all that changes between runs. The sizes are
// 100, 1000, 10000 and 100000, fitted to a straight line; an append that copied the whole list
// each time would fit it badly.
void RawListBuild(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const AttributeBytes attribute(AttributeBytesFeatureId(1), AttributeBytesIntegerValue(5, true));
    for (auto _ : state) {
        AttributeBytesRawList list;
        for (int i = 0; i < count; ++i) {
            list.AddAttributeBytes(attribute);
        }
        benchmark::DoNotOptimize(&list);
    }
    state.SetComplexityN(count);
}
BENCHMARK(RawListBuild)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

// The peers' setting: what an integer attribute holds.
struct Setting {
    std::int32_t value;
    bool specified;
};

// Gives the distinct ids 1000, 1003, 1006 and so on, shuffled; 1000 of them go up to 3997. The
// builds rely on there being no duplicates: one compares the list's count with the number added,
// the other aborts on a repeated key. At 100000 ids the largest is 300997, and seven times that
// still fits 32 bits.
std::vector<std::int32_t> shuffledIds(std::int64_t count) {
    std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<std::int32_t>(i * 3 + 1000);
    }
    std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    return ids;
}

std::vector<AttributeBytes> shuffledAttributes(const std::vector<std::int32_t>& ids) {
    std::vector<AttributeBytes> attributes;
    attributes.reserve(ids.size());
    for (const std::int32_t id : ids) {
        attributes.emplace_back(AttributeBytesFeatureId(id),
                                AttributeBytesIntegerValue(id * 7, true));
    }
    return attributes;
}

void IndexedListBuildShuffled(benchmark::State& state) {
    const std::vector<AttributeBytes> attributes = shuffledAttributes(shuffledIds(state.range(0)));
    unsigned int count = 0;
    for (auto _ : state) {
        AttributeBytesIndexedList list;
        for (const AttributeBytes& attribute : attributes) {
            list.AddAttributeBytes(attribute);
        }
        // Asking for the count inside the timed loop adds a read to the build. The last count is
        // checked afterwards and, with distinct ids, must equal the number added.
        count = list.GetNumberOfAttributeBytes();
        benchmark::DoNotOptimize(count);
    }
    if (count != attributes.size()) {
        state.SkipWithError("the list lost attributes");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(IndexedListBuildShuffled)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNLogN);

// The map is created and destroyed within each pass, as the list is in its build, so freeing the
// nodes is timed too.
void StdMapBuildShuffled(benchmark::State& state) {
    const std::vector<std::int32_t> ids = shuffledIds(state.range(0));
    for (auto _ : state) {
        std::map<std::int32_t, Setting> map;
        for (const std::int32_t id : ids) {
            if (!map.emplace(id, Setting{id * 7, true}).second) {
                std::abort();
            }
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(StdMapBuildShuffled)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNLogN);

void IndexedListLookUpEvery(benchmark::State& state) {
    const std::vector<std::int32_t> ids = shuffledIds(state.range(0));
    AttributeBytesIndexedList list;
    for (const AttributeBytes& attribute : shuffledAttributes(ids)) {
        list.AddAttributeBytes(attribute);
    }
    std::vector<std::int32_t> probes = ids;
    // Another seed makes the lookup order differ from the insertion order, so neighbouring probes
    // seldom hit settings stored side by side.
    std::shuffle(probes.begin(), probes.end(), std::mt19937(8));
    std::int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const std::int32_t id : probes) {
            // Summing the addresses uses every lookup's result without touching the setting behind
            // it.
            sum += reinterpret_cast<std::intptr_t>(
                list.GetAttributeBytesPtr(AttributeBytesFeatureId(id)));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(IndexedListLookUpEvery)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNLogN);

// Uses seeds 7 and 8 as the list lookup does, so both insert and probe in the same orders. A hash
// find takes constant time on average, hence the linear fit for n lookups.
void UnorderedMapLookUpEvery(benchmark::State& state) {
    const std::vector<std::int32_t> ids = shuffledIds(state.range(0));
    std::unordered_map<std::int32_t, Setting> map;
    for (const std::int32_t id : ids) {
        map.emplace(id, Setting{id * 7, true});
    }
    std::vector<std::int32_t> probes = ids;
    std::shuffle(probes.begin(), probes.end(), std::mt19937(8));
    std::int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const std::int32_t id : probes) {
            // Needs no test against end(), because probes is a reordering of the very ids inserted
            // above.
            sum += reinterpret_cast<std::intptr_t>(&map.find(id)->second);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(UnorderedMapLookUpEvery)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
