/*
 * Supplies the configuration texts as streams: the built-in one from a constant, the user's from a
 * file that must exist, pass the protection check and be readable, in that order. A file that
 * fails a step is replaced by the default text, so the result is never a null stream. The caller
 * owns each stream, and nothing is cached, so every request looks at the file anew.
 */
#include "hosting/CorvaneRuntimeConfigurationHost.h"

#include "errors/DebugUtilities.h"
#include "platform/kernel/ConfigurationFileTrust.h"
#include "system/files/SimpleFile.h"
#include "system/user/User.h"
#include "text/CPStringUtils.h"
#include "values/ByteBuffer.h"

#include <sstream>

// TOML attaches the contexts and options tables to the latest contextual-options entry, so they
// must stay behind its header line.
const char* const CorvaneRuntimeConfigurationHost::kBuiltInConfiguration =
    "[logging.options]\n"
    " enable-logging=false\n"
    "[[logging.contextual-options]]\n"
    "[[logging.contextual-options.contexts]]\n"
    " warmup-mode=[\"on\"]\n"
    "[logging.contextual-options.options]\n"
    " enable-logging=false";

const char* const CorvaneRuntimeConfigurationHost::kDefaultUserConfiguration =
    "[logging.options]\n enable-logging=false";

constinit CorvaneRuntimeConfigurationHost gRuntimeConfigurationHost;

namespace {

std::u16string wide(const CXString& text) {
    return std::u16string(text, static_cast<std::size_t>(text.GetLength()));
}

// The file's bytes, read through the stand-in (its sharing lets others read
// and write meanwhile); null when it cannot be read.
std::unique_ptr<std::istream> readWhole(const CXString& path) {
    try {
        SimpleFile file(path, SimpleFile::CHARACTER_ENCODING_AS_STORED);
        ByteBuffer bytes;
        file.ReadTheFile(bytes, 0);
        // The stream holds its own copy of the bytes and so outlives the buffer and the file
        // object.
        return std::make_unique<std::istringstream>(
            std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

CorvaneRuntimeConfigurationHost::~CorvaneRuntimeConfigurationHost() = default;

std::string CorvaneRuntimeConfigurationHost::getUserConfigurationHomeDirectoryPath() const {
    const CXString root = User::GetSharedCorvaneDriverRootFolderName();
    return CPStringUtils::narrowToStdString(wide(root) + u"\\Debug");
}

std::unique_ptr<std::istream>
CorvaneRuntimeConfigurationHost::getBuiltInConfigurationAsStream() const {
    return std::make_unique<std::istringstream>(kBuiltInConfiguration);
}

std::unique_ptr<std::istream>
CorvaneRuntimeConfigurationHost::getUserConfigurationAsStream(std::string& name) const {
    const std::string home = getUserConfigurationHomeDirectoryPath();
    name = home + "\\Config.toml";
    const CXString path(name.c_str());
    // Existence comes first, so a missing file, the ordinary case, causes no report.
    if (!home.empty() && SimpleFile::DoesFileExist2(path)) {
        std::string why;
        if (win::isConfigurationFileProtected(wide(path), why)) {
            if (std::unique_ptr<std::istream> stream = readWhole(path)) {
                return stream;
            }
        } else {
            DebugUtilities::reportErrorForLowLevelUtilities(
                name + " is ignored: " + why +
                    ". Only administrators and the service accounts may be able to change it.",
                "Untrusted Configuration File");
        }
    }
    // Reached when the file is missing, refused or unreadable; of these only the refusal is
    // reported here.
    return std::make_unique<std::istringstream>(kDefaultUserConfiguration);
}
