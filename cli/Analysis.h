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

// Loads the files into channels 1.. of `state`, whose settings and result
// buffers are prepared, as the window's "Load" does; four files must be one
// measurement (one sample period, one duration). The loader's warnings go to
// stderr in the style of `command`; a file that cannot be loaded fails.
void LoadMeasurementFiles(const std::vector<std::string>& files, cProgramState& state, const char* command);

// Checks the files, loads them into `state` (whose TempFolder the caller has
// set) and runs the final analysis, as `analyse` does: one file in
// one-channel mode, four in four-channel mode. The loader's warnings go to
// stderr in the style of `command`. Returns, per file, what the caller
// should warn of: a FREQUENCY or LIMIT in the file other than the one used.
using FileNotes = std::vector<std::vector<std::string>>;
FileNotes LoadAndAnalyse(const MeasOptions& meas, const std::vector<std::string>& files, cProgramState& state,
                         const char* command);

// `analyse ARGS` (its options, then the files) run in this process, with a
// program state and temporary folder of its own: the JSON object that
// `analyse --json` prints, {"channels": [...]}. Fail where `analyse` fails,
// Stopped where it stops.
nlohmann::ordered_json AnalyseJson(const std::vector<std::string>& args);

}  // namespace tarvex::cli
