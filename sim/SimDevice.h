#pragma once
// The simulated receiver: identification, the IEEE 488.2 status model and
// the SCPI status registers, a command log, and a hook through which a
// scenario adds commands and data (the measuring receiver of
// MeasuringReceiver.h).
//
// The log holds every message received, one per line; link events as
// "@what", and "! what" for every command the device did not understand or
// that left it in a state it cannot measure in.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ScpiDispatcher.h"

namespace tarvex::sim {

// Condition, event and enable registers of one SCPI status node.
struct StatusRegister {
    uint32_t condition = 0;
    uint32_t event = 0;
    uint32_t enable = 0;
    void SetCondition(uint32_t bits) {
        event |= bits & ~condition;  // rising edges latch
        condition = bits;
    }
    bool Summary() const { return (event & enable) != 0; }
};

class SimDevice;

// What a scenario plugs in: its commands, and the passing of time (called
// before every command and status read, so the data follow the clock).
class Scenario {
public:
    virtual ~Scenario() = default;
    virtual void Register(SimDevice& device, ScpiDispatcher& table) = 0;
    virtual void Advance(SimDevice&, std::chrono::steady_clock::time_point) {}
    // "*RST": back to the state after power-on.
    virtual void Reset(SimDevice&) {}
};

class SimDevice {
public:
    SimDevice(std::string idn, std::string options, const std::string& logPath);
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    void AddScenario(std::unique_ptr<Scenario> scenario);

    // Runs one program message (without its terminator) and returns the
    // response message with its newline, or "" when it holds no query.
    std::string Execute(const std::string& message);
    // The status byte; `messageAvailable` is the link's own output state.
    uint8_t StatusByte(bool messageAvailable);
    // Control events of the link (go-to-local and the like), logged as "@what".
    void LogEvent(const std::string& what);

    // A dropped connection on request: each link closes its connection before
    // the next message once the generation has moved on from the one it began in.
    uint32_t ConnectionGeneration() const { return m_generation.load(); }
    void DropConnections() { ++m_generation; }

    // For handlers and scenarios (called with the device lock held).
    void Problem(const std::string& what) { Log("! " + what); }
    // A command the receiver does not take: logged, and its error queued as
    // a receiver queues it (the standard event status says which kind).
    void Refuse(int code, const std::string& reason, const std::string& unit);
    // Fault for tests: every command whose header starts with one of these
    // (upper case, without a leading colon) is refused with an execution error.
    void RefuseHeaders(std::vector<std::string> prefixes) { m_refused = std::move(prefixes); }
    StatusRegister operation;
    StatusRegister questionable;
    StatusRegister questionablePower;
    uint8_t eventStatus = 0;  // standard event status register
    uint8_t eventEnable = 0;
    uint8_t serviceEnable = 0;
    std::vector<std::string> errors;  // the error queue, oldest first

private:
    void RegisterCommon();
    void Log(const std::string& line);
    uint8_t StatusByteLocked(bool messageAvailable) const;
    bool IsRefused(const std::string& header) const;

    std::mutex m_mutex;
    std::string m_idn;
    std::string m_options;
    std::FILE* m_log = nullptr;
    ScpiDispatcher m_table;
    std::vector<std::unique_ptr<Scenario>> m_scenarios;
    std::vector<std::string> m_refused;
    std::atomic<uint32_t> m_generation{0};
};

}  // namespace tarvex::sim
