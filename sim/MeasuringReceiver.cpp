/*
 * Simulates a measuring receiver behind a SCPI command table: Register installs handlers that
 * check each parameter, keep the ones the simulation uses in m_settings, and refuse bad ones with
 * error -224. INITiate chooses click mode when feed control is TVX, otherwise the time-domain scan
 * when the frequency mode is CW, and Start builds a run only if WhyNotMeasuring finds nothing
 * amiss. The run's sample count grows with scaled wall-clock time less pauses. Each TRACe data
 * query packs the unsent samples into a definite-length block, then calls Advance to update the
 * status registers. Reset or ABORt drops the run.
 */
#include "MeasuringReceiver.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <limits>

namespace tarvex::sim {
namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The parameter in upper case without blanks ("REAL, 32" -> "REAL,32").
std::string Word(const std::string& arguments) {
    std::string out;
    for (char c : arguments) {
        // Blanks anywhere are dropped, not only at the ends, so "1 50 khz" becomes "150KHZ".
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

bool OneOf(const std::string& word, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return word == a; });
}

struct UnitScale {
    const char* unit;
    double scale;
};

// A number with an optional unit ("150 kHZ", "500 us", " 41", "36 db"),
// scaled to the base unit; nullopt when it is not one.
std::optional<double> Quantity(const std::string& arguments, std::initializer_list<UnitScale> units) {
    const std::string text = Word(arguments);
    if (text.empty()) return std::nullopt;
    size_t used = 0;
    double value = 0;
    try {
        // stod throws on text with no leading number or on a value out of double range; both give
        // nullopt.
        value = std::stod(text, &used);
    } catch (...) {
        return std::nullopt;
    }
    // stod also reads "INF" and "NAN", which are refused here.
    if (!std::isfinite(value)) return std::nullopt;
    const std::string unit = text.substr(used);
    // A bare number is taken in the base unit: " 41" gives 41.
    if (unit.empty()) return value;
    // Trace of "500 us": Word gives "500US", stod reads 500 with used = 3, and the rest "US"
    // scales it to 0.0005. An unknown rest such as "5X" gives nullopt, and so does any suffix when
    // the unit list is empty.
    for (const UnitScale& u : units) {
        if (unit == u.unit) return value * u.scale;
    }
    return std::nullopt;
}

constexpr std::initializer_list<UnitScale> kFrequencyUnits = {
    {"HZ", 1}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}};
constexpr std::initializer_list<UnitScale> kTimeUnits = {{"S", 1}, {"MS", 1e-3}, {"US", 1e-6}, {"NS", 1e-9}};
constexpr std::initializer_list<UnitScale> kLevelUnits = {{"DB", 1}};

// Accepts ON, OFF, 1 and 0 in any case and spacing; anything else is nullopt, which callers treat
// as an invalid parameter.
std::optional<bool> OnOff(const std::string& arguments) {
    const std::string w = Word(arguments);
    if (w == "ON" || w == "1") return true;
    if (w == "OFF" || w == "0") return false;
    return std::nullopt;
}

// Writes the least significant byte first: 5 at offset 4 fills bytes 4 to 7 with 05 00 00 00. The
// string must already hold at + 4 bytes.
void PutU32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutFloat(std::string& out, size_t at, float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    PutU32(out, at, bits);
}

// "#", the digit count, the byte count, then the bytes.
std::string DefiniteLength(const std::string& payload) {
    // A 24-byte payload gives "#224" followed by the bytes; 1000 bytes give "#41000".
    const std::string length = std::to_string(payload.size());
    return "#" + std::to_string(length.size()) + length + payload;
}

// The resolution bandwidth a CISPR measurement needs at `frequency_Hz`.
double CisprBandwidth(double frequency_Hz) {
    if (frequency_Hz < 150e3) return 200;
    // Exactly 150 kHz and exactly 30 MHz both take 9 kHz.
    if (frequency_Hz <= 30e6) return 9e3;
    return 120e3;
}

constexpr double kLowest_Hz = 9e3;
constexpr double kHighest_Hz = 3e9;
constexpr double kMostAttenuation_dB = 75;

}  // namespace

