#pragma once
// The nine VISA calls the program makes, behind one interface, so that the
// program runs on a vendor VISA installation, on the built-in LAN
// implementation, or on a fake in the tests.
#include <cstdint>
#include <memory>
#include <string>

#include "receiver/visa/VisaTypes.h"

namespace tarvex {

class VisaLibrary {
public:
    virtual ~VisaLibrary() = default;
    virtual ViStatus viOpenDefaultRM(ViSession* rm) = 0;
    virtual ViStatus viOpen(ViSession rm, const char* resource, uint32_t accessMode, uint32_t openTimeout,
                            ViSession* vi) = 0;
    virtual ViStatus viClose(ViSession object) = 0;
    virtual ViStatus viSetAttribute(ViSession vi, ViAttr attribute, ViAttrState value) = 0;
    virtual ViStatus viRead(ViSession vi, uint8_t* buffer, uint32_t count, uint32_t* returnCount) = 0;
    virtual ViStatus viWrite(ViSession vi, const uint8_t* buffer, uint32_t count, uint32_t* returnCount) = 0;
    virtual ViStatus viReadSTB(ViSession vi, uint16_t* status) = 0;
    virtual ViStatus viGpibControlREN(ViSession vi, uint16_t mode) = 0;
    // Device clear: the device drops its pending output and the session what
    // it buffered, so the next reply is the next question's. A library or
    // fake without it has nothing to clear.
    virtual ViStatus viClear(ViSession) { return VI_ERROR_NSUP_OPER; }

    // Which implementation this is, for diagnostics ("builtin" or the file loaded).
    virtual std::string Name() const = 0;
};

// The vendor library bound at run time: the file named by `path`, or the
// usual names of vendor installations when `path` is empty. nullptr when
// none loads or a call is missing.
std::unique_ptr<VisaLibrary> LoadVendorVisaLibrary(const std::string& path);

// The built-in implementation for LAN resources (VXI-11 and raw sockets).
std::unique_ptr<VisaLibrary> CreateBuiltinVisaLibrary();

// The library the program uses: TARVEX_VISA=builtin forces the built-in one;
// otherwise the vendor library named by TARVEX_VISA_LIBRARY or found under a
// usual name, and the built-in one when there is none.
std::unique_ptr<VisaLibrary> CreateVisaLibrary();

}  // namespace tarvex
