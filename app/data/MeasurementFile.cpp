// Saving and loading the measurement text file of one channel.
#include "data/MeasurementFile.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "data/ResultBuffer.h"
#include "shell/ErrorSink.h"
#include "shell/MainModule.h"
#include "shell/Numbers.h"
#include "shell/ProgramState.h"
#include "shell/UserInterface.h"

namespace tarvex {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kReportFacts = "REPORT FACTS";
constexpr std::string_view kDisturbanceHeading = "TYPE AND POSITION OF DISTURBANCES";
constexpr std::string_view kPkValues = "PK-VALUES";
constexpr std::string_view kQpValues = "QP-VALUES";
const QString kFileFilter = QStringLiteral("Textfiles (*.txt)|*.txt");

// Labels of lines 3..25 in file order, as the type check compares them.
constexpr std::array<std::string_view, 23> kLabels = {
    "COMPANY NAME :",
    "DEVICE NAME :",
    "OPERATOR :",
    "OP.COND. :",
    "COMMENT :",
    "TIME (BEGINNING OF MEASUREMENT) :",
    "LIMIT :",
    "Lq :",
    "600msRule Used ?",
    "Number of refrigerator rule use :",
    "CLICKS < 10MS :",
    "CLICKS 10MS - 20MS :",
    "CLICKS > 20MS :",
    "CLICKS > Lq (NUMBER) :",
    "CLICKS > Lq (PERCENT) :",
    "CONT.DIST. :",
    "OVERLOAD :",
    "MISREPRESENTATION :",
    "FREQUENCY :",
    "MEASTIME :",
    "DURATION :",
    "CLICK RATE :",
    "RESULT :",
};
enum Label {
    kCompany,
    kDevice,
    kOperator,
    kOpCond,
    kComment,
    kStartTime,
    kLimit,
    kLq,
    kRule600,
    kFridge,
    kClicks10,
    kClicks10_20,
    kClicks20,
    kClicksLqNumber,
    kClicksLqPercent,
    kContDist,
    kOverload,
    kMisrepresentation,
    kFrequency,
    kMeasTime,
    kDuration,
    kClickRate,
    kResult,
};

// Events run at a bounded interval; the pacer's clock is read only every
// kPaceLines lines.
constexpr int64_t kPaceLines = 1024;

// Reads a file line by line through one large buffer. Lines end with LF (an
// LF after CR included); a line longer than kMaxLine is cut there and the rest
// skipped, so a line of megabytes costs no memory.
class LineReader {
public:
    static constexpr std::size_t kMaxLine = 1 << 16;
    static constexpr std::size_t kBuffer = 1 << 20;

    explicit LineReader(QFile& file) : m_file(file), m_buf(kBuffer) {}

    bool Next(std::string_view& line) {
        for (;;) {
            const char* base = m_buf.data();
            if (m_pos < m_end) {
                const void* nl = std::memchr(base + m_pos, '\n', m_end - m_pos);
                if (nl) {
                    const auto at = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
                    line = Cut(std::string_view(base + m_pos, at - m_pos));
                    m_pos = at + 1;
                    return true;
                }
            }
            if (m_eof) {
                if (m_pos >= m_end) return false;
                line = Cut(std::string_view(base + m_pos, m_end - m_pos));
                m_pos = m_end;
                return true;
            }
            if (m_end - m_pos >= kMaxLine) return LongLine(line);
            Refill();
        }
    }

    bool Rewind() {
        m_pos = m_end = 0;
        m_eof = false;
        return m_file.seek(0);
    }

    bool Failed() const { return m_failed; }

private:
    static std::string_view Cut(std::string_view s) {
        if (s.size() > kMaxLine) s = s.substr(0, kMaxLine);
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        return s;
    }

    void Refill() {
        if (m_pos > 0) {
            std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_pos = 0;
        }
        const int64_t got = m_file.read(m_buf.data() + m_end, static_cast<int64_t>(m_buf.size() - m_end));
        if (got < 0) m_failed = true;
        if (got <= 0)
            m_eof = true;
        else
            m_end += static_cast<std::size_t>(got);
    }

