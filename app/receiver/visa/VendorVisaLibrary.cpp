// A vendor VISA installation, loaded at run time and bound by name, so the
// program builds and starts on machines without one.
#include <cstdlib>
#include <vector>

#include "receiver/visa/VisaLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tarvex {
namespace {

#if defined(_WIN32) && !defined(_WIN64)
// Only 32-bit Windows builds call VISA through __stdcall. Elsewhere the macro is empty and the
// platform's default calling convention applies.
#define TARVEX_VI_FUNC __stdcall
#else
#define TARVEX_VI_FUNC
#endif

using FnOpenDefaultRM = ViStatus(TARVEX_VI_FUNC*)(ViSession*);
using FnOpen = ViStatus(TARVEX_VI_FUNC*)(ViSession, const char*, uint32_t, uint32_t, ViSession*);
using FnClose = ViStatus(TARVEX_VI_FUNC*)(ViSession);
using FnSetAttribute = ViStatus(TARVEX_VI_FUNC*)(ViSession, ViAttr, ViAttrState);
using FnRead = ViStatus(TARVEX_VI_FUNC*)(ViSession, uint8_t*, uint32_t, uint32_t*);
using FnWrite = ViStatus(TARVEX_VI_FUNC*)(ViSession, const uint8_t*, uint32_t, uint32_t*);
using FnReadSTB = ViStatus(TARVEX_VI_FUNC*)(ViSession, uint16_t*);
using FnGpibControlREN = ViStatus(TARVEX_VI_FUNC*)(ViSession, uint16_t);
using FnClear = ViStatus(TARVEX_VI_FUNC*)(ViSession);

// Owns one handle to a loaded module and releases it on destruction. Copying is deleted so the
// handle is released exactly once.
class SharedLibrary {
public:
    explicit SharedLibrary(const std::string& path) {
#ifdef _WIN32
        m_handle = ::LoadLibraryA(path.c_str());
#else
        // RTLD_NOW resolves every symbol at load time, so a library with unresolved dependencies
        // fails here rather than at its first call. RTLD_LOCAL keeps its symbols out of the lookup
        // for libraries loaded later.
        m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~SharedLibrary() {
        // A failed load leaves the handle null, and there is nothing to release.
        if (!m_handle) return;
#ifdef _WIN32
        ::FreeLibrary(static_cast<HMODULE>(m_handle));
#else
        ::dlclose(m_handle);
#endif
    }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool Loaded() const {
        return m_handle != nullptr;
    }

    // Sets `fn` to null when the name is absent, so the return value and the pointer always agree.
    template <typename Fn>
    bool Bind(const char* name, Fn& fn) const {
#ifdef _WIN32
        // Through the generic function pointer type, which matches every signature.
        fn = reinterpret_cast<Fn>(
            reinterpret_cast<void (*)()>(::GetProcAddress(static_cast<HMODULE>(m_handle), name)));
#else
        fn = reinterpret_cast<Fn>(::dlsym(m_handle, name));
#endif
        return fn != nullptr;
    }

private:
    void* m_handle = nullptr;
};

// Forwards each interface call unchanged to the bound function. Only viClear checks its pointer,
// so BindAll must have returned true before any other call is made.
class VendorVisaLibrary final : public VisaLibrary {
public:
    VendorVisaLibrary(std::unique_ptr<SharedLibrary> lib, std::string path)
        : m_lib(std::move(lib)), m_path(std::move(path)) {}

    // viClear is bound outside the && chain, so a library without it still loads. Every other name
    // is required, and the first one missing stops the chain.
    bool BindAll() {
        // Device clear is taken where the library has it; without it a
        // session is not cleared, as before.
        m_lib->Bind("viClear", m_clear);
        return m_lib->Bind("viOpenDefaultRM", m_openDefaultRM) && m_lib->Bind("viOpen", m_open) &&
               m_lib->Bind("viClose", m_close) && m_lib->Bind("viSetAttribute", m_setAttribute) &&
               m_lib->Bind("viRead", m_read) && m_lib->Bind("viWrite", m_write) &&
               m_lib->Bind("viReadSTB", m_readSTB) && m_lib->Bind("viGpibControlREN", m_gpibControlREN);
    }

