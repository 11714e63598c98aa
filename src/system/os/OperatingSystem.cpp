/*
 * Records the user's default language and the ANSI code page at construction and calls
 * UnloadModule at destruction.
 */
#include "system/os/OperatingSystem.h"

#include "platform/text/CodePage.h"
#include "platform/text/UserLanguage.h"

OperatingSystem::OperatingSystem()
    : m_language(win::GetUserDefaultLangID()),
      m_codePage(static_cast<std::uint16_t>(win::kAnsiCodePage)) {}

OperatingSystem::~OperatingSystem() {
    UnloadModule();
}