    // The current line is longer than kMaxLine: keep its start, skip the rest.
    bool LongLine(std::string_view& line) {
        m_long.assign(m_buf.data() + m_pos, kMaxLine);
        m_pos = m_end;
        for (;;) {
            Refill();
            if (m_pos >= m_end) break;  // end of file
            const void* nl = std::memchr(m_buf.data() + m_pos, '\n', m_end - m_pos);
            if (nl) {
                m_pos = static_cast<std::size_t>(static_cast<const char*>(nl) - m_buf.data()) + 1;
                break;
            }
            m_pos = m_end;
        }
        line = m_long;
        return true;
    }

    QFile& m_file;
    std::vector<char> m_buf;
    std::size_t m_pos = 0, m_end = 0;
    bool m_eof = false;
    bool m_failed = false;
    std::string m_long;
};

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

QString Text(std::string_view s) {
    return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}

// The text after a label and the blank behind its colon.
std::string_view AfterLabel(std::string_view line, Label label) {
    const std::size_t cut = kLabels[label].size() + 1;
    return line.size() > cut ? line.substr(cut) : std::string_view{};
}

QByteArray OneLine(const QString& text) {
    // A line break inside a header text would split the line and make the
    // file fail its own type check; the report texts keep their words.
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.toLocal8Bit();
}

QString TrueFalse(bool v) {
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

// Exactly `decimals` decimals, half to even, a leading zero, never "-0.0".
QString Fixed(double v, int decimals) {
    double r = RoundHalfEven(v, decimals);
    if (r == 0 || std::isnan(r)) r = 0;
    return FormatFixed(r, decimals);
}

int32_t LeadingInt(std::string_view s) {
    bool ok = true;
    return ToInt32HalfEven(LeadingValue(s, ok));
}

// Everything the header of a file says, as read by the loader.
struct FileHeader {
    cReportFacts facts;
    std::optional<double> measTime_us;  // nullopt: not a usable period
    QString measTimeText;
    int32_t duration_s = 0;
    std::vector<std::pair<uint8_t, int32_t>> disturbances;  // at most the list's capacity
    int32_t disturbancesNotStored = 0;
    int32_t expectedCount = 1;
};

// The file-type check, from the first line. Leaves the reader after the
// count line and the separator that follow "PK-VALUES" (either may be
// missing). All checks are made; true only when every one holds.
bool CheckFileType(LineReader& reader, int32_t& expectedCount) {
    bool ok = true;
    std::string_view line;
    auto next = [&]() {
        if (reader.Next(line)) return true;
        line = {};
        return false;
    };
    ok &= next() && line == kReportFacts;
    ok &= next() && line == kSeparatorLine;
    for (const auto& label : kLabels)
        ok &= next() && StartsWith(line, label);
    ok &= next() && line == kDisturbanceHeading;
    ok &= next() && line == kSeparatorLine;
    bool found = false;
    while (next()) {
        if (line == kPkValues) {
            found = true;
            break;
        }
    }
    ok &= found;
    expectedCount = 1;
    if (found && next() && line != kSeparatorLine) {
        // Only scales the progress display; nonsense counts give 1.
        const int32_t count = LeadingInt(line);
        expectedCount = count > 0 ? count : 1;
    }
    return ok;
}

// Reads the report facts and the disturbance entries (the reader must stand
// at the start of a file that passed the check); stops after "PK-VALUES".
void ReadHeader(LineReader& reader, FileHeader& h) {
    std::string_view line;
    while (reader.Next(line) && !StartsWith(line, kLabels[kCompany])) {
    }
    std::array<std::string_view, kLabels.size()> raw{};
    std::array<QString, kLabels.size()> text;
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        if (i > 0 && !reader.Next(line)) line = {};
        raw[i] = AfterLabel(line, static_cast<Label>(i));
        text[i] = Text(raw[i]);
        // The label as written: without " :" (or " ?") at its end.
        QString name = QString::fromLatin1(kLabels[i].data(), static_cast<qsizetype>(kLabels[i].size()));
        if (name.endsWith(QLatin1String(" :"))) name.chop(2);
        h.facts.Lines.emplace_back(name, text[i]);
        if (i == kMeasTime) {
            // MEASTIME accepts a decimal point or comma: the fraction of the
            // sample period matters for every later analysis.
            QString t = Text(line);
            t.remove(QLatin1String("MEASTIME")).remove(QLatin1Char(':')).remove(QLatin1String("[us]"));
            t = t.trimmed();
            h.measTimeText = t;
            const QByteArray bytes = t.toLatin1();
            bool ok = true;
            const double v = LeadingValue(std::string_view(bytes.constData(), bytes.size()), ok);
            // A period of 0 or less, or absurdly long, would turn every sample
            // number into a nonsense time: such a file keeps the current one.
            if (ok && v > 0 && v <= 1e6) h.measTime_us = v;
        }
        if (i == kDuration) {
            QString t = Text(line);
            t.remove(QLatin1String("DURATION :"));
            h.facts.Duration = t.trimmed();
            h.duration_s = ParseDuration(h.facts.Duration);
        }
    }
    cReportFacts& f = h.facts;
    f.Company_name = text[kCompany];
    f.Device_name = text[kDevice];
    f.operator_name = text[kOperator];
    f.OperatingCond = text[kOpCond];
    f.comment = text[kComment];
    f.MeasStartText = text[kStartTime];
    f.Limit = text[kLimit];
    f.Lq = f.lblLq_ = text[kLq];
    f.Ex600YesNo = text[kRule600];
    f.RefRule_Number = text[kFridge];
    f.Print_short = text[kClicks10];
    f.Print_mid = text[kClicks10_20];
    f.Print_long = text[kClicks20];
    bool ok = true;
    const double sum = LeadingValue(raw[kClicks10], ok) + LeadingValue(raw[kClicks10_20], ok) +
                       LeadingValue(raw[kClicks20], ok);
    f.lblClicks_ = FormatShortest(sum);
    f.Print_Lq = f.lblClicksGreateLq_ = text[kClicksLqNumber];
    f.Print_LqPer = text[kClicksLqPercent];
    f.lblClicksGreateLqPC_ = QStringLiteral("( ") + text[kClicksLqPercent] + QStringLiteral("% )");
    f.print_cont = f.lblContDist_ = text[kContDist];
    f.Overload_YesNo = text[kOverload];
    f.Overload_New = text[kMisrepresentation];
    f.MeasFrequ = text[kFrequency];
    f.ClickRate = f.lblClickRate_ = text[kClickRate];
    f.Result = text[kResult];
    f.ResultPassed = f.Result == QLatin1String("PASSED");

    // Heading and separator, then the disturbance entries up to "PK-VALUES".
    reader.Next(line);
    reader.Next(line);
    while (reader.Next(line) && line != kPkValues) {
        const std::size_t semi = line.find(';');
        if (semi == std::string_view::npos) continue;  // not an entry
        const int32_t type = LeadingInt(line.substr(0, semi));
        // The character after ";" is the sign or blank of the number.
        const std::string_view pos = line.substr(std::min(line.size(), semi + 2));
        const int32_t position =
            semi + 1 < line.size() && line[semi + 1] == '-' ? -LeadingInt(pos) : LeadingInt(pos);
        if (type < 0 || type > 255) continue;  // no type code of ours
        if (static_cast<int32_t>(h.disturbances.size()) < cResultBuffer::kMaxClicks) {
            h.disturbances.emplace_back(static_cast<uint8_t>(type), position);
        } else {
            ++h.disturbancesNotStored;  // the list is full
        }
    }
}

// Skips the count line and the separator after "PK-VALUES", each only when it
// is there, so that the first sample of a file without a count is kept.
// Returns the first value line (or nullopt at the end of the file).
std::optional<std::string_view> SkipCountAndSeparator(LineReader& reader) {
    std::string_view line;
    if (!reader.Next(line)) return std::nullopt;
    if (line == kSeparatorLine) {
        if (!reader.Next(line)) return std::nullopt;
        return line;
    }
    // `line` was the count.
    if (!reader.Next(line)) return std::nullopt;
    if (line == kSeparatorLine && !reader.Next(line)) return std::nullopt;
    return line;
}

int32_t Percent(int64_t lines, int64_t count) {
    if (count <= 0) return 100;
    const double p = RoundHalfEven(static_cast<double>(lines) / (2.0 * static_cast<double>(count)) * 100.0);
    return static_cast<int32_t>(std::clamp(p, 0.0, 100.0));
}

// Writes through a large buffer; remembers the first failure.
class TextWriter {
public:
    explicit TextWriter(QFile& file) : m_file(file) { m_buf.reserve(kFlushAt + 256); }
    std::string& buf() { return m_buf; }
    void Line(std::string_view s) {
        m_buf += s;
        m_buf += kCrLf;
        MaybeFlush();
    }
    void Line(const QByteArray& s) {
        Line(std::string_view(s.constData(), static_cast<std::size_t>(s.size())));
    }
    void MaybeFlush() {
        if (m_buf.size() >= kFlushAt) Flush();
    }
    bool Flush() {
        if (!m_buf.empty() && !m_failed) {
            const auto n = static_cast<int64_t>(m_buf.size());
            if (m_file.write(m_buf.data(), n) != n) m_failed = true;
        }
        m_buf.clear();
        return !m_failed;
    }
    bool Failed() const { return m_failed; }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    QFile& m_file;
    std::string m_buf;
    bool m_failed = false;
};

// Panel validation of the test duration, as the "Meas. Settings" page does it.
void ApplyLoadedDuration(IMessages& messages, cMeasSettings& tmp, int32_t seconds) {
    int32_t h = 0, m = 0, s = 0;
    FormatDuration(seconds, h, m, s, false);
    const int32_t total = h * 3600 + m * 60 + s;
    if (h < 0 || m < 0 || s < 0 || total == 0 || total > 14400 || m > 59 || s > 59 || h > 4) {
        messages.MsgBox(QStringLiteral("Invalid entry for meas duration!\r\nMaximum meas duration: 4:00:00"),
                        kMsgOkOnly, QStringLiteral("Error in time declaration"));
        h = 4, m = 0, s = 0;
    }
    tmp.Duration_h = h;
    tmp.Duration_m = m;
    tmp.Duration_s = s;
}

// Lets a save or load run without a second one starting from an event.
class BusyGuard {
public:
    explicit BusyGuard(bool& flag) : m_flag(flag), m_owner(!flag) { m_flag = true; }
    ~BusyGuard() {
        if (m_owner) m_flag = false;
    }
    bool Acquired() const { return m_owner; }

private:
    bool& m_flag;
    bool m_owner;
};

}  // namespace

