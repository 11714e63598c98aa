/*
 * Loads and stores the session table as tab-separated text in the machine folder. Reading turns
 * each line into an entry through parseLine and falls back to the defaults as a whole. Writing
 * builds the full text first, then swaps it in through a staging file, so a reader finds either
 * the old table or the new one. Nothing is cached, so a read sees the file's current content.
 */
#include "platform/security/SessionTable.h"

#include "platform/machine/MachineFolder.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace win {
namespace {

constexpr const char* kSessionsFile = "sessions";

std::string narrowAscii(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

template <class T>
bool parseNumber(const std::string& text, T& value) {
    // The whole text must be the number, so "12x" and an empty field both fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::optional<SessionEntry> parseLine(const std::string& line) {
    std::istringstream fields(line);
    std::string id, state, uid, station;
    if (!std::getline(fields, id, '\t') || !std::getline(fields, state, '\t') ||
        !std::getline(fields, uid, '\t') || !std::getline(fields, station)) {
        return std::nullopt;
    }
    SessionEntry entry;
    int stateValue = 0;
    // The range check keeps the later cast within the enum's values, 0 to 9.
    if (!parseNumber(id, entry.id) || !parseNumber(state, stateValue) || stateValue < 0 ||
        stateValue > WTSInit) {
        return std::nullopt;
    }
    entry.state = static_cast<WTS_CONNECTSTATE_CLASS>(stateValue);
    if (uid != "-") {
        std::uint32_t value = 0;
        if (!parseNumber(uid, value)) {
            return std::nullopt;
        }
        entry.uid = value;
    }
    entry.station.assign(station.begin(), station.end());
    return entry;
}

} // namespace

std::vector<SessionEntry> SessionTable::defaults() {
    return {{0, WTSDisconnected, std::nullopt, u"Services"},
            {1, WTSActive, static_cast<std::uint32_t>(::geteuid()), u"Console"}};
}

std::vector<SessionEntry> SessionTable::read() {
    std::ifstream in(MachineFolder::path() / kSessionsFile);
    if (!in) {
        return defaults();
    }
    std::vector<SessionEntry> sessions;
    std::string line;
    while (std::getline(in, line)) {
        std::optional<SessionEntry> entry = parseLine(line);
        if (!entry) {
            // One bad line discards the entries read so far, so a partial table is not returned.
            return defaults();
        }
        sessions.push_back(std::move(*entry));
    }
    return sessions;
}

void SessionTable::write(const std::vector<SessionEntry>& sessions) {
    std::ostringstream text;
    for (const SessionEntry& entry : sessions) {
        const std::string station = narrowAscii(entry.station);
        // Such a character would break the line when parseLine reads it back; the check comes
        // before the folder is touched.
        if (station.find_first_of("\t\r\n") != std::string::npos) {
            throw std::invalid_argument("a station name holds no tab or line break");
        }
        text << entry.id << '\t' << static_cast<int>(entry.state) << '\t'
             << (entry.uid ? std::to_string(*entry.uid) : std::string("-")) << '\t' << station
             << '\n';
    }
    const std::filesystem::path folder = MachineFolder::ensureExists();
    // The process id keeps the staging names of different processes apart, and a rename within one
    // folder replaces the file in one step.
    const std::filesystem::path staging =
        folder / (std::string(kSessionsFile) + "." + std::to_string(::getpid()) + ".new");
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(staging, std::ios::trunc);
        out << text.str();
        if (!out.flush()) {
            throw std::system_error(EIO, std::generic_category(), "write " + staging.string());
        }
    }
    std::filesystem::rename(staging, folder / kSessionsFile);
}

} // namespace win
