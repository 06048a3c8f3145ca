#pragma once
// What `tarvex-cli batch` analyses: the measurements in the given folders
// and files, four-channel sets told apart by what their headers say.
#include <string>
#include <vector>

namespace tarvex::cli {

// One measurement to analyse: one file, or the four of a set in channel order.
struct Measurement {
    std::vector<std::string> files;
    std::string note;     // said of it in the table's warnings
    std::string problem;  // why it cannot even be started (no such file ...)
};

// The measurement files of the inputs: every *.txt of a folder and its
// subfolders (sorted; files that are no measurement files skipped with a
// line on stderr; FIFOs and links to nothing refused, never opened), a file
// as given. Four files of one folder form one four-channel measurement when
// they began at the same time with the same MEASTIME and DURATION and hold
// the four channel frequencies, whatever their names; where a folder holds
// more than one such file per frequency, their names decide (a common stem
// and channels 1 to 4).
std::vector<Measurement> FindMeasurements(const std::vector<std::string>& inputs);

}  // namespace tarvex::cli