MeasuringReceiver::MeasuringReceiver(ScenarioSpec spec,
                                     std::vector<std::shared_ptr<const Recording>> recordings, double speed,
                                     uint64_t seed)
    : m_spec(std::move(spec)), m_recordings(std::move(recordings)), m_speed(speed), m_seed(seed) {
    // Pads with null recordings, or trims, to one entry per channel, so Start can index
    // m_recordings by any channel number.
    m_recordings.resize(m_spec.channels.size());
}

// Restores default settings and ends any run; MMEMory:LOAD:AUTO with FACTORY calls it too.
void MeasuringReceiver::Reset(SimDevice&) {
    m_settings = Settings{};
    m_run.reset();
}

void MeasuringReceiver::Register(SimDevice& device, ScpiDispatcher& t) {
    // Handlers capture this reference and this object, so they write m_settings whenever commands
    // arrive later.
    Settings& s = m_settings;
    // A setting command: `apply` takes the parameter and says whether it was valid.
    auto setting = [&t, &device](const char* pattern, std::function<bool(const ScpiCall&)> apply) {
        t.Add(pattern, [&device, apply = std::move(apply)](const ScpiCall& c) -> std::optional<std::string> {
            if (!apply(c)) {
                device.Problem("invalid parameter: " + c.header + " " + c.arguments);
                device.Refuse(-224, "Illegal parameter value", c.header + " " + c.arguments);
            }
            return std::nullopt;
        });
    };
    // A word out of `allowed` (the list is copied: it outlives this call).
    auto word = [](std::string* field, std::initializer_list<const char*> allowed,
                   std::function<std::string(const std::string&)> normal = nullptr) {
        return [field, words = std::vector<std::string>(allowed.begin(), allowed.end()),
                normal](const ScpiCall& c) {
            const std::string w = Word(c.arguments);
            // Stores normal's result when given, so one field holds one spelling per meaning.
            if (std::find(words.begin(), words.end(), w) == words.end()) return false;
            *field = normal ? normal(w) : w;
            return true;
        };
    };
    // Only checked: the simulation does not depend on it.
    auto oneOf = [](std::initializer_list<const char*> allowed) {
        std::vector<std::string> words(allowed.begin(), allowed.end());
        return [words](const ScpiCall& c) {
            return std::find(words.begin(), words.end(), Word(c.arguments)) != words.end();
        };
    };
    auto onOff = [](const ScpiCall& c) { return OnOff(c.arguments).has_value(); };

    setting("SYSTem:PRESet:COMPatible", [](const ScpiCall& c) { return !Word(c.arguments).empty(); });
    setting("MMEMory:LOAD:AUTO", [this, &device](const ScpiCall& c) {
        // Case-insensitive substring search, so "'factory'" and "Factory" both reset; anything
        // without it is refused.
        if (Upper(c.arguments).find("FACTORY") == std::string::npos) return false;
        Reset(device);
        return true;
    });
    setting("SYSTem:DISPlay:UPDate", onOff);
    setting("SYSTem:KLOCk", onOff);
    setting("INSTrument[:SELect]", [&s](const ScpiCall& c) {
        const std::string w = Word(c.arguments);
        if (!OneOf(w, {"REC", "RECEIVER", "SAN", "SANALYZER"})) return false;
        // SAN and SANALYZER are accepted but clear the flag, which WhyNotMeasuring then reports.
        s.receiver = w == "REC" || w == "RECEIVER";
        return true;
    });
    setting("UNIT:POWer", word(&s.unit, {"DBUV", "DBMV", "DBM", "DBPW", "DBUA"}));
    t.Add("UNIT:POWer?", [&s](const ScpiCall&) { return std::optional<std::string>(s.unit); });
    setting("INPut:TYPE", oneOf({"INPUT1", "INPUT2"}));
    setting("SCAN#:INPut:TYPE", oneOf({"INPUT1", "INPUT2"}));
    setting("INPut:LISN:TYPE", oneOf({"OFF", "PELOR", "TESSIN", "OMDAL", "GRINT"}));
    setting("INPut:LISN:PHASe", oneOf({"N", "L1", "L2", "L3"}));
    setting("INPut:LISN:FILTer:HPASs", onOff);
    setting("INPut:COUPling", oneOf({"AC", "DC"}));
    setting("SCAN#:INPut:GAIN:STATe", onOff);
    // Since Word strips blanks, "REAL, 32" matches "REAL,32"; ASC and ASCII are both stored as
    // "ASC".
    setting("FORMat[:DATA]", word(&s.format, {"ASC", "ASCII", "REAL,32"}, [](const std::string& w) {
                return w == "REAL,32" ? w : std::string("ASC");
            }));
    setting("TRACe#:FEED:CONTrol",
            word(&s.feedControl, {"ALW", "ALWAYS", "TVX", "NEXT"},
                 [](const std::string& w) { return w == "ALWAYS" ? std::string("ALW") : w; }));
    // Accepts any parameter that begins with "LIM," after normalising, such as "lim, 10"; nothing
    // is stored.
    setting("TRACe#:POINts", [](const ScpiCall& c) { return Word(c.arguments).rfind("LIM,", 0) == 0; });
    setting("TRACe:TRACe#",
            [](const ScpiCall& c) { return c.suffix >= 1 && c.suffix <= 3 && c.arguments.empty(); });
    setting("DISPlay[:WINDow#]:TRACe#:MODE", [&s](const ScpiCall& c) {
        const std::string w = Word(c.arguments);
        if (!OneOf(w, {"WRIT", "WRITE", "VIEW", "BLAN", "BLANK", "MAXH", "MINH", "AVER"})) return false;
        // Stored before the suffix check and cut to four letters: "WRITE" becomes "WRIT", the form
        // WhyNotMeasuring requires.
        if (c.suffix == 2) s.trace2Mode = w.substr(0, 4);
        return c.suffix >= 1 && c.suffix <= 3;
    });
    setting("DISPlay[:WINDow#]:TRACe#:Y[:SCALe]:BOTTom",
            [](const ScpiCall& c) { return Quantity(c.arguments, kLevelUnits).has_value(); });
    // Normalises to three letters: "POSITIVE" gives POS, "QPEAK" QPE, "AVERAGE" AVE, "CRMS" CRM.
    // Only suffixes 1 and 2 are stored; any other suffix is refused.
    auto detector = [&s](const ScpiCall& c) {
        const std::string w = Word(c.arguments);
        std::string normal;
        if (OneOf(w, {"POS", "POSITIVE"}))
            normal = "POS";
        else if (OneOf(w, {"QPE", "QPEAK"}))
            normal = "QPE";
        else if (OneOf(w, {"AVER", "AVERAGE", "NEG", "NEGATIVE", "RMS", "CAV", "CRMS"}))
            normal = w.substr(0, 3);
        else
            return false;
        if (c.suffix == 1)
            s.detector1 = normal;
        else if (c.suffix == 2)
            s.detector2 = normal;
        else
            return false;
        return true;
    };
    setting("[:SENSe]:DETector#:RECeiver[:FUNCtion]", detector);
    setting("[:SENSe]:DETector#[:FUNCtion]", detector);
    setting("[:SENSe#]:FREQuency:MODE",
            word(&s.frequencyMode, {"CW", "FIX", "TVX", "SCAN"},
                 [](const std::string& w) { return w == "FIX" ? std::string("CW") : w; }));
    auto frequency = [](double* field) {
        return [field](const ScpiCall& c) {
            const auto f = Quantity(c.arguments, kFrequencyUnits);
            // "150 kHz" gives 150000 and is kept; "5 kHz" lies below 9 kHz and is refused, leaving
            // the field as it was.
            if (!f || *f < kLowest_Hz || *f > kHighest_Hz) return false;
            *field = *f;
            return true;
        };
    };
    setting("[:SENSe#]:FREQuency:CENTer", frequency(&s.centre_Hz));
    setting("[:SENSe#]:FREQuency:STARt", frequency(&s.start_Hz));
    setting("[:SENSe#]:FREQuency:STOP", frequency(&s.stop_Hz));
    setting("[:SENSe]:SCAN#:RANGes:COUNt", [](const ScpiCall& c) {
        const auto n = Quantity(c.arguments, {});
        // Unitless whole numbers from 1 to 10 only: "2.5" and "3 HZ" are refused, and the count is
        // never stored.
        return n && *n >= 1 && *n <= 10 && *n == std::floor(*n);
    });
    auto period = [](double* field) {
        return [field](const ScpiCall& c) {
            // "500 us" gives 0.0005 s, inside the range, and is stored.
            const auto seconds = Quantity(c.arguments, kTimeUnits);
            if (!seconds || *seconds < 1e-6 || *seconds > 1)
                return false;  // receivers take 1 us to 1 s per sample
            *field = *seconds;
            return true;
        };
    };
    setting("[:SENSe#]:SWEep:TIME", period(&s.sweepTime_s));
    setting("SCAN#:TIME", period(&s.scanTime_s));
    setting("SCAN#:TDOMain", [&s](const ScpiCall& c) {
        const auto seconds = Quantity(c.arguments, kTimeUnits);
        // Above zero and at most one day; Start divides it by the sample period to set the total
        // of a non-continuous time-domain run.
        if (!seconds || *seconds <= 0 || *seconds > 24 * 3600) return false;
        s.timeDomain_s = *seconds;
        return true;
    });
    setting("[:SENSe#]:BANDwidth[:RESolution]:AUTO", [&s](const ScpiCall& c) {
        const auto on = OnOff(c.arguments);
        // The flag changes only for a valid ON/OFF; the result still reports validity.
        if (on) s.bandwidthAuto = *on;
        return on.has_value();
    });
    setting("[:SENSe#]:BANDwidth[:RESolution]", [&s](const ScpiCall& c) {
        const auto b = Quantity(c.arguments, kFrequencyUnits);
        // The cast truncates, so 9000.5 Hz would pass the list as "9000"; the floor test refuses
        // it. "9 kHz" gives 9000 and is accepted.
        if (!b || !OneOf(std::to_string(static_cast<long long>(*b)), {"200", "9000", "120000", "1000000"}) ||
            *b != std::floor(*b))
            return false;
        s.bandwidth_Hz = *b;
        s.bandwidthAuto = false;
        return true;
    });
    auto attenuation = [](double* field) {
        return [field](const ScpiCall& c) {
            const auto a = Quantity(c.arguments, kLevelUnits);
            // Fractions pass and are stored; the queries round them to whole decibels.
            if (!a || *a < 0 || *a > kMostAttenuation_dB) return false;
            *field = *a;
            return true;
        };
    };
    setting("INPut:ATTenuation", attenuation(&s.attenuation_dB));
    setting("SCAN#:INPut:ATTenuation", attenuation(&s.scanAttenuation_dB));
    // The receiver takes whole decibels.
    t.Add("SCAN#:INPut:ATTenuation?", [&s](const ScpiCall&) {
        // NaN means never set and is answered as 10; nearbyint rounds halves to even under the
        // default rounding mode, so 36.5 reads back as 36.
        const double a = std::isnan(s.scanAttenuation_dB) ? 10 : std::nearbyint(s.scanAttenuation_dB);
        return std::optional<std::string>(std::to_string(static_cast<int>(a)));
    });
    t.Add("INPut:ATTenuation?", [&s](const ScpiCall&) {
        const double a = std::isnan(s.attenuation_dB) ? 10 : std::nearbyint(s.attenuation_dB);
        return std::optional<std::string>(std::to_string(static_cast<int>(a)));
    });
    setting("TRACe#:FEED:DATA", [&s](const ScpiCall& c) {
        std::vector<double> list;
        std::string item;
        // The trailing comma makes the loop handle the last entry: "100 MHz,200 MHz" gives 1e8 and
        // 2e8. An empty or bad entry, or more than four entries, refuses the whole list and keeps
        // the old one.
        const std::string text = Word(c.arguments) + ",";
        for (char ch : text) {
            if (ch != ',') {
                item += ch;
                continue;
            }
            const auto f = Quantity(item, kFrequencyUnits);
            if (!f || *f < kLowest_Hz || *f > kHighest_Hz) return false;
            list.push_back(*f);
            item.clear();
        }
        if (list.empty() || list.size() > 4) return false;
        s.frequencies_Hz = list;
        return true;
    });
    setting("INITiate#:CONTinuous", [&s](const ScpiCall& c) {
        const auto on = OnOff(c.arguments);
        // Only suffix 2 is stored; a valid value with another suffix is accepted and ignored. When
        // on, Start sets no sample total for a time-domain run.
        if (on && c.suffix == 2) s.continuous2 = *on;
        return on.has_value();
    });
    t.Add("INITiate#[:IMMediate]", [this, &device](const ScpiCall& c) -> std::optional<std::string> {
        if (!c.arguments.empty()) device.Problem("invalid parameter: " + c.header + " " + c.arguments);
        Start(device);
        return std::nullopt;
    });
    t.Add("ABORt", [this](const ScpiCall&) -> std::optional<std::string> {
        // Later data queries find no run and return blocks with no samples.
        m_run.reset();
        return std::nullopt;
    });
    t.Add("TRACe#[:DATA]?", [this, &device](const ScpiCall& c) -> std::optional<std::string> {
        if (Word(c.arguments) != "SCAN") device.Problem("invalid parameter: " + c.header + " " + c.arguments);
        return DataBlock(device);
    });
}

