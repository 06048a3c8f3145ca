/*
 * Each row pairs an *IDN? reply and an *OPT? reply with what Connect must conclude from them: the
 * receiver type, the firmware, the MCM and Q47 flags, and the exact measurement time. Type 0 marks
 * an identification that names no supported receiver. ExpectedCommands and ExpectedMessages give,
 * for one row, the writes the fake library must record and the boxes the user must see. Only
 * type-3 rows have the option reply queried, and only type-0 rows expect a message.
 */
#pragma once
// Identification replies and what Connect must decide from them; run against
// the fake library and, end to end, against the simulator.
#include <string>
#include <vector>

namespace tarvex::test {

// `mcm` is the expected MCM setting. The tests also expect MCM_av to equal it, except for type 0,
// where MCM_av stays true.
struct ReceiverCase {
    const char* name;
    const char* idn;
    const char* opt;
    int type;
    double firmware;
    bool mcm;
    bool q47;
    double exactMeasTime;  // what the settings report (500 without the click mode)
};

// The function-local static is built once, on the first call, and every caller shares it by const
// reference.
inline const std::vector<ReceiverCase>& ReceiverCases() {
    // Neighbouring rows show the decisions. Vant109 at firmware 1.09 gives MCM off and 500, while
    // Vant110 at 1.10 gives MCM on and 491.699. Pirx226Q12 and Pirx226Q12Q47 share one IDN, and
    // adding Q47 to the options turns MCM on. Pirx400 lists its option in lower case and still
    // gets MCM. ModelNameCase writes the model in lower case and becomes type 0.
    static const std::vector<ReceiverCase> cases = {
        {"Kora", "Norvik,KORA 3,100001/003,3.90", "", 1, 3.9, false, false, 500},
        {"Melt", "Norvik,MELT30,100002,2.51", "", 2, 2.51, false, false, 500},
        {"VantSp2", "Norvik,VANT-7,101234,1.50 SP2", "", 4, 1.5, true, false, 499.973},
        {"VantSp1", "Norvik,VANT-7,101234,1.50 SP1", "", 4, 1.5, true, false, 491.699},
        {"Vant150", "Norvik,VANT-7,101234,1.50", "", 4, 1.5, true, false, 491.699},
        {"Vant100", "Norvik,VANT-7,101234,1.00", "", 4, 1.0, false, false, 500},
        {"Vant210", "Norvik,VANT-7,101234,2.10", "", 4, 2.1, true, false, 499.973},
        // The firmware boundaries exactly: 1.1, 1.5, 2.17, 2.26, 2.27 and 3.46.
        {"Vant110", "Norvik,VANT-7,101234,1.10", "", 4, 1.1, true, false, 491.699},
        {"Vant109", "Norvik,VANT-7,101234,1.09", "", 4, 1.09, false, false, 500},
        {"Vant151", "Norvik,VANT-7,101234,1.51", "", 4, 1.51, true, false, 499.973},
        {"Pirx217", "Norvik,PIRX 26,100100,2.17", "Q12,Q47", 3, 2.17, true, true, 491.699},
        {"Pirx217Q12", "Norvik,PIRX 26,100100,2.17 SP1", "Q12", 3, 2.17, false, true, 500},
        {"Pirx347", "Norvik,PIRX 40,100300,3.47", "Q12", 3, 3.47, true, false, 499.973},
        {"Pirx226SpQ12", "Norvik,PIRX 26,100100,2.26 SP3", "Q12,B2", 3, 2.26, true, false, 491.699},
        {"Pirx226Q12", "Norvik,PIRX 26,100100,2.26", "Q12,B2", 3, 2.26, false, false, 500},
        {"Pirx226Q12Q47", "Norvik,PIRX 26,100100,2.26", "B2,Q12,Q47", 3, 2.26, true, false, 491.699},
        {"Dobna220NoOptions", "Norvik,DOBNA 7,100200,2.20", "B4", 3, 2.2, false, true, 500},
        {"Pirx220Q12Q47", "Norvik,PIRX 26,100100,2.20", "Q12,Q47", 3, 2.2, true, true, 491.699},
        {"Pirx400", "Norvik,PIRX 40,100300,4.0", "q12", 3, 4.0, true, false, 499.973},
        {"Pirx346", "Norvik,PIRX 40,100300,3.46", "Q12", 3, 3.46, true, false, 491.699},
        {"Pirx227", "Norvik,PIRX 40,100300,2.27", "Q12", 3, 2.27, true, false, 491.699},
        {"Pirx216", "Norvik,PIRX 26,100100,2.16", "Q12,Q47", 3, 2.16, false, false, 500},
        {"KoraAndVant", "Norvik,KORA VANT,100001,1.50 SP2", "", 1, 1.5, false, false, 500},
        {"Unsupported", "Acme,Scope 9,55,1.0", "", 0, 1.0, false, false, 500},
        {"ModelNameCase", "Norvik,vant-7,101234,1.50 SP2", "", 0, 1.5, false, false, 500},
    };
    return cases;
}

// The commands a supported receiver gets after "*IDN?" (and "*OPT?" for type 3).
inline std::vector<std::string> ExpectedCommands(const ReceiverCase& c) {
    // "*IDN?" is always the first write, even for an unsupported receiver.
    std::vector<std::string> out = {"*IDN?"};
    if (c.type == 3) out.push_back("*OPT?");
    if (c.type != 0) {
        // For any type other than 0, the three setup commands follow in this order.
        out.insert(out.end(), {"*RST;*CLS", "SYSTem:DISPlay:UPDate ON", "INSTrument:SELect Receiver"});
    }
    return out;
}

inline std::vector<std::string> ExpectedMessages(const ReceiverCase& c) {
    // Only an unsupported identification expects a box; every supported row expects none.
    if (c.type == 0) return {"Selected Device is not supported!"};
    return {};
}

}  // namespace tarvex::test
