#pragma once
// A scenario file: what the simulated receiver measures. JSON, for example
//
//   {
//     "channels": [
//       { "frequency_khz": 150,
//         "noise": { "level_dbuv": 30, "spread_db": 2 },
//         "events": [
//           { "start_s": 2, "duration_ms": 5, "level_dbuv": 90 },
//           { "start_s": 6, "duration_ms": 20, "level_dbuv": 85, "count": 2, "period_ms": 190 } ] },
//       { "replay": "recording_500kHz.txt" } ],
//     "overload": [ { "start_s": 12, "duration_s": 0.5 } ],
//     "pauses": [ { "start_s": 14, "duration_s": 3 } ],
//     "not_a_number": [ { "start_s": 9, "duration_s": 0.01 } ],
//     "drop_connection_s": 30,
//     "oversized_block_s": 18
//   }
//
// Per channel (one to four; the click mode's frequencies take them in
// order, the time-domain scan the one whose frequency_khz matches its
// centre frequency, else the first): a noise floor (mean PK level and its
// standard deviation) with events on top, or the PK and QP samples of a saved
// measurement file (relative paths from the scenario's folder). An event is a
// PK level held for duration_ms from start_s, repeated count times every
// period_ms. Times count from the start of the measurement. The optional
// lists and times outside "channels" are faults on request: overload
// windows, pauses in delivery, levels that are NaN, a dropped connection,
// one oversized block.
#include <optional>
#include <string>
#include <vector>

namespace tarvex::sim {

struct EventSpec {
    double start_s = 0;
    double duration_ms = 0;
    double level_dBuV = 0;
    int64_t count = 1;
    double period_ms = 0;
};

struct WindowSpec {
    double start_s = 0;
    double duration_s = 0;
};

struct ChannelSpec {
    std::optional<double> frequency_kHz;
    double noiseLevel_dBuV = 0;
    double noiseSpread_dB = 0;
    std::vector<EventSpec> events;
    std::string replayPath;  // absolute; empty unless the channel replays a file
};

struct ScenarioSpec {
    std::vector<ChannelSpec> channels;  // one to four
    std::vector<WindowSpec> overloads;
    std::vector<WindowSpec> pauses;
    std::vector<WindowSpec> notANumber;  // every level in these windows is NaN
    std::optional<double> dropConnection_s;
    std::optional<double> oversizedBlock_s;
};

// Reads and checks a scenario file. On a fault: nullopt, and `error` holds
// "path:line: what is wrong".
std::optional<ScenarioSpec> LoadScenario(const std::string& path, std::string* error);
// The same from text (for the tests); `name` stands for the path in messages
// and relative replay paths are taken from the current folder.
std::optional<ScenarioSpec> ParseScenario(const std::string& text, const std::string& name,
                                          std::string* error);

// The scenario file that `nameOrPath` stands for: an existing file as given,
// else the bundled scenario of that name, with or without ".json", in
// `bundledFolder`. Empty when neither exists; `error` then says so and names
// the bundled scenarios.
std::string FindScenario(const std::string& nameOrPath, const std::string& bundledFolder, std::string* error);

// Without a scenario file: four quiet channels.
ScenarioSpec QuietScenario();

}  // namespace tarvex::sim
