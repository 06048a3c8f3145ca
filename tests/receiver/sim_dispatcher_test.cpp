// The simulator's command table: long and short forms, optional nodes,
// numeric suffixes, and splitting a message into units.
#include <gtest/gtest.h>

#include "ScpiDispatcher.h"

namespace tarvex::sim {
namespace {

// Each pattern gets a handler that only writes its row name into hit, so running the handler that
// Find returns shows which pattern matched the unit.
TEST(ScpiDispatcher, HeadersMatchTheirPatterns) {
    ScpiDispatcher table;
    std::string hit;
    auto row = [&](const char* name) {
        return [&hit, name](const ScpiCall&) -> std::optional<std::string> {
            hit = name;
            return std::nullopt;
        };
    };
    // The bracketed node is optional, so both STAT:OPER? and STAT:OPER:EVEN? reach this row, while
    // the CONDition header below stays a separate row.
    table.Add("STATus:OPERation[:EVENt]?", row("oper-event"));
    table.Add("STATus:OPERation:CONDition?", row("oper-cond"));
    // The # marks where a numeric suffix may follow; the cases expect suffix 2 for INITiate2 and 1
    // when no digit is given.
    table.Add("INITiate#:CONTinuous", row("init-cont"));
    table.Add("SYSTem:DISPlay:UPDate", row("display"));
    table.Add("*IDN?", row("idn"));
    const struct {
        const char* unit;
        const char* row;  // "" for no match
        int suffix;
        const char* arguments;
    } cases[] = {
        {"STAT:OPER?", "oper-event", 1, ""},
        {":status:operation:event?", "oper-event", 1, ""},
        {"STAT:OPER:COND?", "oper-cond", 1, ""},
        {"STAT:OPER", "", 1, ""},  // the query form only
        {"INITiate2:CONTinuous ON", "init-cont", 2, "ON"},
        {"INIT:CONT OFF", "init-cont", 1, "OFF"},
        {"SYSTem:DISPlay:UPDate ON", "display", 1, "ON"},
        {"SYST:DISP:UPD   ON ", "display", 1, "ON"},
        {"SYSTE:DISP:UPD ON", "", 1, ""},  // neither short nor long form
        {"*idn?", "idn", 1, ""},
        {"*IDN", "", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        hit.clear();
        ScpiCall call;
        const ScpiHandler* h = table.Find(c.unit, &call);
        // An empty row name means Find must return null, and no handler is run.
        if (*c.row == '\0') {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        ASSERT_NE(h, nullptr);
        (*h)(call);
        EXPECT_EQ(hit, c.row);
        EXPECT_EQ(call.suffix, c.suffix);
        EXPECT_EQ(call.arguments, c.arguments);
    }
}

// Semicolons end units only outside quotes and definite-length blocks: in #15a;b;c the 1 gives one
// length digit and the 5 takes five raw bytes, so a;b;c stays whole.
TEST(ScpiDispatcher, UnitsSplitOutsideQuotesAndBlocks) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ScpiDispatcher::SplitUnits("*RST;*CLS"), (V{"*RST", "*CLS"}));
    EXPECT_EQ(ScpiDispatcher::SplitUnits("SYSTEM:KLOCK OFF; *CLS"), (V{"SYSTEM:KLOCK OFF", " *CLS"}));
    EXPECT_EQ(ScpiDispatcher::SplitUnits("MMEM:LOAD:AUTO 1, 'A;B';X"), (V{"MMEM:LOAD:AUTO 1, 'A;B'", "X"}));
    EXPECT_EQ(ScpiDispatcher::SplitUnits("DATA #15a;b;c;D"), (V{"DATA #15a;b;c", "D"}));
    EXPECT_EQ(ScpiDispatcher::SplitUnits("DATA #19ab"), (V{"DATA #19ab"}));  // short block: no overrun
    // Empty and blank units are dropped, while a leading space in a unit is kept.
    EXPECT_EQ(ScpiDispatcher::SplitUnits(";; ;"), V{});
}

}  // namespace
}  // namespace tarvex::sim