    ViStatus viOpenDefaultRM(ViSession* rm) override { return m_openDefaultRM(rm); }
    ViStatus viOpen(ViSession rm, const char* resource, uint32_t accessMode, uint32_t openTimeout,
                    ViSession* vi) override {
        return m_open(rm, resource, accessMode, openTimeout, vi);
    }
    ViStatus viClose(ViSession object) override { return m_close(object); }
    ViStatus viSetAttribute(ViSession vi, ViAttr attribute, ViAttrState value) override {
        return m_setAttribute(vi, attribute, value);
    }
    ViStatus viRead(ViSession vi, uint8_t* buffer, uint32_t count, uint32_t* returnCount) override {
        return m_read(vi, buffer, count, returnCount);
    }
    ViStatus viWrite(ViSession vi, const uint8_t* buffer, uint32_t count, uint32_t* returnCount) override {
        return m_write(vi, buffer, count, returnCount);
    }
    ViStatus viReadSTB(ViSession vi, uint16_t* status) override { return m_readSTB(vi, status); }
    ViStatus viGpibControlREN(ViSession vi, uint16_t mode) override { return m_gpibControlREN(vi, mode); }
    // A library without device clear answers the same way as the interface default.
    ViStatus viClear(ViSession vi) override { return m_clear ? m_clear(vi) : VI_ERROR_NSUP_OPER; }
    std::string Name() const override { return m_path; }

private:
    // The function pointers point into this module. They stay valid only while m_lib keeps it
    // loaded, which is the life of this object.
    std::unique_ptr<SharedLibrary> m_lib;
    std::string m_path;
    FnOpenDefaultRM m_openDefaultRM = nullptr;
    FnOpen m_open = nullptr;
    FnClose m_close = nullptr;
    FnSetAttribute m_setAttribute = nullptr;
    FnRead m_read = nullptr;
    FnWrite m_write = nullptr;
    FnReadSTB m_readSTB = nullptr;
    FnGpibControlREN m_gpibControlREN = nullptr;
    FnClear m_clear = nullptr;
};

// Returns nullptr when the file does not load or a required call is missing. The module is then
// unloaded as the locals go out of scope.
std::unique_ptr<VisaLibrary> TryLoad(const std::string& path) {
    auto lib = std::make_unique<SharedLibrary>(path);
    if (!lib->Loaded()) return nullptr;
    auto visa = std::make_unique<VendorVisaLibrary>(std::move(lib), path);
    if (!visa->BindAll()) return nullptr;
    return visa;
}

}  // namespace

std::unique_ptr<VisaLibrary> LoadVendorVisaLibrary(const std::string& path) {
    // An explicit path is tried on its own, with no fallback to the usual names.
    if (!path.empty()) return TryLoad(path);
#ifdef _WIN32
    // A 64-bit process tries visa64.dll first and then visa32.dll; a 32-bit process tries only
    // visa32.dll.
    const std::vector<std::string> names = sizeof(void*) == 8
                                               ? std::vector<std::string>{"visa64.dll", "visa32.dll"}
                                               : std::vector<std::string>{"visa32.dll"};
#else
    const std::vector<std::string> names = {"libvisa.so", "libvisa.so.0", "libivivisa.so", "libiovisa.so"};
#endif
    // The first name that both loads and binds wins, in list order.
    for (const auto& name : names) {
        if (auto visa = TryLoad(name)) return visa;
    }
    return nullptr;
}

std::unique_ptr<VisaLibrary> CreateVisaLibrary() {
    // TARVEX_VISA=builtin skips every vendor library, even one named by TARVEX_VISA_LIBRARY. Any
    // other value of TARVEX_VISA is ignored.
    const char* force = std::getenv("TARVEX_VISA");
    if (force && std::string(force) == "builtin") return CreateBuiltinVisaLibrary();
    const char* named = std::getenv("TARVEX_VISA_LIBRARY");
    // An unset variable becomes an empty path, which searches the usual names. A named file that
    // fails falls straight to the built-in library without that search.
    if (auto vendor = LoadVendorVisaLibrary(named ? named : "")) return vendor;
    return CreateBuiltinVisaLibrary();
}

}  // namespace tarvex