// Gathers every reason rather than stopping at the first, so one problem message can list them
// all; an empty list means the settings suit `mode`.
std::vector<std::string> MeasuringReceiver::WhyNotMeasuring(Mode mode) const {
    const Settings& s = m_settings;
    std::vector<std::string> why;
    if (!s.receiver) why.push_back("the receiver is not selected");
    if (s.unit != "DBUV") why.push_back("unit " + s.unit + ", not DBUV");
    if (s.detector1 != "POS") why.push_back("detector 1 " + s.detector1 + ", not POS");
    if (s.detector2 != "QPE") why.push_back("detector 2 " + s.detector2 + ", not QPE");
    if (s.trace2Mode != "WRIT") why.push_back("trace 2 is not written");
    if (mode == Mode::TimeDomain) {
        // With a centre of 100 MHz, AUTO must be off and the bandwidth exactly 120000 Hz; 9000 Hz
        // there is reported.
        if (std::isnan(s.centre_Hz)) {
            why.push_back("no centre frequency");
        } else if (s.bandwidthAuto || s.bandwidth_Hz != CisprBandwidth(s.centre_Hz)) {
            why.push_back("resolution bandwidth " +
                          (s.bandwidthAuto ? std::string("AUTO")
                                           : std::to_string(static_cast<long long>(s.bandwidth_Hz)) + " Hz") +
                          ", not " + std::to_string(static_cast<long long>(CisprBandwidth(s.centre_Hz))) +
                          " Hz at the centre frequency");
        }
        if (std::isnan(s.sweepTime_s)) why.push_back("no sample period (SWEep:TIME)");
        if (std::isnan(s.timeDomain_s)) why.push_back("no scan time (SCAN:TDOMain)");
        if (std::isnan(s.attenuation_dB)) why.push_back("no attenuation");
    } else {
        if (s.frequencies_Hz.empty()) why.push_back("no frequency list");
        for (double f : s.frequencies_Hz) {
            // A NaN start or stop leaves that side unbounded: with only a 30 MHz stop set, a 50
            // MHz entry is reported.
            if ((!std::isnan(s.start_Hz) && f < s.start_Hz) || (!std::isnan(s.stop_Hz) && f > s.stop_Hz))
                why.push_back("frequency " + std::to_string(static_cast<long long>(f)) +
                              " Hz outside the scan range");
        }
        if (std::isnan(s.scanTime_s)) why.push_back("no sample period (SCAN:TIME)");
        if (std::isnan(s.scanAttenuation_dB)) why.push_back("no attenuation (SCAN:INPut:ATTenuation)");
        if (s.format != "REAL,32") why.push_back("data format " + s.format + ", not REAL,32");
    }
    return why;
}

