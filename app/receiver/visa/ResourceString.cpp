/*
 * Parses a VISA resource string into a VisaResource. Blanks at both ends are trimmed, the text is
 * split at "::", and any empty field is refused. The board number after the interface keyword is
 * read next. TCPIP and GPIB strings then go to their own parsers, which fill host, device or port,
 * or the GPIB addresses. ASRL, USB, VXI, PXI and GPIB-VXI yield Kind::Other with only the board
 * set. Any other keyword gives nullopt.
 */
#include "receiver/visa/ResourceString.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tarvex {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Converted through unsigned char because toupper is undefined for negative char
               // values.
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool AllDigits(std::string_view s) {
    // Empty text is not digits, so Number refuses an empty field.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number in [0, max]; at most 9 digits so it cannot overflow.
std::optional<int32_t> Number(std::string_view s, int32_t max) {
    // Nine digits at most, 999999999, fit in int32_t. Leading zeros pass, so "05" is 5.
    if (!AllDigits(s) || s.size() > 9) return std::nullopt;
    int32_t v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    if (v > max) return std::nullopt;
    return v;
}

// "TCPIP" or "TCPIP3" etc.: the board number after the keyword.
std::optional<int32_t> Board(std::string_view head, std::string_view keyword) {
    // "TCPIP3" gives 3 and a bare "TCPIP" gives 0. "TCPIPX" fails because the rest is not a
    // number.
    if (!StartsWithNoCase(head, keyword)) return std::nullopt;
    const std::string_view rest = head.substr(keyword.size());
    if (rest.empty()) return 0;
    return Number(rest, 65535);
}

// Splits at "::"; a host in brackets (IPv6) may itself contain "::".
std::optional<std::vector<std::string_view>> SplitFields(std::string_view s) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t from = start;
        // Only the second field, the host, may be bracketed. The search for "::" then resumes at
        // ']': "TCPIP::[fe80::1]::INSTR" gives "TCPIP", "[fe80::1]" and "INSTR".
        if (fields.size() == 1 && start < s.size() && s[start] == '[') {
            const size_t close = s.find(']', start);
            if (close == std::string_view::npos) return std::nullopt;
            from = close;
        }
        const size_t sep = s.find("::", from);
        if (sep == std::string_view::npos) {
            fields.push_back(s.substr(start));
            return fields;
        }
        fields.push_back(s.substr(start, sep - start));
        start = sep + 2;
    }
}

bool ValidHost(std::string_view host) {
    if (host.empty()) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':' ||
               c == '%';
    });
}

std::optional<VisaResource> ParseTcpip(const std::vector<std::string_view>& f, int32_t board) {
    VisaResource r;
    r.board = board;
    std::string_view host = f[1];
    // Brackets are removed before validation, so the stored host never carries them.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (!ValidHost(host)) return std::nullopt;
    r.host = std::string(host);
    // The socket form needs exactly four fields and a port from 1 to 65535:
    // "TCPIP::h::5025::SOCKET".
    if (f.size() == 4 && EqualsNoCase(f[3], "SOCKET")) {
        const auto port = Number(f[2], 65535);
        if (!port || *port == 0) return std::nullopt;
        r.kind = VisaResource::Kind::TcpipSocket;
        r.port = static_cast<uint16_t>(*port);
        return r;
    }
    if (EqualsNoCase(f.back(), "SOCKET")) return std::nullopt;  // a socket needs its port
    r.kind = VisaResource::Kind::TcpipInstr;
    size_t n = f.size();
    // The class is stripped only from a third or later field, so a host named "INSTR" stays a
    // host.
    if (n >= 3 && EqualsNoCase(f[n - 1], "INSTR")) --n;
    // With three fields the third is the device, as in "TCPIP::h::hislip0". With two, the default
    // "inst0" stays.
    if (n == 3) {
        const std::string_view device = f[2];
        if (device.empty() || !std::all_of(device.begin(), device.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == ',' || c == '_' || c == '.';
            }))
            return std::nullopt;
        r.device = std::string(device);
    } else if (n != 2) {
        return std::nullopt;
    }
    return r;
}

std::optional<VisaResource> ParseGpib(const std::vector<std::string_view>& f, int32_t board) {
    VisaResource r;
    r.kind = VisaResource::Kind::GpibInstr;
    r.board = board;
    size_t n = f.size();
    // "GPIB::INSTR" leaves n at 1 and fails the range check.
    if (n >= 2 && EqualsNoCase(f[n - 1], "INSTR")) --n;
    if (n < 2 || n > 3) return std::nullopt;
    // "INTFC" counts only as the sole field after the keyword.
    if (f.size() == 2 && EqualsNoCase(f[1], "INTFC")) {
        r.kind = VisaResource::Kind::Other;
        return r;
    }
    // Primary addresses run from 0 to 30 and secondary addresses from 0 to 31.
    const auto primary = Number(f[1], 30);
    if (!primary) return std::nullopt;
    r.primary = *primary;
    if (n == 3) {
        const auto secondary = Number(f[2], 31);
        if (!secondary) return std::nullopt;
        r.secondary = *secondary;
    }
    return r;
}

}  // namespace

std::optional<VisaResource> ParseVisaResource(std::string_view text) {
    // Blanks around the text come from the connection dialog's edit field.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    const auto fields = SplitFields(text);
    if (!fields || fields->size() < 2) return std::nullopt;
    const std::vector<std::string_view>& f = *fields;
    if (std::any_of(f.begin(), f.end(), [](std::string_view s) { return s.empty(); })) return std::nullopt;
    // This check runs before GPIB because "GPIB-VXI" begins with "GPIB". The GPIB board check
    // would see "-VXI", fail, and the string would end as nullopt.
    if (StartsWithNoCase(f[0], "GPIB-VXI")) {
        if (!Board(f[0], "GPIB-VXI")) return std::nullopt;
        return VisaResource{};
    }
    if (auto board = Board(f[0], "TCPIP")) return ParseTcpip(f, *board);
    if (auto board = Board(f[0], "GPIB")) return ParseGpib(f, *board);
    // Each keyword is tried as a prefix, so "USB0" matches "USB" with board 0.
    for (const char* keyword : {"ASRL", "USB", "VXI", "PXI"}) {
        if (auto board = Board(f[0], keyword)) {
            VisaResource r;
            r.board = *board;
            return r;
        }
    }
    return std::nullopt;
}

}  // namespace tarvex
