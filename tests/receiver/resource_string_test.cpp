// Resource strings as VISA reads them.
#include <gtest/gtest.h>

#include "receiver/visa/ResourceString.h"

namespace tarvex {
namespace {

using Kind = VisaResource::Kind;

// One accepted string and the fields the parse must yield; in the rows, port 0 and primary or
// secondary -1 stand where the string gives none of them.
struct Valid {
    const char* text;
    Kind kind;
    int board;
    const char* host;
    const char* device;
    int port;
    int primary;
    int secondary;
};

// The rows cover these accepted forms: a missing board number read as 0, keywords in any case, a
// missing device taking inst0, the ::INSTR suffix left out, a bracketed IPv6 host kept without its
// brackets, blanks around the string trimmed, socket ports up to 65535, GPIB with and without a
// secondary address, and other interfaces reported as Kind::Other.
TEST(ResourceString, ValidStrings) {
    const Valid cases[] = {
        {"TCPIP::127.0.0.1::INSTR", Kind::TcpipInstr, 0, "127.0.0.1", "inst0", 0, -1, -1},
        {"TCPIP0::192.168.1.20::inst0::INSTR", Kind::TcpipInstr, 0, "192.168.1.20", "inst0", 0, -1, -1},
        {"tcpip3::Receiver-1.lab::inst2::instr", Kind::TcpipInstr, 3, "Receiver-1.lab", "inst2", 0, -1, -1},
        {"TCPIP::10.0.0.5", Kind::TcpipInstr, 0, "10.0.0.5", "inst0", 0, -1, -1},
        {"TCPIP::10.0.0.5::gpib0,20", Kind::TcpipInstr, 0, "10.0.0.5", "gpib0,20", 0, -1, -1},
        {"TCPIP::[fe80::1]::INSTR", Kind::TcpipInstr, 0, "fe80::1", "inst0", 0, -1, -1},
        {"  TCPIP::host::INSTR ", Kind::TcpipInstr, 0, "host", "inst0", 0, -1, -1},
        {"TCPIP::127.0.0.1::5025::SOCKET", Kind::TcpipSocket, 0, "127.0.0.1", "inst0", 5025, -1, -1},
        {"TcpIp1::h::65535::socket", Kind::TcpipSocket, 1, "h", "inst0", 65535, -1, -1},
        {"GPIB0::20::INSTR", Kind::GpibInstr, 0, "", "inst0", 0, 20, -1},
        {"gpib1::7", Kind::GpibInstr, 1, "", "inst0", 0, 7, -1},
        {"GPIB::20::3::INSTR", Kind::GpibInstr, 0, "", "inst0", 0, 20, 3},
        {"ASRL1::INSTR", Kind::Other, 1, "", "inst0", 0, -1, -1},
        {"GPIB0::INTFC", Kind::Other, 0, "", "inst0", 0, -1, -1},
    };
    for (const auto& c : cases) {
        // The trace names the failing string, because one test walks every row.
        SCOPED_TRACE(c.text);
        const auto r = ParseVisaResource(c.text);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->kind, c.kind);
        EXPECT_EQ(r->board, c.board);
        EXPECT_EQ(r->host, c.host);
        // The device is compared only for TCPIP INSTR rows; the other rows hold inst0 there, but
        // the parser's device is not checked for them.
        if (c.kind == Kind::TcpipInstr) {
            EXPECT_EQ(r->device, c.device);
        }
        EXPECT_EQ(r->port, c.port);
        EXPECT_EQ(r->primary, c.primary);
        EXPECT_EQ(r->secondary, c.secondary);
    }
}

// Rejected forms: empty or missing host, an unknown or extra trailing field, a socket without a
// port or with port 0, 65536 or non-digits, a blank or unclosed bracket in the host, GPIB primary
// 31, secondary 32, negative or overflowing numbers, a non-numeric board suffix, an unknown
// interface and a leading character before it.
TEST(ResourceString, InvalidStrings) {
    const char* cases[] = {
        "",
        "TCPIP",
        "TCPIP::",
        "TCPIP::::INSTR",
        "TCPIPX::host::INSTR",
        "TCPIP::host::INSTR::extra",
        "TCPIP::host::SOCKET",
        "TCPIP::host::0::SOCKET",
        "TCPIP::host::65536::SOCKET",
        "TCPIP::host::50x::SOCKET",
        "TCPIP::ho st::INSTR",
        "TCPIP::[fe80::1::INSTR",
        "GPIB0::31::INSTR",
        "GPIB0::20::32::INSTR",
        "GPIB0::-1::INSTR",
        "GPIB0::99999999999999::INSTR",
        "GPIB0x::20::INSTR",
        "COM1",
        "/GPIB0::20::INSTR",
    };
    // The string is streamed into the failure message, so a failing row names itself.
    for (const char* c : cases)
        EXPECT_FALSE(ParseVisaResource(c).has_value()) << c;
}

}  // namespace
}  // namespace tarvex
