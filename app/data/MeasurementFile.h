#pragma once
// The measurement text file: one per channel, a header with the report facts,
// the disturbance list, then every PK and QP sample, one per line, CR LF.
// Numbers are written with a decimal point whatever the locale
// (data/ValuePrint.h); the reader accepts a decimal comma too
// (data/ValueParse.h). The menu actions that save and load it are in
// data/MeasurementFileActions.h.
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "data/LineIO.h"
#include "data/ReportFacts.h"
#include "data/ValueParse.h"
#include "data/ValuePrint.h"

namespace tarvex {

class cMeasSettings;
class cTestResults;

inline constexpr std::string_view kSeparatorLine = "----------------------------";  // 28 hyphens
inline constexpr std::string_view kPkValues = "PK-VALUES";
inline constexpr std::string_view kQpValues = "QP-VALUES";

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

// ---- reading ----

// Everything the header of a file says, as read by the loader.
struct FileHeader {
    cReportFacts facts;
    std::optional<double> measTime_us;  // nullopt: not a usable period (see damage)
    int32_t duration_s = 0;
    // A fact every later step depends on that cannot be read (MEASTIME,
    // DURATION): "line N: what is wrong", and the file is damaged; empty
    // when the header is sound.
    QString damage;
    std::vector<std::pair<uint8_t, int32_t>> disturbances;  // type and start; at most the list's capacity
    int32_t disturbancesNotStored = 0;
    int32_t expectedCount = 1;
};

// The file-type check, from the first line. Leaves the reader after the
// count line and the separator that follow "PK-VALUES" (either may be
// missing). All checks are made; true only when every one holds. `reason`,
// when given, gets why the first failing check failed ("line 1: expected
// "REPORT FACTS"").
bool CheckFileType(LineReader& reader, int32_t& expectedCount, QString* reason = nullptr);

// The value sections of a file that passed the type check, checked before
// anything of it is loaded (the reader must stand at the file's start). A
// damaged file is refused: a PK or QP section missing or cut short (the two
// hold different numbers of values), a count line after "PK-VALUES" that
// disagrees with the PK values present, a value or count line that holds
// anything but one number (ReadValueLine; blank lines at the very end
// excepted), more values than the analysis can evaluate
// (cResultBuffer::kMaxSamples).
struct SectionCheck {
    int64_t pkSamples = 0;
    int64_t qpSamples = 0;
    QString damage;  // empty for a sound file; else "line N: what is wrong"
    bool readFailed = false;
};
// (data/SampleSections.cpp, which loads the sections by the same rules.)
SectionCheck CheckSampleSections(LineReader& reader);
// A line as a refusal quotes it: its first 40 characters in quotes.
QString QuotedLine(std::string_view line);
// Reads the report facts and the disturbance entries (the reader must stand
// at the start of a file that passed the type check); stops after "PK-VALUES".
void ReadHeader(LineReader& reader, FileHeader& header);
// The header of the file at `path` alone, to tell files apart before any is
// loaded; nullopt when it is no regular file that opens or it fails the type
// check (its load then says why).
std::optional<FileHeader> ReadFileHeader(const QString& path);
// A header value in the unit the program writes: "150 [kHz]" is 150 for
// `unit` "kHz", a bare number is taken as it is; nullopt for another unit
// or no finite number.
std::optional<double> HeaderValue(const QString& text, const char* unit);
// Moves the reader from the start of a file that passed the type check to
// just after "PK-VALUES", as ReadHeader does, reading nothing.
void SkipHeader(LineReader& reader);
// Skips the count line and the separator after "PK-VALUES", each only when it
// is there, so that the first sample of a file without a count is kept.
// Returns the first value line (or nullopt at the end of the file).
std::optional<std::string_view> SkipCountAndSeparator(LineReader& reader);

// ---- writing ----

// What the saver writes into the header of a channel's file.
struct HeaderFacts {
    const cMeasSettings& settings;  // report header texts and the sample period
    const cTestResults& results;
    QString measStartText;
    double limit_dBuV = 0;
    double frequency_kHz = 0;
    int32_t elapsedSeconds = 0;
    // The header texts of a loaded file (company, device, operator, operating
    // condition, comment, start time) instead of the settings' and the run's:
    // re-saving never replaces a customer's identification. Nullptr for a
    // measurement of this program.
    const cReportFacts* loaded = nullptr;
    std::span<const uint8_t> types;  // the stored disturbance list, so a reloaded measurement keeps it
    std::span<const int32_t> positions;
};
// The report facts and the disturbance list, up to "PK-VALUES".
void WriteHeader(TextWriter& out, const HeaderFacts& facts);
// "PK-VALUES", the count of PK samples and the separator.
void WritePkHeading(TextWriter& out, int64_t count);
// "QP-VALUES" and the separator.
void WriteQpHeading(TextWriter& out);

// One value line: the print-a-number form and CR LF.
inline void WriteValueLine(TextWriter& out, float value) {
    static_assert(kPrintNumberRoom + 2 <= TextWriter::kRoom);
    char* p = PrintNumber(out.Room(), value);
    p[0] = '\r';
    p[1] = '\n';
    out.Commit(p + 2);
}

}  // namespace tarvex