// Picks the first channel whose frequency lies within 500 Hz (150.3 kHz matches a 150 kHz
// channel), then falls back to the channel at `position`, or -1 when there is none.
int MeasuringReceiver::SourceFor(double frequency_Hz, int position) const {
    const int channels = static_cast<int>(m_spec.channels.size());
    for (int i = 0; i < channels; ++i) {
        const auto& f = m_spec.channels[static_cast<size_t>(i)].frequency_kHz;
        if (f && std::fabs(*f * 1000 - frequency_Hz) < 500) return i;
    }
    return position < channels ? position : -1;
}

void MeasuringReceiver::Start(SimDevice& device) {
    // Any earlier run ends first, so a refused start leaves no run and data queries return empty
    // blocks.
    m_run.reset();
    const Settings& s = m_settings;
    Mode mode;
    if (s.feedControl == "TVX") {
        mode = Mode::ClickMode;
    } else if (s.frequencyMode == "CW") {
        mode = Mode::TimeDomain;
    } else {
        device.Problem(
            "not measuring: neither the time-domain scan (FREQuency:MODE CW) nor the click mode "
            "(TRACe:FEED:CONTrol TVX) is set up");
        return;
    }
    const std::vector<std::string> why = WhyNotMeasuring(mode);
    if (!why.empty()) {
        std::string text = "not measuring:";
        for (size_t i = 0; i < why.size(); ++i)
            text += (i ? "; " : " ") + why[i];
        device.Problem(text);
        return;
    }
    Run run;
    run.mode = mode;
    run.start = Clock::now();
    run.period_s = mode == Mode::TimeDomain ? s.sweepTime_s : s.scanTime_s;
    // A 10 s scan at 0.0005 s per sample gives 20000 samples; click mode and continuous runs set
    // no total here.
    if (mode == Mode::TimeDomain && !s.continuous2) run.total = std::llround(s.timeDomain_s / run.period_s);
    // Click mode fills four slots, matching the four channels DataBlock writes per sample.
    const int slots = mode == Mode::TimeDomain ? 1 : 4;
    for (int slot = 0; slot < slots; ++slot) {
        int source = -1;
        if (mode == Mode::TimeDomain) {
            source = SourceFor(s.centre_Hz, 0);
        } else if (static_cast<size_t>(slot) < s.frequencies_Hz.size()) {
            source = SourceFor(s.frequencies_Hz[static_cast<size_t>(slot)], slot);
        } else {
            // Slots beyond the frequency list take the channel at the same position, or silence.
            source = slot < static_cast<int>(m_spec.channels.size()) ? slot : -1;
        }
        static const ChannelSpec kSilent{};
        const ChannelSpec& spec = source >= 0 ? m_spec.channels[static_cast<size_t>(source)] : kSilent;
        auto recording = source >= 0 ? m_recordings[static_cast<size_t>(source)] : nullptr;
        // max(source, slot) gives a silent slot its own slot number instead of -1.
        run.sources.emplace_back(spec, std::move(recording), run.period_s, m_seed, std::max(source, slot));
    }
    m_run = std::move(run);
}

