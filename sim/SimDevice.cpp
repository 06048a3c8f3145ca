/*
 * Implements the simulated receiver's command handling and status model. The constructor opens an
 * append-mode log and registers the IEEE 488.2 common commands, the error queue query and three
 * SCPI status registers in the dispatcher, and scenarios add their own rows through AddScenario.
 * Execute holds the device mutex, lets every scenario advance to the current time, then runs each
 * unit of the message through the dispatcher, the refused-header check and its handler. Query
 * answers are joined with ';'. Refuse fills the bounded error queue and the event status bits,
 * which StatusByteLocked summarises together with the status registers.
 */
#include "SimDevice.h"

#include <cctype>
#include <cstdlib>

namespace tarvex::sim {
namespace {

// strtoll stops at the first non-digit, so text that is not a number gives 0. Negative values are
// clamped to 0, and larger values keep only their low 32 bits.
uint32_t ToUnsigned(const std::string& text) {
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return v < 0 ? 0u : static_cast<uint32_t>(v & 0xFFFFFFFF);
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // Text that is empty or holds only blanks gives an empty string.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::string> Number(uint32_t v) {
    return std::to_string(v);
}

// Adds the event (read and clear), condition and enable rows of one register.
void AddRegister(ScpiDispatcher& t, const std::string& path, StatusRegister& r) {
    // The handlers capture the register by reference, so it must outlive the table. Reading the
    // event register clears it, and "[:EVENt]" lets the short "STAT:OPER?" reach the same handler.
    t.Add(path + "[:EVENt]?", [&r](const ScpiCall&) {
        const uint32_t v = r.event;
        r.event = 0;
        return Number(v);
    });
    t.Add(path + ":CONDition?", [&r](const ScpiCall&) { return Number(r.condition); });
    t.Add(path + ":ENABle", [&r](const ScpiCall& c) {
        r.enable = ToUnsigned(c.arguments);
        return std::nullopt;
    });
    t.Add(path + ":ENABle?", [&r](const ScpiCall&) { return Number(r.enable); });
}

}  // namespace

SimDevice::SimDevice(std::string idn, std::string options, const std::string& logPath)
    : m_idn(std::move(idn)), m_options(std::move(options)) {
    // Without a path, or when fopen fails, m_log stays null and Log writes nothing.
    if (!logPath.empty()) m_log = std::fopen(logPath.c_str(), "ab");
    RegisterCommon();
}

SimDevice::~SimDevice() {
    if (m_log) std::fclose(m_log);
}

void SimDevice::RegisterCommon() {
    ScpiDispatcher& t = m_table;
    t.Add("*IDN?", [this](const ScpiCall&) { return std::optional<std::string>(m_idn); });
    t.Add("*OPT?", [this](const ScpiCall&) { return std::optional<std::string>(m_options); });
    t.Add("*RST", [this](const ScpiCall&) {
        // *RST resets only the scenarios. The status registers and error queue are cleared by *CLS
        // instead.
        for (auto& s : m_scenarios)
            s->Reset(*this);
        return std::nullopt;
    });
    t.Add("*CLS", [this](const ScpiCall&) {
        eventStatus = 0;
        operation.event = questionable.event = questionablePower.event = 0;
        errors.clear();
        return std::nullopt;
    });
    t.Add("*OPC", [this](const ScpiCall&) {
        // Bit 0 (operation complete) is set at once, because every command here has finished by
        // the time its handler returns.
        eventStatus |= 1;
        return std::nullopt;
    });
    t.Add("*OPC?", [](const ScpiCall&) { return std::optional<std::string>("1"); });
    t.Add("*STB?", [this](const ScpiCall&) { return Number(StatusByteLocked(false)); });
    t.Add("*SRE", [this](const ScpiCall& c) {
        // Bit 6 is masked out because the status byte derives that bit itself from the other bits.
        serviceEnable = static_cast<uint8_t>(ToUnsigned(c.arguments) & 0xBF);
        return std::nullopt;
    });
    t.Add("*SRE?", [this](const ScpiCall&) { return Number(serviceEnable); });
    t.Add("*ESE", [this](const ScpiCall& c) {
        eventEnable = static_cast<uint8_t>(ToUnsigned(c.arguments));
        return std::nullopt;
    });
    t.Add("*ESE?", [this](const ScpiCall&) { return Number(eventEnable); });
    t.Add("*ESR?", [this](const ScpiCall&) {
        const uint8_t v = eventStatus;
        eventStatus = 0;
        return Number(v);
    });
    t.Add("*TST?", [](const ScpiCall&) { return std::optional<std::string>("0"); });
    t.Add("*WAI", [](const ScpiCall&) { return std::nullopt; });
    // Entries come out oldest first, and an empty queue answers with the standard "no error"
    // entry.
    t.Add("SYSTem:ERRor[:NEXT]?", [this](const ScpiCall&) {
        if (errors.empty()) return std::optional<std::string>("0,\"No error\"");
        std::string e = errors.front();
        errors.erase(errors.begin());
        return std::optional<std::string>(e);
    });
    AddRegister(t, "STATus:OPERation", operation);
    AddRegister(t, "STATus:QUEStionable", questionable);
    AddRegister(t, "STATus:QUEStionable:POWer", questionablePower);
}

void SimDevice::AddScenario(std::unique_ptr<Scenario> scenario) {
    std::lock_guard lock(m_mutex);
    // Registering under the lock keeps rows from being added while Execute searches the table.
    scenario->Register(*this, m_table);
    m_scenarios.push_back(std::move(scenario));
}

// Bit 3 is the questionable summary, bit 4 the message-available flag, bit 5 the enabled event
// status and bit 7 the operation summary. Bit 6 is set when any of these meets serviceEnable. For
// example eventStatus 0x20 with eventEnable 0x20 and serviceEnable 0x20 gives 0x20 and then 0x60.
uint8_t SimDevice::StatusByteLocked(bool messageAvailable) const {
    uint8_t stb = 0;
    if (questionable.Summary()) stb |= 0x08;
    if (messageAvailable) stb |= 0x10;
    if (eventStatus & eventEnable) stb |= 0x20;
    if (operation.Summary()) stb |= 0x80;
    if (stb & serviceEnable) stb |= 0x40;
    return stb;
}

uint8_t SimDevice::StatusByte(bool messageAvailable) {
    std::lock_guard lock(m_mutex);
    // A status read also advances the scenarios, so polling the status byte sees data that follow
    // the clock.
    for (auto& s : m_scenarios)
        s->Advance(*this, std::chrono::steady_clock::now());
    return StatusByteLocked(messageAvailable);
}

std::string SimDevice::Execute(const std::string& message) {
    std::lock_guard lock(m_mutex);
    Log(message);
    for (auto& s : m_scenarios)
        s->Advance(*this, std::chrono::steady_clock::now());
    std::string response;
    bool any = false;
    // Each unit stands alone: the program sends absolute headers only.
    for (const std::string& unit : ScpiDispatcher::SplitUnits(message)) {
        ScpiCall call;
        // Find fills call even when it finds no handler, so the header is there for the error
        // entry.
        const ScpiHandler* handler = m_table.Find(unit, &call);
        if (!handler) {
            // Logged and queued as a receiver would; an unknown query gets no answer.
            Problem("unknown command: " + Trimmed(unit));
            Refuse(-113, "Undefined header", call.header);
            continue;
        }
        // Checked only after the header matched, so an unknown header gets -113 and never -200.
        if (IsRefused(call.header)) {
            Problem("refused: " + Trimmed(unit));
            Refuse(-200, "Execution error", Trimmed(unit));
            continue;
        }
        // Command handlers return nullopt and add nothing. Each query answer is separated by ';',
        // and the whole response ends in one newline.
        if (auto element = (*handler)(call)) {
            if (any) response += ';';
            response += *element;
            any = true;
        }
    }
    if (any) response += '\n';
    return response;
}

void SimDevice::Refuse(int code, const std::string& reason, const std::string& unit) {
    // The queue of a receiver is bounded; the last entry then reads "Queue overflow".
    constexpr size_t kQueueLength = 32;
    // At most 31 ordinary entries are queued, followed by one overflow entry. For example with 31
    // entries, 32 >= 32, so the overflow text is pushed. With 32 entries nothing more is added,
    // though the event status bit below is still set.
    if (errors.size() + 1 >= kQueueLength) {
        if (errors.size() < kQueueLength) errors.push_back("-350,\"Queue overflow\"");
    } else {
        errors.push_back(std::to_string(code) + ",\"" + reason + ";" + unit + "\"");
    }
    // Command errors (-1xx) set bit 5 of the event status, execution errors (-2xx) bit 4.
    eventStatus |= code <= -100 && code > -200 ? 0x20 : 0x10;
}

bool SimDevice::IsRefused(const std::string& header) const {
    std::string h = header;
    if (!h.empty() && h.front() == ':') h.erase(0, 1);
    for (char& c : h)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& p : m_refused) {
        // rfind(p, 0) == 0 is a prefix test. Empty prefixes are skipped because they would match
        // every header. The header is upper-cased and stripped of its colon, but the prefixes are
        // not, so they must already be upper case.
        if (!p.empty() && h.rfind(p, 0) == 0) return true;
    }
    return false;
}

void SimDevice::LogEvent(const std::string& what) {
    std::lock_guard lock(m_mutex);
    Log("@" + what);
}

void SimDevice::Log(const std::string& line) {
    if (!m_log) return;
    // Flushing after each line keeps the log readable while the simulator runs.
    std::fwrite(line.data(), 1, line.size(), m_log);
    std::fputc('\n', m_log);
    std::fflush(m_log);
}

}  // namespace tarvex::sim
