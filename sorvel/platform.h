// The few operating-system services the loader needs, one implementation per
// platform (platform_posix.cpp, platform_win32.cpp).
#pragma once

#include "sorvel.h"

#include <cstdint>

namespace sorvel::platform {

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// A loaded library. A plain handle rather than an owning object: the
// process-wide state must not release anything when the library is detached.
struct Module {
    void* native = nullptr;
    explicit operator bool() const { return native != nullptr; }
};

// path with a separator is taken as it is; a bare file name goes through the
// platform's library search. An empty Module when it cannot be loaded.
Module LoadModule(const char* path);

// Releases module (if loaded) and empties it.
void ReleaseModule(Module& module);

using ModuleLangFn = std::uint16_t(SORVEL_CALL*)();

// The module's "fnKrellon_ModuleLang", or null when it does not export it.
ModuleLangFn FindModuleLang(Module module);

// Read string resource id into buffer, truncated to capacity - 1 characters and
// always terminated; returns the number of characters stored (0 when missing).
int ReadStringA(Module module, std::uint32_t id, char* buffer, int capacity);
int ReadStringW(Module module, std::uint32_t id, SorvelWideChar* buffer, int capacity);

// Windows platform id and version, or false where there is no such thing or it
// cannot be read.
struct OsVersion {
    bool ntFamily = false;
    std::uint32_t major = 0;
};
bool ReadOsVersion(OsVersion& version);

}  // namespace sorvel::platform
