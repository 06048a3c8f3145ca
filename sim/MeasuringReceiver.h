#pragma once
// The simulated receiver's measuring side: it follows both measurement
// set-ups (time-domain scan of one frequency, and the click mode over a list
// of up to four frequencies) as a receiver would, checks at the start of a
// measurement that the commands have brought it into a state it can measure
// in (unit dBuV, PK and QP detectors, frequency or frequency list, sample
// period, bandwidth, attenuation), and then produces samples in real time,
// or `speed` times faster, from a scenario: data-ready status bits, the data
// blocks of both set-ups, the attenuation read-back and the overload
// condition. Everything it cannot follow goes to the log as "! ...".
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScenarioFile.h"
#include "SignalSource.h"
#include "SimDevice.h"

namespace tarvex::sim {

class MeasuringReceiver : public Scenario {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int64_t kMostSamplesPerBlock = 8000;  // per channel
    static constexpr size_t kScanBlockBuffer = 80001;      // the program's buffers, for the oversized block
    static constexpr size_t kClickModeBlockBuffer = 3250004;

    // `recordings` holds the loaded replay file of each scenario channel (or nullptr).
    MeasuringReceiver(ScenarioSpec spec, std::vector<std::shared_ptr<const Recording>> recordings,
                      double speed, uint64_t seed);

    void Register(SimDevice& device, ScpiDispatcher& table) override;
    void Advance(SimDevice& device, Clock::time_point now) override;
    void Reset(SimDevice& device) override;

private:
    enum class Mode { TimeDomain, ClickMode };

    // What the commands have set; *RST and the factory set-up bring it back.
    struct Settings {
        bool receiver = false;  // the receiver application is selected
        std::string unit = "DBM";
        std::string detector1 = "AVER", detector2 = "OFF";
        std::string trace2Mode = "BLAN";
        std::string frequencyMode = "SCAN";
        std::string feedControl = "NEXT";
        std::string format = "ASC";
        double centre_Hz = NAN;
        std::vector<double> frequencies_Hz;  // click mode
        double start_Hz = NAN, stop_Hz = NAN;
        double sweepTime_s = NAN;  // time-domain sample period
        double scanTime_s = NAN;   // click-mode sample period
        double timeDomain_s = NAN;
        bool bandwidthAuto = true;
        double bandwidth_Hz = NAN;
        double attenuation_dB = NAN;      // time domain
        double scanAttenuation_dB = NAN;  // click mode
        bool continuous2 = false;
    };

    // A measurement in progress.
    struct Run {
        Mode mode = Mode::TimeDomain;
        Clock::time_point start;
        double period_s = 0;
        int64_t total = -1;  // samples the scan delivers; -1 without end
        int64_t produced = 0;
        std::vector<ChannelSource> sources;  // one (time domain) or four (click mode)
        bool overloadSeen = false;
        bool dropped = false;
        bool oversizedSent = false;
    };

    void Start(SimDevice& device);
    std::vector<std::string> WhyNotMeasuring(Mode mode) const;
    int64_t Available(Clock::time_point now) const;
    double MeasurementSeconds(Clock::time_point now) const;
    std::string DataBlock(SimDevice& device);
    int SourceFor(double frequency_Hz, int position) const;

    ScenarioSpec m_spec;
    std::vector<std::shared_ptr<const Recording>> m_recordings;
    double m_speed;
    uint64_t m_seed;
    Settings m_settings;
    std::optional<Run> m_run;
};

}  // namespace tarvex::sim
