#pragma once
// The results of a final analysis as `analyse` and `measure` print them: a
// table for people (warnings on stderr), or one JSON object
// {"channels": [...]} with each channel's warnings inside.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <QStringList>

namespace tarvex {
class cProgramState;
class cResultBuffer;
class cTestResults;
}  // namespace tarvex

namespace tarvex::cli {

// One channel printed: its number, where its samples are (a file) and what
// the command has to add to the analysis's warnings.
struct PrintedChannel {
    int32_t channel = 0;
    std::string source;
    std::vector<std::string> warnings = {};
};

// The codes of the qualifiers beside a final verdict (an empty array for none).
nlohmann::ordered_json QualifierCodes(const cTestResults& t);

nlohmann::ordered_json ChannelJson(const cResultBuffer& b, int32_t channel, const QStringList& warnings);

// 2 when a channel has no verdict (no data, undecided), 1 when one FAILED, else 0.
int VerdictExitStatus(const cProgramState& state, const std::vector<PrintedChannel>& channels);

// The channels' results as the JSON object {"channels": [...]} that
// PrintResults prints with json.
nlohmann::ordered_json ResultsJson(cProgramState& state, const std::vector<PrintedChannel>& channels,
                                   const std::vector<std::string>& saved = {});

// Prints the channels' results for `command` ("analyse", "measure").
// `saved`, when not empty, holds per channel the file written (or nothing):
// in the JSON as "saved", after the table as a line each.
void PrintResults(cProgramState& state, const std::vector<PrintedChannel>& channels, bool json,
                  const std::string& command, const std::vector<std::string>& saved = {});

}  // namespace tarvex::cli
