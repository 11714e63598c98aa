/*
 * Keeps what the kinds of Cabinet file share: the list of open handles, the path part of the name
 * and the error text. Opening asks the subclass for a handle and lists a copy of its instance;
 * later lookups and removals search that list by handle. Closing is left to the subclass and does
 * not touch the list, so whoever closes a handle must also remove it.
 */
#include "compression/CabAbstractFile.h"

#include "errors/CPException.h"
#include "errors/DebugContextReference.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/text/CodePage.h"

#include <exception>

namespace {

constexpr const char* kCloseAllFailure =
    "Exception thrown while trying to close all the open file handles.";

} // namespace

CabAbstractFile::CabAbstractFile(const CXString& name, CXString* errorTextTarget)
    : m_name(name), m_errorTextTarget(errorTextTarget) {}

CabAbstractFile::~CabAbstractFile() = default;

CabAbstractFile::Handle CabAbstractFile::OpenCabFile(int openFlags, int permissionMode,
                                                     int* error) {
    KlvUniquePtr<CabAbstractOpenFileInstance> opened =
        DoOpenCabFile(openFlags, permissionMode, error);
    // A null result counts as a failed open, so the next test returns before opened is
    // dereferenced.
    const Handle handle = opened ? opened->GetHandle() : Handle{-1};
    if (handle == -1 || FindInstance(handle) != nullptr) {
        return handle;
    }
    // The list needs its own copy, because opened is destroyed on return.
    m_instances.push_back(opened->Clone());
    return handle;
}

// Must be called from a subclass destructor: DoCloseCabFile is pure virtual here, and by the time
// the base destructor runs the override is gone.
void CabAbstractFile::DoCommonDestroy() noexcept {
    if (!m_closeAll) {
        return;
    }
    try {
        while (!m_instances.empty()) {
            int error = 0;
            DoCloseCabFile(m_instances.front()->GetHandle(), &error);
            // The close leaves the instance listed, so this erase is what moves the loop on.
            m_instances.erase(m_instances.begin());
        }
    } catch (const std::exception& caught) {
        // Reporting may throw as well, and an exception leaving this noexcept function would end
        // the process.
        try {
            CPException::reportAndProcessCaughtException(
                caught,
                DebugContextReference(__FILE__, __LINE__, "CabAbstractFile::DoCommonDestroy",
                                      KC_COMPRESS),
                kCloseAllFailure);
        } catch (...) {
        }
    } catch (...) {
        try {
            CPException::reportAndProcessUnknownCaughtException(
                DebugContextReference(__FILE__, __LINE__, "CabAbstractFile::DoCommonDestroy",
                                      KC_COMPRESS),
                kCloseAllFailure);
        } catch (...) {
        }
    }
}

CXString CabAbstractFile::GetPathPart() const {
    const int lastSlash = m_name.ReverseFind(u'\\');
    if (lastSlash < 0) {
        return CXString();
    }
    CXString path = m_name.Left(lastSlash + 1);
    const int quote = m_name.Find(u'"');
    if (quote >= 0) {
        // What precedes the first double quote, and the quote, is not path.
        path = quote + 1 < path.GetLength() ? path.Mid(quote + 1) : CXString();
    }
    return path;
}

bool CabAbstractFile::CopyPathPart(char* buffer, int size) const {
    const CXString path = GetPathPart();
    if (path.IsEmpty()) {
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
        }
        return true;
    }
    if (buffer == nullptr || size <= 0) {
        return false;
    }
    const int written = win::WideCharToMultiByte(win::CP_ACP, 0, path, path.GetLength() + 1, buffer,
                                                 size, nullptr, nullptr);
    if (written <= 0) {
        buffer[0] = '\0';
        return false;
    }
    buffer[written - 1] = '\0';
    return true;
}

CabAbstractOpenFileInstance* CabAbstractFile::FindInstance(Handle handle) const noexcept {
    for (const auto& instance : m_instances) {
        if (instance->GetHandle() == handle) {
            return instance.get();
        }
    }
    return nullptr;
}

void CabAbstractFile::AddInstance(const CabAbstractOpenFileInstance& instance) {
    m_instances.push_back(instance.Clone());
}

void CabAbstractFile::RemoveInstance(Handle handle) noexcept {
    for (auto position = m_instances.begin(); position != m_instances.end(); ++position) {
        if ((*position)->GetHandle() == handle) {
            m_instances.erase(position);
            // The erase invalidates position, so the loop must not go on.
            return;
        }
    }
}

CXString& CabAbstractFile::GetEffectiveErrorText() noexcept {
    return m_errorTextTarget != nullptr ? *m_errorTextTarget : m_ownErrorText;
}

void CabAbstractFile::AppendErrorText(const CXString& message) {
    GetEffectiveErrorText() += message;
}
