#pragma once
// What `analyse` and the commands built on it (`report`) share: loading the
// measurement files with the settings of the options and the final analysis
// on them.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "MeasOptions.h"

namespace tarvex {
class cProgramState;
}

namespace tarvex::cli {

// One measurement file or four, each readable; else Fail.
void CheckFiles(const std::vector<std::string>& files);

// Per file, what the caller should warn of.
using FileNotes = std::vector<std::vector<std::string>>;

// Loads the files into channels 1.. of `state`, whose settings and result
// buffers are prepared, as the window's "Load" does; four files must be one
// measurement (one sample period, one duration). The loader's warnings go
// into `notes` (per file) when given, else to stderr in the style of
// `command`; a file that cannot be loaded fails.
void LoadMeasurementFiles(const std::vector<std::string>& files, cProgramState& state, const char* command,
                          FileNotes* notes = nullptr);

// Checks the files, loads them into `state` (whose TempFolder the caller has
// set) and runs the final analysis, as `analyse` does: one file in
// one-channel mode, four in four-channel mode. Returns, per file, what the
// caller should warn of (on stderr and in the JSON's warnings alike): what
// the loader said, and a FREQUENCY or LIMIT in the file other than the one
// used.
FileNotes LoadAndAnalyse(const MeasOptions& meas, const std::vector<std::string>& files, cProgramState& state,
                         const char* command);

// `analyse ARGS` (its options, then the files) run in this process, with a
// program state and temporary folder of its own: the JSON object that
// `analyse --json` prints, {"channels": [...]}. Fail where `analyse` fails,
// Stopped where it stops.
nlohmann::ordered_json AnalyseJson(const std::vector<std::string>& args);

}  // namespace tarvex::cli
