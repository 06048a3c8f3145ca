// dlopen-based platform layer. Language modules carry their strings as
// exported lookup functions (see README.md), since shared objects have no
// string resources.
#include "platform.h"

#include <dlfcn.h>

namespace sorvel::platform {
namespace {

using StringAFn = const char* (*)(std::uint32_t);
using StringWFn = const char16_t* (*)(std::uint32_t);

template <typename Fn>
Fn FindExport(Module module, const char* name) {
    if (!module) {
        return nullptr;
    }
    return reinterpret_cast<Fn>(dlsym(module.native, name));
}

template <typename Char>
int CopyTruncated(const Char* text, Char* buffer, int capacity) {
    if (capacity <= 0) {
        return 0;
    }
    int length = 0;
    if (text != nullptr) {
        // Clamp at capacity - 1 so the terminator still fits.
        while (length < capacity - 1 && text[length] != 0) {
            buffer[length] = text[length];
            ++length;
        }
    }
    buffer[length] = 0;
    return length;
}

}  // namespace

Module LoadModule(const char* path) {
    // RTLD_NOW: a module with unresolved symbols fails here, as it would on Windows.
    return Module{dlopen(path, RTLD_NOW | RTLD_LOCAL)};
}

void ReleaseModule(Module& module) {
    if (module) {
        dlclose(module.native);
    }
    module.native = nullptr;
}

ModuleLangFn FindModuleLang(Module module) {
    return FindExport<ModuleLangFn>(module, "fnKrellon_ModuleLang");
}

int ReadStringA(Module module, std::uint32_t id, char* buffer, int capacity) {
    const auto lookup = FindExport<StringAFn>(module, "fnKrellon_ModuleStringA");
    return CopyTruncated(lookup != nullptr ? lookup(id) : nullptr, buffer, capacity);
}

int ReadStringW(Module module, std::uint32_t id, SorvelWideChar* buffer, int capacity) {
    const auto lookup = FindExport<StringWFn>(module, "fnKrellon_ModuleStringW");
    return CopyTruncated(lookup != nullptr ? lookup(id) : nullptr, buffer, capacity);
}

bool ReadOsVersion(OsVersion& /*version*/) {
    return false;
}

}  // namespace sorvel::platform