// ---- numbers ----

namespace {

// "%.7g" of a float in [1e-3, 1e7) with exact integer arithmetic: a saved
// four-hour channel has 57.6 million of them and the general formatter costs
// several times more. Returns false (nothing written) outside that range or
// when rounding carries into the exponent form.
bool SevenDigitsFast(float value, char* out, std::size_t& length) {
    static constexpr double kPow10[] = {1e-3, 1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    static constexpr uint64_t kInt10[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};
    const double x = value;
    if (!(x >= 1e-3 && x < 1e7)) return false;
    int e = -3;  // 10^e <= x < 10^(e+1)
    while (x >= kPow10[e + 4])
        ++e;
    // x = M / 2^shift exactly, with a 24-bit M.
    int q = 0;
    const double frac = std::frexp(x, &q);  // x = frac * 2^q, frac in [0.5, 1)
    const auto M = static_cast<uint64_t>(std::ldexp(frac, 24));
    const int shift = 24 - q;
    const int k = 6 - e;  // m = x * 10^k has 7 integer digits
    if (shift <= 0 || shift > 63 || k < 0 || k > 9) return false;
    const uint64_t N = M * kInt10[k];  // < 2^24 * 10^9 < 2^54
    uint64_t m = N >> shift;
    const uint64_t rem = N & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rem > half || (rem == half && (m & 1))) ++m;  // halves to even, as printf
    if (m >= 10000000) return false;                  // carries into the exponent form
    char digits[7];
    for (int i = 6; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + m % 10);
        m /= 10;
    }
    int last = 6;
    while (last > 0 && digits[last] == '0')
        --last;
    std::size_t n = 0;
    if (e >= 0) {
        for (int i = 0; i <= e; ++i)
            out[n++] = digits[i];
        if (last > e) {
            out[n++] = '.';
            for (int i = e + 1; i <= last; ++i)
                out[n++] = digits[i];
        }
    } else {
        out[n++] = '0';
        out[n++] = '.';
        for (int i = 0; i < -e - 1; ++i)
            out[n++] = '0';
        for (int i = 0; i <= last; ++i)
            out[n++] = digits[i];
    }
    length = n;
    return true;
}

}  // namespace

