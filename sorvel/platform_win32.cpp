// Windows platform layer: the modules' real string resources and the loader.
#include "platform.h"

#include <windows.h>

namespace sorvel::platform {

Module LoadModule(const char* path) {
    // Failures are reported through return values only: no system error box.
    DWORD previousMode = 0;
    const BOOL modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previousMode);
    HMODULE handle = LoadLibraryA(path);
    if (modeSet) {
        SetThreadErrorMode(previousMode, nullptr);
    }
    return Module{reinterpret_cast<void*>(handle)};
}

void ReleaseModule(Module& module) {
    if (module) {
        FreeLibrary(static_cast<HMODULE>(module.native));
    }
    module.native = nullptr;
}

ModuleLangFn FindModuleLang(Module module) {
    if (!module) {
        return nullptr;
    }
    // Through void(*)() so that -Wcast-function-type accepts the conversion.
    const auto address = reinterpret_cast<void (*)()>(
        GetProcAddress(static_cast<HMODULE>(module.native), "fnKrellon_ModuleLang"));
    return reinterpret_cast<ModuleLangFn>(address);
}

int ReadStringA(Module module, std::uint32_t id, char* buffer, int capacity) {
    if (capacity <= 0) {
        return 0;
    }
    buffer[0] = 0;
    // LoadStringA truncates to capacity - 1 characters and terminates.
    return LoadStringA(static_cast<HMODULE>(module.native), id, buffer, capacity);
}

int ReadStringW(Module module, std::uint32_t id, SorvelWideChar* buffer, int capacity) {
    if (capacity <= 0) {
        return 0;
    }
    buffer[0] = 0;
    return LoadStringW(static_cast<HMODULE>(module.native), id, buffer, capacity);
}

bool ReadOsVersion(OsVersion& version) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info)) {
        return false;
    }
    version.ntFamily = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    version.major = info.dwMajorVersion;
    return true;
}

}  // namespace sorvel::platform
