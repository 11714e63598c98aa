/*
 * Keeps one process-wide table of modules and answers load, release, lookup and resource requests
 * from it. A request is turned into a real Linux path, which serves as the identity of a file, or
 * is matched against the emulated system modules by name. A new module becomes an object on the
 * handle table plus a row in the registry that holds its reference count. The table is read and
 * changed under the registry lock, and the lookups that may come first fill in the system modules
 * before they search. Files in PE format are read for their resources, while other files go
 * through dlopen.
 */
#include "platform/kernel/ModuleRegistry.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/LibraryLoadFlags.h"
#include "platform/kernel/SystemModuleExports.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/resources/EmbeddedResources.h"
#include "platform/resources/PeResourceReader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace win {
namespace {

// One row of the table. The count belongs to the row and not to the object, so a caller that holds
// the object through resolve does not change it. A pinned row stays in the table whatever its
// count says.
struct Registered {
    HMODULE handle = nullptr;
    std::shared_ptr<ModuleObject> object;
    DWORD references = 0;
    bool pinned = false;
};

struct Registry {
    // Recursive: loading a shared object runs its constructors, which may
    // load modules themselves.
    std::recursive_mutex lock;
    std::vector<Registered> modules;
    // Stays null until knowSystemModules has run, so readers call that first.
    HMODULE executable = nullptr;
    bool systemModulesKnown = false;
};

// Hands out the single instance; callers take its lock before they touch the rows.
Registry& registry() {
    // Never destroyed: modules are still freed by destructors of other statics.
    static Registry* const instance = new Registry;
    return *instance;
}

// The Linux path of a Windows path; false, with the last error set, when it
// has none.
bool linuxPathOf(std::u16string_view windowsPath, std::string& linuxPath) {
    DWORD error = 0;
    // An empty path is the failure signal, and the reason arrives in error. The output string is
    // left alone in that case.
    const std::filesystem::path path = WindowsPath::toLinux(windowsPath, error);
    if (path.empty()) {
        SetLastError(error);
        return false;
    }
    linuxPath = path.string();
    return true;
}

std::u16string windowsPathOf(const std::string& linuxPath) {
    return WindowsPath::fromLinux(linuxPath);
}

// Folds a to z and nothing else, so the result does not depend on the locale: u'd' becomes u'D',
// while an accented letter compares as it stands.
char16_t foldAsciiCase(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool sameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return foldAsciiCase(x) == foldAsciiCase(y); });
}

// The result is a view into the argument and lives no longer than the text behind it. A path that
// ends in a separator gives an empty view.
std::u16string_view fileNamePart(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Windows adds ".dll" to a module name without extension; a trailing dot says
// the name has none and is dropped.
std::u16string withDefaultExtension(std::u16string name) {
    // Looking at the file name alone keeps dots in folder names out of the decision: "C:\a.b\foo"
    // becomes "C:\a.b\foo.dll", "foo." becomes "foo", and "foo.bar" stays as it is.
    const std::u16string_view file = fileNamePart(name);
    if (file.ends_with(u'.')) {
        // The file name is the tail of the name, so its trailing dot is also the last character of
        // the whole string.
        name.pop_back();
    } else if (file.find(u'.') == std::u16string_view::npos) {
        name += u".dll";
    }
    return name;
}

// Resolves symbolic links and relative parts, so that two spellings of one file give the same
// string for byPath. It fails for a path that does not exist, with errno left as realpath set it,
// which resourcesOfFile relies on.
bool realPathOf(const std::string& path, std::string& real) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return false;
    }
    real = resolved;
    // With a null second argument realpath allocates the buffer, and the caller has to free it.
    std::free(resolved);
    return true;
}

// stat follows symbolic links, so a link to a regular file counts and a folder does not.
bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool endsWithDllIgnoringCase(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    // Upper-case ASCII letters lie 32 below their lower-case forms: 'D' is 68 and 'd' is 100.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return tail == ".dll";
}

std::string executableLinuxPath() {
    std::string real;
    return realPathOf("/proc/self/exe", real) ? real : std::string();
}