void AppendPrintNumber(std::string& out, float value) {
    out += std::signbit(value) && value != 0 ? '-' : ' ';
    char buf[32];
    std::size_t n = 0;
    const float a = std::fabs(value);
    if (!SevenDigitsFast(a, buf, n)) {
        n = static_cast<std::size_t>(
            std::to_chars(buf, buf + sizeof buf, a, std::chars_format::general, 7).ptr - buf);
    }
    out.append(buf, n);
    out += ' ';
}

void AppendPrintNumber(std::string& out, int64_t value) {
    out += value < 0 ? '-' : ' ';
    char buf[32];
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
    out.append(buf, r.ptr);
    out += ' ';
}

double LeadingValue(std::string_view line, bool& ok) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    {
        // Fast path for the value lines themselves: [-]digits[.digits] with up
        // to 15 digits, then a blank or the end. An exact integer divided by an
        // exact power of ten is the correctly rounded double, the same as the
        // general reader gives.
        static constexpr double kPow10[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        std::size_t j = i;
        const bool negative = j < line.size() && line[j] == '-';
        if (negative) ++j;
        uint64_t w = 0;
        int digits = 0, decimals = 0;
        bool point = false;
        for (; j < line.size(); ++j) {
            const char c = line[j];
            if (c >= '0' && c <= '9') {
                w = w * 10 + static_cast<uint64_t>(c - '0');
                ++digits;
                if (point) ++decimals;
            } else if ((c == '.' || c == ',') && !point) {
                point = true;
            } else {
                break;
            }
        }
        if (digits > 0 && digits <= 15 && (j == line.size() || line[j] == ' ')) {
            const double v = static_cast<double>(w) / kPow10[decimals];
            return negative ? -v : v;
        }
    }
    // Copy the numeric token, the first comma read as a point.
    char tok[72];
    std::size_t n = 0;
    bool comma = false;
    for (; i < line.size(); ++i) {
        char c = line[i];
        if (c == ',') {
            if (comma) break;
            comma = true;
            c = '.';
        } else if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
            break;
        }
        if (n == 64) {
            ok = false;  // more digits than any float needs
            return 0;
        }
        tok[n++] = c;
    }
    // sign? digits [. digits] [e sign? digits]
    const char* p = tok;
    const char* const end = tok + n;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* const mantissa = p;
    bool digits = false;
    while (p < end && *p >= '0' && *p <= '9')
        ++p, digits = true;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p, digits = true;
    }
    if (!digits) return 0;
    bool negativeExponent = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-')) negativeExponent = *q++ == '-';
        if (q < end && *q >= '0' && *q <= '9') {
            while (q < end && *q >= '0' && *q <= '9')
                ++q;
            p = q;
        }
    }
    double v = 0;
    const auto r = std::from_chars(mantissa, p, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        if (negativeExponent) return 0;  // too small to tell from 0
        ok = false;
        return 0;
    }
    if (r.ec != std::errc()) return 0;
    if (std::fabs(v) > FLT_MAX) {
        ok = false;
        return 0;
    }
    return negative ? -v : v;
}

