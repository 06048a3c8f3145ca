#pragma once
// The measurement text file: one per channel, a header with the report facts,
// the disturbance list, then every PK and QP sample, one per line, CR LF.
// Numbers are written with a decimal point whatever the locale; the reader
// accepts a decimal comma too.
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/ReportFacts.h"

namespace tarvex {

class cMeasSettings;
class cMeasurementData;
class IMessages;
class IWaitWindow;

inline constexpr std::string_view kSeparatorLine = "----------------------------";  // 28 hyphens

// The print-a-number rule: a blank or "-", the number (samples with at most 7
// significant digits, counts as integers), one trailing blank.
void AppendPrintNumber(std::string& out, float value);
void AppendPrintNumber(std::string& out, int64_t value);

// The leading number of a value line: blanks skipped, the first "," read as a
// point, an optional sign, digits, point, exponent. Nothing numeric gives 0;
// `ok` is false when the number does not fit a float (1e999).
double LeadingValue(std::string_view line, bool& ok);

// What a measurement file holds, read without loading it (tarvex-cli info).
struct MeasurementFileInfo {
    bool typeOk = false;        // passed the file-type check
    QString error;              // why it could not be read, when it could not
    cReportFacts facts;         // report fields and the header lines
    int64_t pkSamples = 0;      // value lines of the PK section
    int64_t qpSamples = 0;      // value lines of the QP section
    double measTime_us = 0;     // MEASTIME as the loader reads it
    int32_t duration_s = 0;     // DURATION as the loader reads it
    int32_t disturbances = 0;   // disturbance entries the loader would store
    int32_t expectedCount = 0;  // count line after "PK-VALUES" (1 when absent)
};
MeasurementFileInfo InspectMeasurementFile(const QString& path);

// The menu items "&Save" and "&Load": every channel of the settings in turn.
// After loading, the window shows the working copy (UpdateForm) and redraws
// the end graphs.
void SaveAllChannels(cMeasurementData& state, IMessages& messages, IWaitWindow& wait);
void LoadAllChannels(cMeasurementData& state, IMessages& messages, IWaitWindow& wait,
                     cMeasSettings& tmpSettings);

}  // namespace tarvex
