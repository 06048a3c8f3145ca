#pragma once
// VISA resource strings, read the way VISA reads them: keywords in any case,
// an optional board number, the LAN device name "inst0" by default and an
// optional "::INSTR" class.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

struct VisaResource {
    enum class Kind {
        TcpipInstr,   // TCPIP[board]::host[::device][::INSTR]
        TcpipSocket,  // TCPIP[board]::host::port::SOCKET
        GpibInstr,    // GPIB[board]::primary[::secondary][::INSTR]
        Other,        // a well-formed resource of another interface (serial, USB, ...)
    };
    Kind kind = Kind::Other;
    int32_t board = 0;
    std::string host;              // TCPIP: name or address (without IPv6 brackets)
    std::string device = "inst0";  // TCPIP INSTR: LAN device name, as given
    uint16_t port = 0;             // TCPIP SOCKET
    int32_t primary = -1;          // GPIB
    int32_t secondary = -1;        // GPIB, -1 when absent
};

// nullopt when the text is not a valid resource string.
std::optional<VisaResource> ParseVisaResource(std::string_view text);

}  // namespace tarvex