double MeasuringReceiver::MeasurementSeconds(Clock::time_point now) const {
    // Scaled by m_speed: at speed 10, two real seconds count as 20. A run must exist.
    return std::chrono::duration<double>(now - m_run->start).count() * m_speed;
}

int64_t MeasuringReceiver::Available(Clock::time_point now) const {
    double t = MeasurementSeconds(now);
    // Nothing new is delivered during a pause; delivery then goes on where it stopped.
    double paused = 0;
    // Each pause subtracts only the part already passed: at t = 12 s, a pause from 10 s lasting 5
    // s takes 2 s, leaving 10 s.
    for (const WindowSpec& p : m_spec.pauses)
        paused += std::clamp(t - p.start_s, 0.0, p.duration_s);
    t -= paused;
    // The 1e-9 keeps a quotient such as 2.9999999999 from flooring to 2 when 3 samples are due;
    // the count is capped at the run's total and never negative.
    int64_t n = static_cast<int64_t>(std::floor(t / m_run->period_s + 1e-9));
    if (m_run->total >= 0) n = std::min(n, m_run->total);
    return std::max<int64_t>(n, 0);
}

void MeasuringReceiver::Advance(SimDevice& device, Clock::time_point now) {
    uint32_t operation = 0;
    if (m_run) {
        // Bit 512 is set while the produced samples lag behind the available ones.
        if (Available(now) > m_run->produced) operation |= 512;
        if (m_spec.dropConnection_s && !m_run->dropped &&
            MeasurementSeconds(now) >= *m_spec.dropConnection_s) {
            m_run->dropped = true;
            device.DropConnections();
        }
    }
    device.operation.SetCondition((device.operation.condition & ~512u) | operation);
    // Every look finds the event again while data waits, not only the first
    // after the condition rose: a block may leave samples behind.
    device.operation.event |= operation;
    // The overload indication holds from the first overloaded sample until a new measurement.
    device.questionablePower.SetCondition(m_run && m_run->overloadSeen ? 1u : 0u);
    device.questionable.SetCondition(device.questionablePower.Summary() ? 8u : 0u);
}

