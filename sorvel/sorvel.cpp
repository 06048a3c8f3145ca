#include "sorvel.h"

#include "platform.h"

#include <cstddef>
#include <cstring>

namespace {

namespace platform = sorvel::platform;

constexpr std::size_t kFileNameSize = 32;
constexpr std::size_t kPathSize = 256;
constexpr int kStringCapacity = 200;

// Windows language identifiers carry the primary language in their low 10 bits.
constexpr std::int32_t kPrimaryLanguageMask = 0x3FF;

struct Language {
    std::int32_t primary;
    const char* fileName;
    std::int32_t wide;
};

constexpr Language kLanguages[] = {
    {4, "Chinese.dll", 1},
    {7, "German.dll", 0},
    {9, "English.dll", 0},
    {18, "Korean.dll", 1},
};

struct ModuleState {
    platform::Module loaded;
    std::int32_t wide = 0;
    std::int32_t lastUnicodeAnswer = 0;
    char fileName[kFileNameSize] = {};
    char path[kPathSize] = {};
    char ansiString[kStringCapacity] = {};
    SorvelWideChar wideString[kStringCapacity] = {};
};

// One per process: the exports are a C interface over this state.
ModuleState g_state;

const Language* FindLanguageEntry(std::int32_t langId) {
    const std::int32_t primary = langId & kPrimaryLanguageMask;
    for (const Language& language : kLanguages) {
        if (language.primary == primary) {
            return &language;
        }
    }
    return nullptr;
}

// Copies text with its terminator; text is one of our own names, which all fit.
template <std::size_t N>
void SetFileName(char (&fileName)[N], const char* text) {
    static_assert(N > sizeof("English.dll"));
    std::strncpy(fileName, text, N - 1);
    fileName[N - 1] = 0;
}

// folder, separator and fileName into path. Refuses (false, path left empty)
// when they and the terminator do not fit, rather than cutting the path.
template <std::size_t N>
bool BuildPath(const char* folder, const char* fileName, char (&path)[N]) {
    path[0] = 0;
    const std::size_t folderLength = folder != nullptr ? std::strlen(folder) : 0;
    const std::size_t separatorLength = folderLength != 0 ? 1 : 0;
    const std::size_t fileNameLength = std::strlen(fileName);
    if (folderLength + separatorLength + fileNameLength + 1 > N) {
        return false;
    }
    char* end = path;
    if (folderLength != 0) {
        std::memcpy(end, folder, folderLength);
        end += folderLength;
        *end++ = platform::kPathSeparator;
    }
    std::memcpy(end, fileName, fileNameLength + 1);
    return true;
}

bool ReportsLanguage(platform::Module module, std::int32_t primary) {
    const platform::ModuleLangFn moduleLang = platform::FindModuleLang(module);
    return moduleLang != nullptr && moduleLang() == static_cast<std::uint16_t>(primary);
}

}  // namespace

extern "C" {

SORVEL_API std::int32_t SORVEL_CALL fnKrellon_OsSupportsUnicode() {
    platform::OsVersion version;
    const bool unicode = platform::ReadOsVersion(version) && version.ntFamily && version.major >= 5;
    g_state.lastUnicodeAnswer = unicode ? 1 : 0;
    return g_state.lastUnicodeAnswer;
}

SORVEL_API std::int32_t SORVEL_CALL fnKrellon_LoadLanguage(std::int32_t langId, const char* folder) {
    const Language* language = FindLanguageEntry(langId);
    if (language == nullptr) {
        // An unknown language keeps the loaded module as it is.
        SetFileName(g_state.fileName, "English.dll");
        g_state.wide = 0;
        return 1;
    }
    SetFileName(g_state.fileName, language->fileName);
    g_state.wide = language->wide;

    const bool pathFits = BuildPath(folder, g_state.fileName, g_state.path);
    platform::ReleaseModule(g_state.loaded);
    if (!pathFits) {
        return 1;
    }
    g_state.loaded = platform::LoadModule(g_state.path);
    if (!g_state.loaded) {
        return 1;
    }
    if (!ReportsLanguage(g_state.loaded, language->primary)) {
        platform::ReleaseModule(g_state.loaded);
        return 1;
    }
    return 0;
}

SORVEL_API std::int32_t SORVEL_CALL fnKrellon_FindLanguage(std::int32_t langId, const char* folder) {
    const Language* language = FindLanguageEntry(langId);
    if (language == nullptr) {
        return 0;
    }
    char path[kPathSize];
    if (!BuildPath(folder, language->fileName, path)) {
        return 0;
    }
    platform::Module module = platform::LoadModule(path);
    if (!module) {
        return 0;
    }
    const bool found = ReportsLanguage(module, language->primary);
    platform::ReleaseModule(module);
    return found ? 1 : 0;
}

SORVEL_API std::int32_t SORVEL_CALL fnKrellon_CloseLanguage() {
    platform::ReleaseModule(g_state.loaded);
    return 0;
}

SORVEL_API std::int32_t SORVEL_CALL fnKrellon_LoadStringA(std::int32_t id, char* buffer, std::int32_t size) {
    if (!g_state.loaded || g_state.wide != 0) {
        return 0;
    }
    const int length = platform::ReadStringA(g_state.loaded, static_cast<std::uint32_t>(id),
                                             g_state.ansiString, kStringCapacity);
    // Only the low 16 bits of size count; the copy includes the terminator.
    const int capacity = static_cast<std::uint16_t>(size);
    if (buffer != nullptr && length < capacity) {
        std::memcpy(buffer, g_state.ansiString, static_cast<std::size_t>(length) + 1);
    }
    return length;
}

SORVEL_API std::int32_t SORVEL_CALL fnKrellon_LoadStringW(std::int32_t id, SorvelWideChar* buffer,
                                                          std::int32_t /*size*/) {
    if (!g_state.loaded || g_state.wide == 0) {
        return 0;
    }
    const int length = platform::ReadStringW(g_state.loaded, static_cast<std::uint32_t>(id),
                                             g_state.wideString, kStringCapacity);
    // The caller's buffer holds 200 wide characters by contract; length is at
    // most 199, so the copy with its terminator is clamped to that.
    if (buffer != nullptr && length != 0) {
        std::memcpy(buffer, g_state.wideString,
                    (static_cast<std::size_t>(length) + 1) * sizeof(SorvelWideChar));
    }
    return length;
}

}  // extern "C"
