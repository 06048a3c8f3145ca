// Resource strings come from the user's edit field and the command line:
// the parser must never crash, and what it accepts must be usable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "receiver/visa/ResourceString.h"
#include "receiver/visa/Transports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto r = tarvex::ParseVisaResource(text)) {
        using Kind = tarvex::VisaResource::Kind;
        if (r->kind == Kind::TcpipSocket && (r->port == 0 || r->host.empty())) std::abort();
        if (r->kind == Kind::TcpipInstr && (r->host.empty() || r->device.empty())) std::abort();
        if (r->kind == Kind::GpibInstr && (r->primary < 0 || r->primary > 30 || r->secondary > 31))
            std::abort();
    }
    // The same bytes as a reply stream: finding the end of a message must
    // cope with any block header.
    tarvex::MessageEndScanner scanner;
    for (size_t i = 0; i < size; ++i)
        scanner.Take(data[i]);
    return 0;
}