// ---- inspecting ----

MeasurementFileInfo InspectMeasurementFile(const QString& path) {
    MeasurementFileInfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        info.error = file.errorString();
        return info;
    }
    LineReader reader(file);
    info.typeOk = CheckFileType(reader, info.expectedCount);
    if (!info.typeOk) {
        info.error = QStringLiteral("Incorrect File Type!");
        return info;
    }
    reader.Rewind();
    FileHeader h;
    ReadHeader(reader, h);
    info.facts = std::move(h.facts);
    info.facts.Loaded = true;
    info.measTime_us = h.measTime_us.value_or(0);
    info.duration_s = h.duration_s;
    info.disturbances = static_cast<int32_t>(h.disturbances.size());
    std::optional<std::string_view> first = SkipCountAndSeparator(reader);
    std::string_view line;
    bool inQp = false;
    if (first) {
        line = *first;
        do {
            if (!inQp && line == kQpValues) {
                inQp = true;
                if (reader.Next(line) && line != kSeparatorLine) ++info.qpSamples;
                continue;
            }
            ++(inQp ? info.qpSamples : info.pkSamples);
        } while (reader.Next(line));
    }
    if (reader.Failed()) info.error = file.errorString();
    return info;
}

// ---- saving ----

void cResultBuffer::SaveMeasurement(IMessages& messages, IWaitWindow& wait) {
    BusyGuard busy(m_state.MeasurementFileBusy);
    if (!busy.Acquired()) return;
    const std::optional<QString> chosen = messages.GetSaveFileName(
        QStringLiteral("Choose a path for saving measurement"), kFileFilter, m_strResultName);
    if (!chosen || chosen->isEmpty()) return;
    m_strResultName = *chosen;
    if (QFile::exists(*chosen) &&
        messages.MsgBox(QStringLiteral("File already exists. Overwrite?"), kMsgOkCancel | kMsgExclamation,
                        QStringLiteral("Overwrite?")) != kResultOk) {
        return;
    }
    QFile file(*chosen);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        ReportError(file.errorString(), kStyleExclamation, QStringLiteral("Error"));
        return;
    }
    const cMeasSettings& settings = m_state.g_MeasSettings;
    const cTestResults& r = m_TestResults;
    double limit = 0;
    if (m_lngChannel >= 1 && m_lngChannel <= settings.ChannelCount()) {
        limit = settings.GetChannelMeasSetting(m_lngChannel).Limit_dBuV;
    }
    TextWriter out(file);
    auto line = [&](const QString& s) { out.Line(s.toLocal8Bit()); };
    out.Line(kReportFacts);
    out.Line(kSeparatorLine);
    out.Line("COMPANY NAME : " + OneLine(settings.m_strRH_CompanyName));
    out.Line("DEVICE NAME : " + OneLine(settings.m_strRH_DeviceName));
    out.Line("OPERATOR : " + OneLine(settings.m_strRH_Operator));
    out.Line("OP.COND. : " + OneLine(settings.m_strRH_OpCond));
    out.Line(std::string_view("COMMENT : "));
    out.Line("TIME (BEGINNING OF MEASUREMENT) : " + OneLine(m_state.MeasStartText));
    line(QStringLiteral("LIMIT : ") + FormatShortest(RoundHalfEven(limit, 1)) + QStringLiteral(" [dBuV]"));
    line(QStringLiteral("Lq : ") + Fixed(r.m_dbl_Lq, 1));
    line(QStringLiteral("600msRule Used ? ") + TrueFalse(r.m_blnRule600Used));
    line(QStringLiteral("Number of refrigerator rule use : ") + QString::number(r.m_lngNumFridgeRules));
    line(QStringLiteral("CLICKS < 10MS : ") + QString::number(r.m_lng_Clicks10ms));
    line(QStringLiteral("CLICKS 10MS - 20MS : ") + QString::number(r.m_lng_Clicks10_20ms));
    line(QStringLiteral("CLICKS > 20MS : ") + QString::number(r.m_lng_Clicks20ms));
    line(QStringLiteral("CLICKS > Lq (NUMBER) : ") + QString::number(r.m_lngClicksLqNumber));
    line(QStringLiteral("CLICKS > Lq (PERCENT) : ") + FormatShortest(r.m_dblClicksLqPrcnt));
    line(QStringLiteral("CONT.DIST. : ") + QString::number(r.m_lng_ContDist));
    line(QStringLiteral("OVERLOAD : ") + TrueFalse(r.m_blnOverloadOccured));
    line(QStringLiteral("MISREPRESENTATION : ") + TrueFalse(r.m_blnMisrepresent));
    line(QStringLiteral("FREQUENCY : ") + FormatShortest(m_dblFrequency) + QStringLiteral(" [kHz]"));
    line(QStringLiteral("MEASTIME : ") + FormatShortest(settings.ExactMeasTime_us()) +
         QStringLiteral(" [us]"));
    line(QStringLiteral("DURATION : ") + FormatDuration(m_state.ElapsedSeconds));
    line(QStringLiteral("CLICK RATE : ") + Fixed(r.m_dbl_ClickRate, 2));
    line(QStringLiteral("RESULT : ") + r.GetStatusString());
    out.Line(kDisturbanceHeading);
    out.Line(kSeparatorLine);
    // The stored disturbance list, so a reloaded measurement keeps it.
    for (int32_t i = 0; i < m_intClickPosCnt; ++i) {
        std::string& b = out.buf();
        char t[8];
        b.append(t, std::to_chars(t, t + sizeof t, static_cast<int>(m_bytClickType[i])).ptr);
        b += ';';
        AppendPrintNumber(b, static_cast<int64_t>(m_lngClickPos[i]));
        b += kCrLf;
        out.MaybeFlush();
    }

    wait.Show(QStringLiteral("Saving results..."));
    wait.SetProgress(0);
    wait.ProcessEvents();

    const SampleView pk = MapPK();
    const SampleView qp = MapQP();
    const int64_t pkCount = pk.size();
    out.Line(kPkValues);
    AppendPrintNumber(out.buf(), pkCount);
    out.buf() += kCrLf;
    out.Line(kSeparatorLine);

    EventPacer pacer;
    int64_t lines = 0;
    bool aborted = wait.AbortRequested();
    auto writeValues = [&](const SampleView& values) {
        for (int64_t k = 0; k < values.size() && !aborted && !out.Failed(); ++k) {
            std::string& b = out.buf();
            AppendPrintNumber(b, values[k]);
            b += kCrLf;
            out.MaybeFlush();
            if (++lines % kPaceLines == 0 && pacer.Due()) {
                wait.ProcessEvents();
                wait.SetProgress(std::min(100, Percent(lines, pkCount)));
                aborted = wait.AbortRequested();
            }
        }
    };
    writeValues(pk);
    if (!aborted) {
        out.Line(kQpValues);
        out.Line(kSeparatorLine);
        writeValues(qp);
    }
    out.Flush();
    if (out.Failed()) ReportError(file.errorString(), kStyleExclamation, QStringLiteral("Error"));
    file.close();
    SeekPK(1);
    SeekQP(1);
    wait.Hide();
}