// Keeps the trailing slash so that a file name can be appended directly: "/opt/app/run" gives
// "/opt/app/".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The files a request may name, in the order they are tried: the name itself,
// then for "x.dll" the shared objects "libx.so" and "x.so" beside it. A bare
// name is looked for beside the executable, then in the current directory.
std::vector<std::string> candidateFiles(const std::u16string& requested) {
    // For "kl-x.dll" and an executable in /opt/app the list starts with /opt/app/kl-x.dll,
    // /opt/app/libkl-x.so and /opt/app/kl-x.so. The same three names follow in the folder that
    // linuxPathOf gives. A request with a separator skips the first group.
    std::vector<std::string> paths;
    std::string linuxForm;
    if (requested.find_first_of(u"\\/") == std::u16string::npos) {
        paths.push_back(folderOf(executableLinuxPath()) + WindowsPath::toUtf8(requested));
    }
    // A name without a Linux path adds no entry here. The error this sets is replaced by load when
    // no candidate fits.
    if (linuxPathOf(requested, linuxForm)) {
        paths.push_back(linuxForm);
    }
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        files.push_back(path);
        const std::size_t slash = path.rfind('/');
        // Without a slash, rfind gives npos and adding 1 wraps to 0, so the folder is empty and
        // the base is the whole path.
        const std::string folder = path.substr(0, slash + 1);
        const std::string base = path.substr(slash + 1);
        if (endsWithDllIgnoringCase(base)) {
            const std::string stem = base.substr(0, base.size() - 4);
            files.push_back(folder + "lib" + stem + ".so");
            files.push_back(folder + stem + ".so");
        }
    }
    return files;
}

// Exists for its address alone: the function lies in the image that contains this code, so dladdr
// on it names that image.
void loaderAnchor() {}

std::string ownLibraryPath() {
    Dl_info info{};
    std::string real;
    if (::dladdr(reinterpret_cast<void*>(&loaderAnchor), &info) == 0 || info.dli_fname == nullptr ||
        !realPathOf(info.dli_fname, real)) {
        return {};
    }
    return real;
}

// The program headers that the kernel reports in AT_PHDR lie inside the executable's image, so
// dladdr on them gives its load address. The result is null when that lookup fails.
const void* executableBase() {
    Dl_info info{};
    const auto headers = reinterpret_cast<const void*>(::getauxval(AT_PHDR));
    return ::dladdr(headers, &info) != 0 ? info.dli_fbase : nullptr;
}

// The pointer leads into the vector, so adding or erasing a row may invalidate it. Use it under
// the lock and before the table changes.
Registered* byHandle(Registry& state, HMODULE handle) {
    for (Registered& entry : state.modules) {
        if (entry.handle == handle) {
            return &entry;
        }
    }
    return nullptr;
}

// Expects a path that went through realPathOf. Emulated modules have an empty Linux path and so do
// not match a real file.
Registered* byPath(Registry& state, const std::string& real) {
    for (Registered& entry : state.modules) {
        if (entry.object->linuxPath == real) {
            return &entry;
        }
    }
    return nullptr;
}

// Adds the object to the handle table first and to the registry second, so no row exists without a
// handle. The caller's first reference is counted here, which is why the count starts at 1.
HMODULE registerModule(Registry& state, std::shared_ptr<ModuleObject> object, bool pinned) {
    const HMODULE handle = HandleTable::process().addAs<HMODULE>(object);
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    state.modules.push_back(Registered{handle, std::move(object), 1, pinned});
    return handle;
}

// A module the system loaded (the executable, this library, an object found
// by address): pinned, with the dlopen handle of the loaded image.
HMODULE registerSystemModule(Registry& state, const std::string& real, void* library) {
    auto object = std::make_shared<ModuleObject>();
    object->linuxPath = real;
    object->windowsPath = windowsPathOf(real);
    object->loadedAs = std::u16string(fileNamePart(object->windowsPath));
    object->library = library;
    // Modules without resources get an empty catalogue instead of null, because null from
    // resourcesOfFile stands for failure.
    object->resources = real == ownLibraryPath() ? embeddedResources()
                                                 : std::make_shared<const ResourceCatalogue>();
    return registerModule(state, std::move(object), true);
}

