#pragma once
// The options that set the measurement settings, shared by `analyse` and
// `measure`: a settings file in the store's format, or the built-in
// defaults, then the options given, each checked as the settings pages
// check their fields.
#include <CLI/CLI.hpp>
#include <QString>
#include <string>
#include <vector>

#include "settings/EntryRules.h"

namespace tarvex {
class cMeasSettings;
}

namespace tarvex::cli {

struct MeasOptions {
    std::string edition = "7";
    std::string limits;
    std::string margins;
    double frequency = 150;
    int nType = 0;
    double clickRate = 0;
    bool repetitiveIgniters = false;
    int maxClicksAboveLq = 0;
    std::string settingsFile;
    // Each channel's frequency and limit from its measurement file.
    bool settingsFromFiles = false;

    // Registers the options on `cmd`; `measurementFiles` for the commands
    // that analyse files (--settings-from-files).
    void Add(CLI::App* cmd, bool measurementFiles);
    bool FromFile() const { return !settingsFile.empty(); }

    // Which options were given (they override a settings file).
    CLI::Option* editionOpt = nullptr;
    CLI::Option* frequencyOpt = nullptr;
    CLI::Option* nTypeOpt = nullptr;
    CLI::Option* clickRateOpt = nullptr;
    CLI::Option* maxClicksOpt = nullptr;
};

// A refusal of the settings pages as one line: "what is wrong; the valid range".
std::string OneLine(const QString& message);

// Reads a settings file into `s` through a store of its own on a copy, so
// the file itself is never changed. `commandLine` as the program's own
// ("-c s" forces one channel).
void LoadSettingsFile(cMeasSettings& s, const std::string& file, const QString& commandLine = {});

// The options over `s` (whose channel list is set). Without a settings file
// every option counts, given or not (edition 7, margin 0, ...); with one,
// only those given.
void ApplyMeasOptions(cMeasSettings& s, const MeasOptions& o);

// The edition code (m_FDType) of an --edition text; Fail in the words of
// the settings pages.
int32_t EditionOption(const std::string& edition);

// "L" or "L1,L2,..." with one value per channel, each checked as the
// channel page checks its field.
std::vector<double> ParseList(const std::string& text, int32_t channels, const char* what,
                              SettingEntry entry);

}  // namespace tarvex::cli