std::string MeasuringReceiver::DataBlock(SimDevice& device) {
    const Clock::time_point now = Clock::now();
    // Without a run, the feed control decides the layout, so an empty block still has the shape
    // the request expects.
    const bool click = m_run ? m_run->mode == Mode::ClickMode : m_settings.feedControl == "TVX";
    if (m_run && m_spec.oversizedBlock_s && !m_run->oversizedSent &&
        MeasurementSeconds(now) >= *m_spec.oversizedBlock_s) {
        // One block longer than the program's buffer, on request.
        m_run->oversizedSent = true;
        // Sized one byte past the program's buffer for this mode and sent once per run instead of
        // the samples then due, which stay for later.
        return DefiniteLength(std::string((click ? kClickModeBlockBuffer : kScanBlockBuffer) + 1, '\0'));
    }
    int64_t count = 0;
    // At most kMostSamplesPerBlock samples per block; the rest are left for the next query.
    if (m_run) count = std::min(Available(now) - m_run->produced, kMostSamplesPerBlock);
    count = std::max<int64_t>(count, 0);
    const size_t channels = click ? 4 : 1;
    const size_t n = static_cast<size_t>(count) * channels;  // values per trace
    // A 24-byte header, n PK floats, n QP floats, then one flag byte per sample in the scan only.
    // A scan with 2 samples gives 24 + 16 + 2 = 42 bytes. Click mode with 2 samples gives n = 8
    // and 24 + 64 = 88 bytes.
    std::string payload(24 + 8 * n + (click ? 0 : n), '\0');
    PutU32(payload, 4, static_cast<uint32_t>(n));
    if (click) {
        PutU32(payload, 8, static_cast<uint32_t>(n));  // PK and QP present
        PutU32(payload, 12, static_cast<uint32_t>(n));
    }
    for (int64_t k = 0; k < count; ++k) {
        const int64_t sample = m_run->produced + k;
        const double t = static_cast<double>(sample) * m_run->period_s;
        bool overload = false;
        for (const WindowSpec& w : m_spec.overloads)
            overload |= t >= w.start_s && t < w.start_s + w.duration_s;
        m_run->overloadSeen |= overload;
        bool notANumber = false;
        for (const WindowSpec& w : m_spec.notANumber)
            notANumber |= t >= w.start_s && t < w.start_s + w.duration_s;
        for (size_t c = 0; c < channels; ++c) {
            float pk = 0, qp = 0;
            // Each source advances for every sample, even inside a NaN window, so later values do
            // not shift.
            m_run->sources[c].Next(&pk, &qp);
            if (notANumber) pk = qp = std::numeric_limits<float>::quiet_NaN();
            // Values are interleaved by sample: sample 1 of channel 3 in click mode sits at index
            // 1*4 + 2 = 6.
            const size_t i = static_cast<size_t>(k) * channels + c;
            PutFloat(payload, 24 + 4 * i, pk);
            PutFloat(payload, 24 + 4 * n + 4 * i, qp);
        }
        // Only the scan block carries flag bytes; click mode reports overload through the status
        // registers alone.
        if (!click && overload) payload[24 + 8 * n + static_cast<size_t>(k)] = 4;
    }
    // Advanced before Advance runs, so bit 512 stays set only if samples remain unsent.
    if (m_run) m_run->produced += count;
    Advance(device, now);
    return DefiniteLength(payload);
}

}  // namespace tarvex::sim