// A module of the emulated Windows: no file behind it, found by its name.
void registerEmulatedModule(Registry& state, const SystemModule& module) {
    // The Linux path and the dlopen handle stay empty, so byPath passes over the entry and the
    // destructor has nothing to close.
    auto object = std::make_shared<ModuleObject>();
    object->windowsPath =
        std::u16string(u"C:\\Windows\\System32\\") + std::u16string(module.fileName);
    object->loadedAs = std::u16string(module.fileName);
    object->resources = std::make_shared<const ResourceCatalogue>();
    // The address of the list element is kept, so that element has to live as long as the module
    // object.
    object->systemModule = &module;
    registerModule(state, std::move(object), true);
}

// The emulated system module a LoadLibraryW name asks for: its bare file name,
// or its path under the system folder.
Registered* emulatedModuleAskedFor(Registry& state, const std::u16string& requested) {
    const std::u16string_view name = fileNamePart(requested);
    // The sizes are equal exactly when the request has no separator. A bare "x.dll" is compared
    // with the name alone, while a request with a folder must match the whole path under System32.
    const bool bare = name.size() == requested.size();
    for (Registered& entry : state.modules) {
        if (entry.object->systemModule != nullptr &&
            (bare ? sameNameIgnoringCase(entry.object->loadedAs, name)
                  : sameNameIgnoringCase(entry.object->windowsPath, requested))) {
            return &entry;
        }
    }
    return nullptr;
}

void knowSystemModules(Registry& state) {
    if (state.systemModulesKnown) {
        return;
    }
    // Set before the registration starts, so that a nested call on the same thread returns at once
    // and does not register everything a second time.
    state.systemModulesKnown = true;
    for (const SystemModule& module : systemModules()) {
        registerEmulatedModule(state, module);
    }
    // A null name makes dlopen return a handle for the main program.
    state.executable =
        registerSystemModule(state, executableLinuxPath(), ::dlopen(nullptr, RTLD_NOW));
    const std::string own = ownLibraryPath();
    // When this code is part of the executable, both paths can be the same file, and the row above
    // already covers it.
    if (!own.empty() && byPath(state, own) == nullptr) {
        // RTLD_NOLOAD takes a handle on the image that is already mapped and loads nothing new.
        registerSystemModule(state, own, ::dlopen(own.c_str(), RTLD_NOW | RTLD_NOLOAD));
    }
}

// Reads at most the given number of bytes from the start of the file. A shorter file is no error,
// so callers have to look at the size of the result.
bool readFile(const std::string& path, std::vector<BYTE>& bytes, std::size_t most) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        SetLastError(translateErrno(errno));
        return false;
    }
    bytes.clear();
    BYTE block[65536];
    while (bytes.size() < most) {
        // The smaller of block and remainder keeps the total within the limit: with a limit of 2
        // the first read asks for 2 bytes, not 65536.
        const ssize_t got = ::read(descriptor, block, std::min(sizeof block, most - bytes.size()));
        // A signal interrupted the read before it delivered data, so it is simply repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // errno is translated before close, which may overwrite it.
            SetLastError(translateErrno(errno));
            ::close(descriptor);
            return false;
        }
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    ::close(descriptor);
    return true;
}

// Two bytes are enough for the check. A file that cannot be read also counts as not PE, so the
// caller goes on with its path for other files.
bool isPeFile(const std::string& real) {
    std::vector<BYTE> start;
    return readFile(real, start, 2) && looksLikePeImage(ByteView(start.data(), start.size()));
}

std::shared_ptr<const ResourceCatalogue> readPeCatalogue(const std::string& real) {
    std::vector<BYTE> bytes;
    // The largest size_t value means no limit, so the whole file is read.
    if (!readFile(real, bytes, static_cast<std::size_t>(-1))) {
        return nullptr;
    }
    auto catalogue = std::make_shared<ResourceCatalogue>(std::move(bytes));
    if (readPeResources(*catalogue)) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    return catalogue;
}