void SaveAllChannels(cProgramState& state, IMessages& messages, IWaitWindow& wait) {
    state.CreateResultBuffers();
    const int32_t channels = std::min<int32_t>(state.g_MeasSettings.ChannelCount(), 4);
    for (int32_t i = 1; i <= channels; ++i)
        state.g_ResultBuffer[i]->SaveMeasurement(messages, wait);
}

// ---- loading ----

void cResultBuffer::LoadMeasurement(IMessages& messages, IWaitWindow& wait, cMeasSettings& tmpSettings) {
    BusyGuard busy(m_state.MeasurementFileBusy);
    if (!busy.Acquired()) return;
    const int32_t n = m_lngChannel;
    if (messages.MsgBox(
            QStringLiteral("Warning! If a measurement is loaded, the current measurement Data will be "
                           "lost !\r\nContinue loading results for channel %1?")
                .arg(n),
            kMsgOkCancel, QStringLiteral("Warning")) != kResultOk) {
        return;
    }
    const std::optional<QString> chosen =
        messages.GetOpenFileName(QStringLiteral("Select a measurement file to load"), kFileFilter,
                                 m_state.LastLoadFolder + QStringLiteral("Channel %1 Results").arg(n));
    if (!chosen || chosen->isEmpty()) return;
    {
        const qsizetype slash =
            std::max(chosen->lastIndexOf(QLatin1Char('/')), chosen->lastIndexOf(QLatin1Char('\\')));
        m_state.LastLoadFolder = chosen->left(slash + 1);
    }

    QFile file(*chosen);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        ReportError(file.errorString(), kStyleExclamation, QStringLiteral("Error"));
        return;
    }
    LineReader reader(file);
    int32_t expected = 1;
    if (!CheckFileType(reader, expected)) {
        // Nothing has changed yet, and nothing will.
        messages.MsgBox(QStringLiteral("Incorrect File Type!"), kMsgOkOnly, QStringLiteral("Tarvex"));
        return;
    }
    if (reader.Failed()) ReportError(file.errorString(), kStyleExclamation, QStringLiteral("Error"));

    // Only a file that passed the check empties the display traces.
    ClearTraces();
    m_lngNextPK = m_lngNextQP = 1;
    m_PKPointFill = m_QPPointFill = 0;
    m_lngPKTraceIndex = m_lngQPTraceIndex = 0;
    m_lngExpectedCount = expected;

    wait.Show(QStringLiteral("Loading results..."));
    wait.SetProgress(0);
    wait.ProcessEvents();

    // Report facts and their side effects on the settings.
    reader.Rewind();
    FileHeader h;
    ReadHeader(reader, h);
    cMeasSettings& settings = m_state.g_MeasSettings;
    m_ReportFacts = std::move(h.facts);
    m_ReportFacts.Loaded = true;
    m_state.MeasStartText = m_ReportFacts.MeasStartText;
    if (h.measTime_us) {
        settings.SetAlterAnalysisMeasTime_us(*h.measTime_us);
        settings.m_blnUseAlterAnalMeasTime = true;
        tmpSettings.SetAlterAnalysisMeasTime_us(settings.ExactMeasTime_us());
        tmpSettings.m_blnUseAlterAnalMeasTime = true;
    } else {
        ReportError(QStringLiteral("MEASTIME \"%1\" is not a sample period").arg(h.measTimeText),
                    kStyleOkCancel, QStringLiteral("ERROR"));
    }
    m_state.ElapsedSeconds = h.duration_s;
    ApplyLoadedDuration(messages, tmpSettings, h.duration_s);
    settings.CopyFrom(tmpSettings);
    m_ReportFacts.lblCorrection = FormatShortest(settings.Correction);
    if (n >= 1 && n <= settings.ChannelCount()) {
        m_ReportFacts.lblPkMargin_ = FormatShortest(settings.GetChannelMeasSetting(n).dblPkMargin);
    }
    // The file carries type and start of each disturbance; durations and rule
    // codes of an earlier evaluation do not belong to it.
    std::fill(std::begin(m_UsedRule), std::end(m_UsedRule), 0);
    std::fill(std::begin(m_DurationOfClick), std::end(m_DurationOfClick), 0.0f);
    std::fill(std::begin(m_DurationOfSeparation), std::end(m_DurationOfSeparation), 0.0f);
    for (std::size_t i = 0; i < h.disturbances.size(); ++i) {
        m_bytClickType[i] = h.disturbances[i].first;
        m_lngClickPos[i] = h.disturbances[i].second;
    }
    m_intClickPosCnt = static_cast<int16_t>(h.disturbances.size());
    m_lngClicksNotStored = h.disturbancesNotStored;

    const double frequency = n >= 1 && n <= settings.ChannelCount()
                                 ? settings.GetChannelMeasSetting(n).Frequency_kHz()
                                 : m_dblFrequency;
    InitBuffer(n, frequency);

    // The samples: "PK-VALUES" has just been read.
    EventPacer pacer;
    int64_t lines = 0;
    int64_t badLines = 0;
    bool aborted = wait.AbortRequested();
    auto value = [&](std::string_view text) {
        bool ok = true;
        const double v = LeadingValue(text, ok);
        if (!ok && badLines++ == 0) {
            ReportError(QStringLiteral("Value line %1 cannot be converted: %2")
                            .arg(lines + 1)
                            .arg(Text(text.substr(0, 80))),
                        0, QStringLiteral("ERROR"));
        }
        return static_cast<float>(v);
    };
    auto pace = [&]() {
        if (++lines % kPaceLines == 0 && pacer.Due()) {
            wait.ProcessEvents();
            wait.SetProgress(Percent(lines, m_lngExpectedCount));
            aborted = wait.AbortRequested();
        }
    };
    std::optional<std::string_view> first = SkipCountAndSeparator(reader);
    std::string_view line;
    bool haveQp = false;  // `line` holds the first QP value line
    if (first && !aborted) {
        line = *first;
        for (;;) {
            if (line == kQpValues) {
                // The separator is skipped only when it is there.
                haveQp = reader.Next(line) && (line != kSeparatorLine || reader.Next(line));
                break;
            }
            m_sngLastLoadedValue = value(line);
            AppendPK(m_sngLastLoadedValue);
            pace();
            if (aborted || !reader.Next(line)) break;
        }
    }
    if (haveQp && !aborted) {
        for (;;) {
            m_sngLastLoadedValue = value(line);
            AppendQP(m_sngLastLoadedValue);
            pace();
            if (aborted || !reader.Next(line)) break;
        }
    }
    if (badLines > 1) {
        ReportError(QStringLiteral("%1 value lines could not be converted and were read as 0").arg(badLines),
                    0, QStringLiteral("ERROR"));
    }
    if (reader.Failed()) ReportError(file.errorString(), 0, QStringLiteral("ERROR"));
    m_PKFile.FlushWrites();
    m_QPFile.FlushWrites();
    SeekPK(1);
    SeekQP(1);
    wait.Hide();
    file.close();
}

void LoadAllChannels(cProgramState& state, IMessages& messages, IWaitWindow& wait,
                     cMeasSettings& tmpSettings) {
    state.CreateResultBuffers();
    const int32_t channels = std::min<int32_t>(state.g_MeasSettings.ChannelCount(), 4);
    for (int32_t i = 1; i <= channels; ++i) {
        cResultBuffer& buffer = *state.g_ResultBuffer[i];
        // A buffer never initialised still knows its channel for the file.
        if (buffer.GetChannelNumber() != i) {
            buffer.InitBuffer(i, state.g_MeasSettings.GetChannelMeasSetting(i).Frequency_kHz());
        }
        buffer.LoadMeasurement(messages, wait, tmpSettings);
    }
}

}  // namespace tarvex
