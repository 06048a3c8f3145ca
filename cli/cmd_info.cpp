// `tarvex-cli info`: report facts and sample counts of measurement files,
// read without loading them (no temporary files, no settings touched).
#include <cstdio>
#include <nlohmann/json.hpp>

#include "CliCommon.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "data/MeasurementFile.h"

namespace tarvex::cli {

namespace {

struct InfoOptions {
    bool json = false;
    std::vector<std::string> files;
};

nlohmann::ordered_json ToJson(const std::string& file, const MeasurementFileInfo& info) {
    nlohmann::ordered_json facts = nlohmann::ordered_json::object();
    for (const auto& [label, text] : info.facts.Lines)
        facts[label.toStdString()] = text.toStdString();
    return {{"file", file},
            {"pk_samples", info.pkSamples},
            {"qp_samples", info.qpSamples},
            {"meastime_us", info.measTime_us},
            {"duration_s", info.duration_s},
            {"disturbances", info.disturbances},
            {"facts", facts}};
}

void PrintText(const std::string& file, const MeasurementFileInfo& info) {
    // The header's texts as they are in the file could hold anything:
    // terminal escape sequences are shown, never run.
    std::printf("%s\n", Shown(file).c_str());
    std::printf("  PK samples     %lld\n", static_cast<long long>(info.pkSamples));
    std::printf("  QP samples     %lld\n", static_cast<long long>(info.qpSamples));
    std::printf("  Sample period  %s us\n", qPrintable(FormatShortest(info.measTime_us)));
    std::printf("  Duration       %s (%d s)\n", qPrintable(FormatDuration(info.duration_s)), info.duration_s);
    std::printf("  Disturbances   %d\n", info.disturbances);
    for (const auto& [label, text] : info.facts.Lines) {
        std::printf("  %s: %s\n", ShownText(label).c_str(), ShownText(text).c_str());
    }
}

}  // namespace

Subcommand AddInfoCommand(CLI::App& root) {
    auto opts = std::make_shared<InfoOptions>();
    CLI::App* cmd =
        root.add_subcommand("info", "Print the report facts and sample counts of measurement files");
    cmd->add_flag("--json", opts->json, "Print one JSON object {\"files\": [...]}");
    cmd->add_option("files", opts->files, "Measurement files (*.txt)")->required();
    return {cmd, [opts]() {
                int status = kExitOk;
                nlohmann::ordered_json files = nlohmann::ordered_json::array();
                nlohmann::ordered_json errors = nlohmann::ordered_json::array();
                for (const std::string& file : opts->files) {
                    // The same words as every other command for a file that is not there or no file.
                    MeasurementFileInfo info;
                    if (const std::string problem = InputProblem(FilePath(file)); !problem.empty()) {
                        info.error = QString::fromStdString(problem);
                    } else {
                        info = InspectMeasurementFile(FilePath(file));
                    }
                    if (!info.error.isEmpty()) {
                        // A file that cannot be read or fails the checks: the
                        // reason on stderr (and in "errors"); "files" holds only
                        // entries of the documented shape, so such a file gets none.
                        PrintError("info", file + ": " + info.error.toStdString(), false);
                        errors.push_back({{"file", file}, {"error", info.error.toStdString()}});
                        status = kExitUsage;
                        continue;
                    }
                    if (opts->json) {
                        files.push_back(ToJson(file, info));
                    } else {
                        PrintText(file, info);
                    }
                }
                if (opts->json) {
                    nlohmann::ordered_json out{{"files", files}};
                    if (!errors.empty()) out["errors"] = errors;
                    // A file name that is not UTF-8 must not end the program
                    // before the object is printed.
                    std::printf(
                        "%s\n",
                        out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
                }
                return status;
            }};
}

}  // namespace tarvex::cli