// Expects that the file is not in the table yet. The PE test comes first because dlopen cannot
// load that format; such a module carries resources but no library handle.
HMODULE loadNew(Registry& state, const std::string& real, std::u16string_view requested,
                DWORD flags) {
    auto object = std::make_shared<ModuleObject>();
    object->linuxPath = real;
    object->windowsPath = windowsPathOf(real);
    object->loadedAs = std::u16string(fileNamePart(requested));
    if (isPeFile(real)) {
        object->resources = readPeCatalogue(real);
        if (object->resources == nullptr) {
            return nullptr;
        }
        object->dataFile = true;
        return registerModule(state, std::move(object), false);
    }
    // A request for resources alone must not run code, so a file that is not PE is refused before
    // dlopen could start its constructors.
    if ((flags & kLoadAsResourceFlags) != 0) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    // Constructors run inside this call and may come back into the registry, so no row pointer may
    // be held across it. RTLD_LOCAL keeps the module's symbols out of the lookup for other
    // objects.
    object->library = ::dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (object->library == nullptr) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    object->resources = std::make_shared<const ResourceCatalogue>();
    return registerModule(state, std::move(object), false);
}

// The first candidate that is a regular file wins, so the order of candidateFiles decides between
// "x.dll" and "libx.so".
bool existingFileOf(const std::u16string& path, std::string& real) {
    for (const std::string& candidate : candidateFiles(path)) {
        if (isRegularFile(candidate) && realPathOf(candidate, real)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Runs when the last shared pointer goes, which may be later than the final release if a caller of
// resolve still holds the object.
ModuleObject::~ModuleObject() {
    if (library != nullptr) {
        ::dlclose(library);
    }
}

// Emulated modules are tried before the disk, so a file of the same name does not hide them. Files
// are compared by real path, so "foo.dll" and "libfoo.so" lead to one row if they end at the same
// file. For a module already in the table the flags have no effect.
HMODULE ModuleRegistry::load(const std::u16string& path, DWORD flags) {
    Registry& state = registry();
    const std::lock_guard guard(state.lock);
    knowSystemModules(state);
    const std::u16string requested = withDefaultExtension(path);
    if (Registered* emulated = emulatedModuleAskedFor(state, requested)) {
        ++emulated->references;
        return emulated->handle;
    }
    std::string real;
    if (!existingFileOf(requested, real)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (Registered* known = byPath(state, real)) {
        ++known->references;
        return known->handle;
    }
    return loadNew(state, real, requested, flags);
}

BOOL ModuleRegistry::release(HMODULE module) {
    Registry& state = registry();
    // Declared outside the locked block so that the object outlives the guard.
    std::shared_ptr<ModuleObject> unloaded;
    {
        const std::lock_guard guard(state.lock);
        Registered* entry = byHandle(state, module);
        if (entry == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The pinned test short-circuits, so the count of a pinned module does not fall. A module
        // loaded twice goes from 2 to 1 on the first release and stays; the second brings it to 0
        // and goes on to the removal.
        if (entry->pinned || --entry->references > 0) {
            return TRUE;
        }
        unloaded = HandleTable::process().remove<ModuleObject>(module);
        // Subtracting the start of the vector turns the pointer into an index. After the erase,
        // entry must not be used.
        state.modules.erase(state.modules.begin() + (entry - state.modules.data()));
    }
    // The image is closed outside the lock, when the last user lets go.
    unloaded.reset();
    return TRUE;
}

// The shared pointer keeps the image open for the caller even if another thread releases the last
// reference meanwhile.
std::shared_ptr<ModuleObject> ModuleRegistry::resolve(HMODULE module) {
    Registry& state = registry();
    const std::lock_guard guard(state.lock);
    knowSystemModules(state);
    Registered* entry = byHandle(state, module == nullptr ? state.executable : module);
    if (entry == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return entry->object;
}

HMODULE ModuleRegistry::findLoaded(LPCWSTR name, bool addReference) {
    Registry& state = registry();
    const std::lock_guard guard(state.lock);
    knowSystemModules(state);
    Registered* found = nullptr;
    if (name == nullptr) {
        found = byHandle(state, state.executable);
    } else if (std::u16string_view(name).find_first_of(u"\\/") != std::u16string_view::npos) {
        std::string linuxForm;
        std::string real;
        if (linuxPathOf(withDefaultExtension(name), linuxForm) && realPathOf(linuxForm, real)) {
            found = byPath(state, real);
        }
    } else {
        const std::u16string wanted = withDefaultExtension(name);
        for (Registered& entry : state.modules) {
            // Both names count: a module asked for as "foo.dll" but loaded from libfoo.so is found
            // under either. With several matches the earliest registered row wins, which puts the
            // emulated modules first.
            if (sameNameIgnoringCase(entry.object->loadedAs, wanted) ||
                sameNameIgnoringCase(fileNamePart(entry.object->windowsPath), wanted)) {
                found = &entry;
                break;
            }
        }
    }
    if (found == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (addReference) {
        ++found->references;
    }
    return found->handle;
}

// Unlike findLoaded this may add a row: an image that is mapped but unknown is registered as a
// pinned system module.
HMODULE ModuleRegistry::containing(const void* address, bool addReference) {
    Registry& state = registry();
    const std::lock_guard guard(state.lock);
    knowSystemModules(state);
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Registered* found = nullptr;
    std::string real;
    // The executable is recognised by its load address, because the name dladdr reports for the
    // main program may be just what it was started with.
    if (info.dli_fbase == executableBase()) {
        found = byHandle(state, state.executable);
    } else if (info.dli_fname != nullptr && realPathOf(info.dli_fname, real)) {
        found = byPath(state, real);
        if (found == nullptr) {
            void* library = ::dlopen(real.c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (registerSystemModule(state, real, library) != nullptr) {
                // registerModule appends at the end, so the new row is the last one.
                found = &state.modules.back();
            }
        }
    }
    if (found == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (addReference) {
        ++found->references;
    }
    return found->handle;
}

HMODULE ModuleRegistry::executable() {
    Registry& state = registry();
    const std::lock_guard guard(state.lock);
    knowSystemModules(state);
    return state.executable;
}

DWORD ModuleRegistry::referenceCount(HMODULE module) {
    Registry& state = registry();
    const std::lock_guard guard(state.lock);
    const Registered* entry = byHandle(state, module);
    return entry != nullptr ? entry->references : 0;
}

// A handle without a row is ignored silently, and null does not stand for the executable here as
// it does in resolve.
void ModuleRegistry::pin(HMODULE module) {
    Registry& state = registry();
    const std::lock_guard guard(state.lock);
    if (Registered* entry = byHandle(state, module)) {
        entry->pinned = true;
    }
}

std::shared_ptr<const ResourceCatalogue>
ModuleRegistry::resourcesOfFile(const std::u16string& path) {
    // The path is taken as it stands, with no extension added and no shared object tried beside
    // it.
    std::string linuxForm;
    std::string real;
    if (!linuxPathOf(path, linuxForm)) {
        return nullptr;
    }
    if (!realPathOf(linuxForm, real)) {
        SetLastError(translateErrno(errno));
        return nullptr;
    }
    // Folders and devices exist and resolve, but have no resources to read.
    if (!isRegularFile(real)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    {
        Registry& state = registry();
        const std::lock_guard guard(state.lock);
        knowSystemModules(state);
        // A loaded module shares its catalogue, which saves reading the file again. The lock ends
        // with this block, so the file access below does not hold up other threads.
        if (const Registered* loaded = byPath(state, real)) {
            return loaded->object->resources;
        }
    }
    if (isPeFile(real)) {
        return readPeCatalogue(real);
    }
    return real == ownLibraryPath() ? embeddedResources()
                                    : std::make_shared<const ResourceCatalogue>();
}

} // namespace win
