// tarvex-sim: a simulated EMI test receiver on loopback, serving a raw SCPI
// socket and the VXI-11 core channel. It follows the program's measurement
// set-ups and measures a scenario. Prints one line per endpoint once it
// listens, then serves until it is terminated.
#include <CLI/CLI.hpp>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "MeasuringReceiver.h"
#include "ScenarioFile.h"
#include "SignalSource.h"
#include "SimDevice.h"
#include "SimServers.h"
#include "base/BuildInfo.h"
#include "base/InstallLayout.h"

namespace {

// Written only by OnSignal and polled by the wait loop at the end of main; it is atomic because
// the handler runs outside the normal flow of the main thread.
std::atomic<bool> g_stop{false};
// Installed for SIGINT and SIGTERM. It only raises the flag, so the portmapper entry is removed by
// main after the loop, not inside the handler.
void OnSignal(int) {
    g_stop = true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarvex::sim;
    // 0 lets the listener choose a free port; the port actually bound is read back through Port()
    // and printed.
    int socketPort = 0;
    int vxi11Port = 0;
    std::string idn = "Norvik,PIRX 40,101010/040,4.10";
    std::string opt = "B4,Q12,Q47";
    std::string logPath;
    bool noPortmap = false;
    // All faults start off. dropAfterBytes stays -1 unless the option is given, because the range
    // check below admits only 0 to 2^30.
    LinkFaults faults;
    std::string scenarioPath;
    double speed = 1;
    uint64_t seed = 1;

    CLI::App app{"Simulated EMI test receiver on loopback (raw SCPI socket and VXI-11)"};
    app.add_option("--socket-port", socketPort, "Port of the raw SCPI socket (0: a free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--vxi11-port", vxi11Port, "Port of the VXI-11 core channel (0: a free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--idn", idn, "Answer to *IDN?");
    app.add_option("--opt", opt, "Answer to *OPT?");
    app.add_option("--log", logPath, "Append every message received to this file, one per line");
    app.add_flag("--no-portmap", noPortmap, "Do not register the VXI-11 channel with the portmapper");
    app.add_flag("--no-reply", faults.noReply, "Fault: never answer a query");
    app.add_option("--reply-delay-ms", faults.replyDelayMs, "Fault: answer every query this late")
        ->check(CLI::Range(0, 3600000));
    app.add_option("--drop-after-bytes", faults.dropAfterBytes,
                   "Fault: send this many bytes of an answer, then drop the connection")
        ->check(CLI::Range(0L, 1L << 30));
    // The prefixes are upper-cased and stripped of a leading colon further down, before they reach
    // the device.
    std::vector<std::string> refused;
    app.add_option("--refuse", refused,
                   "Fault: refuse every command whose header starts with this (for example INITiate2); "
                   "the refusal is queued for SYSTem:ERRor?")
        ->take_all();
    app.add_option("--scenario", scenarioPath,
                   "What the receiver measures: a JSON file, or the name of a bundled scenario "
                   "(thermostat_four_channels, ...); default: four quiet channels");
    app.add_option("--speed", speed, "Produce data this many times faster than real time")
        ->check(CLI::Range(0.001, 1000.0));
    app.add_option("--seed", seed, "Seed of the noise: the same seed gives the same samples (default 1)");
    app.set_version_flag("--version", "tarvex-sim " + tarvex::VersionText().toStdString());
    // Usage errors as tarvex-cli gives them: one line naming the program, exit 2
    // (not CLI11's own codes and two-line text).
    try {
        // Help and version exit through CLI11. Any other parse error becomes the single-line
        // message and exit code 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // CLI11 messages can span lines. Carriage returns and newlines become spaces so the report
        // stays one stderr line.
        std::string what = e.what();
        for (char& c : what) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        std::fprintf(stderr, "tarvex-sim: %s; tarvex-sim --help lists the options\n", what.c_str());
        return 2;
    }

    // Without --scenario the quiet default is measured, and no file is looked up.
    ScenarioSpec scenario = QuietScenario();
    if (!scenarioPath.empty()) {
        std::string error;
        const QString bundled = tarvex::DataFolder();
        // The argument is resolved as a path or a bundled name. An empty result means it was not
        // found, and error says why. With no data folder, the bundled folder passed is empty.
        scenarioPath = FindScenario(
            scenarioPath,
            bundled.isEmpty() ? std::string() : (bundled + QStringLiteral("/scenarios")).toStdString(),
            &error);
        if (scenarioPath.empty()) {
            std::fprintf(stderr, "tarvex-sim: %s\n", error.c_str());
            return 2;
        }
        auto loaded = LoadScenario(scenarioPath, &error);
        if (!loaded) {
            std::fprintf(stderr, "tarvex-sim: %s\n", error.c_str());
            return 2;
        }
        scenario = std::move(*loaded);
    }
    // Holds one entry per scenario channel, in the same order. Channels without a replayPath get a
    // null entry, so the indices still match scenario.channels.
    std::vector<std::shared_ptr<const Recording>> recordings;
    for (const ChannelSpec& channel : scenario.channels) {
        std::shared_ptr<const Recording> recording;
        if (!channel.replayPath.empty()) {
            std::string error;
            recording = LoadRecording(channel.replayPath, &error);
            if (!recording) {
                std::fprintf(stderr, "tarvex-sim: %s: %s\n", scenarioPath.c_str(), error.c_str());
                return 2;
            }
        }
        recordings.push_back(std::move(recording));
    }

#ifdef SIGPIPE
    // A peer that closes mid-answer, as --drop-after-bytes provokes, would otherwise end the
    // process on the next write. Ignored, the write just fails.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    SimDevice device(idn, opt, logPath);
    // For example ":init2" becomes "INIT2".
    for (std::string& r : refused) {
        for (char& c : r)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!r.empty() && r.front() == ':') r.erase(0, 1);
    }
    device.RefuseHeaders(std::move(refused));
    device.AddScenario(
        std::make_unique<MeasuringReceiver>(std::move(scenario), std::move(recordings), speed, seed));
    SocketServer socketServer(device, faults);
    Vxi11Server vxi11Server(device, faults);
    // Both ports are bound before either server starts accepting. A failure exits with 2 before
    // anything is printed on stdout.
    if (!socketServer.Listen(static_cast<uint16_t>(socketPort))) {
        std::fprintf(stderr, "tarvex-sim: cannot listen on socket port %d\n", socketPort);
        return 2;
    }
    if (!vxi11Server.Listen(static_cast<uint16_t>(vxi11Port))) {
        std::fprintf(stderr, "tarvex-sim: cannot listen on VXI-11 port %d\n", vxi11Port);
        return 2;
    }
    socketServer.Start();
    vxi11Server.Start();
    // The bound port, which differs from vxi11Port when 0 was asked for.
    const uint16_t instrPort = vxi11Server.Port();
    // With --no-portmap nothing is registered, so registered stays false and nothing is
    // unregistered at exit.
    const bool registered = !noPortmap && RegisterWithPortmapper(instrPort);
    // These two lines are the only stdout output. They are flushed at once so a parent process
    // reading the pipe learns the ports without waiting.
    std::printf("SOCKET TCPIP::127.0.0.1::%u::SOCKET\n", static_cast<unsigned>(socketServer.Port()));
    std::printf("INSTR %u\n", static_cast<unsigned>(instrPort));
    std::fflush(stdout);
    if (!noPortmap && !registered) {
        std::fprintf(stderr,
                     "tarvex-sim: no portmapper; VXI-11 clients need the port (TARVEX_VXI11_PORT=%u)\n",
                     static_cast<unsigned>(instrPort));
    }

    // Checks the flag every 100 ms, so a stop is noticed within about that time.
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Runs before _Exit, which skips destructors and atexit handlers. The fflush(nullptr) that
    // follows flushes every output stream for the same reason.
    if (registered) UnregisterFromPortmapper(instrPort);
    std::fflush(nullptr);
    // Connection threads may be blocked in the network; nothing is left to tidy.
    std::_Exit(0);
}
