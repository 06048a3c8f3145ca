// Saving and loading the measurement text file of one channel.
#include "data/MeasurementFile.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "base/ErrorSink.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"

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

// [-]w / 10^decimals, correctly rounded: an exact integer (w < 10^15) divided
// by an exact power of ten, as the general reader gives it.
inline double ExactDecimal(uint64_t w, int decimals, bool negative) {
    static constexpr double kPow10[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double v = static_cast<double>(w) / kPow10[decimals];
    return negative ? -v : v;
}

constexpr uint64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// The bytes at `p` as a word, the first byte lowest.
inline uint64_t LoadWord(const char* p) {
    uint64_t w = 0;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// The run of decimal digits at `p` (8 readable bytes): its length, 8 when
// there are 8 or more (`value` then unset), else its value in `value`.
inline int DigitRun(const char* p, uint64_t& value) {
    const uint64_t t = LoadWord(p) - 0x3030303030303030u;
    // A byte that is no digit has t >= 10 (or wrapped below 0): the high bit
    // of t or of t + 0x76 is set. Bytes behind it may be garbled by borrows
    // and carries; only the first counts.
    const uint64_t other = (t | (t + 0x7676767676767676u)) & 0x8080808080808080u;
    if (other == 0) return 8;
    const int n = std::countr_zero(other) / 8;
    if (n == 0) {
        value = 0;
        return 0;
    }
    // The n digit values as the last n bytes of a word of 8, zeros ahead, then
    // combined pairwise: 8 digits to 4 of 2, to 2 of 4, to one number.
    uint64_t d = t << (8 * (8 - n));
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFu;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFu;
    value = (d * 10000 + (d >> 32)) & 0xFFFFFFFFu;
    return n;
}

// A value line in its common form (see LineReader::CommonValues) from `s`
// (32 readable bytes) to the "\n" at `nl`: true and its value in `v`.
inline bool CommonValue(const char* s, const char* nl, double& v) {
    std::size_t j = 0;
    while (s[j] == ' ' || s[j] == '\t') {
        if (++j > 8) return false;
    }
    const bool negative = s[j] == '-';
    j += negative ? 1 : 0;
    // Integer and fraction digits, up to 7 each, eight bytes at a time.
    uint64_t integer = 0, fraction = 0;
    const int intDigits = DigitRun(s + j, integer);
    if (intDigits == 0 || intDigits == 8) return false;
    j += static_cast<std::size_t>(intDigits);
    int decimals = 0;
    if (s[j] == '.' || s[j] == ',') {
        decimals = DigitRun(s + j + 1, fraction);
        if (decimals == 8) return false;
        j += 1 + static_cast<std::size_t>(decimals);
    }
    if (s[j] == ' ') ++j;
    if (s[j] == '\r') ++j;
    if (s + j != nl) return false;
    v = ExactDecimal(integer * kPow10Int[decimals] + fraction, decimals, negative);
    return true;
}

// The shape the program itself writes: a blank or "-", then integer digits, a
// point or comma and fraction digits that together fit the next 8 bytes, then
// the line end with or without one blank ahead. Gives what CommonValue gives
// for such a line, in one pass over one word; false for any other shape (the
// caller then asks CommonValue). `s` has 32 readable bytes.
inline bool WrittenValue(const char* s, const char* nl, double& v) {
    constexpr uint64_t kHigh = 0x8080808080808080u;
    const bool negative = s[0] == '-';
    if (s[0] != ' ' && !negative) return false;
    const uint64_t x = LoadWord(s + 1);
    // The high bit of each byte that is an ASCII digit, exactly: the sums
    // stay inside their bytes.
    const uint64_t low7 = x & 0x7F7F7F7F7F7F7F7Fu;
    const uint64_t atLeast0 = low7 + 0x5050505050505050u;  // high bit: >= '0'
    const uint64_t above9 = low7 + 0x4646464646464646u;    // high bit: > '9'
    const uint64_t digit = atLeast0 & ~above9 & ~x & kHigh;
    const uint64_t other = ~digit & kHigh;
    // 1 to 7 integer digits, then a point or comma.
    if (other == 0 || (other & 0x80) != 0) return false;
    const int intDigits = std::countr_zero(other) / 8;
    const char point = static_cast<char>(x >> (8 * intDigits));
    if ((point | 2) != '.') return false;  // '.' or ','
    // The fraction digits run up to the next byte that is no digit, or to the
    // end of the word: a digit after that makes the line end check fail.
    const uint64_t afterPoint = other & (other - 1);
    const int end = std::countr_zero(afterPoint) / 8;  // 8 when none
    std::size_t j = 1 + static_cast<std::size_t>(end);
    if (s[j] == ' ') ++j;
    if (s[j] == '\r') ++j;
    if (s + j != nl) return false;
    // The digit values with the point taken out, the last one in the top
    // byte (the bytes from `end` on are shifted out).
    const uint64_t values = x & 0x0F0F0F0F0F0F0F0Fu;
    const uint64_t throughPoint = other ^ (other - 1);  // every bit up to the point's high bit
    const uint64_t joined = ((values & (throughPoint >> 8)) << 8) | (values & ~throughPoint);
    uint64_t d = joined << (64 - 8 * end);
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFu;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFu;
    const uint64_t w = (d * 10000 + (d >> 32)) & 0xFFFFFFFFu;
    const int decimals = end - intDigits - 1;
    v = ExactDecimal(w, decimals, negative);
    return true;
}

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

    // Value lines in their common form read straight from the buffer, up to
    // `max` of them into `out`: up to 8 blanks or tabs, an optional "-", 1 to
    // 7 digits, optionally a point or comma and up to 7 digits, then the line
    // end with or without one blank ahead. Each value is what LeadingValue
    // gives for its line. Stops ahead of any other line and near the end of
    // the buffer (Next() takes those); returns how many were read.
    std::size_t CommonValues(float* out, std::size_t max) {
        // Line ends are found 8 bytes at a time, apart from the parsing, so
        // that lines do not wait for each other's parse. The parser reads up
        // to 32 bytes from a line start, which is at most 8 bytes past a scan
        // position.
        if (m_end - m_pos < 64) return 0;
        const char* const base = m_buf.data();
        const char* const limit = base + m_end - 40;
        const char* line = base + m_pos;
        std::size_t n = 0;
        for (const char* scan = line; n < max && scan < limit; scan += 8) {
            const uint64_t x = LoadWord(scan) ^ 0x0A0A0A0A0A0A0A0Au;
            // The high bit of each "\n" byte, exactly (no carries between bytes).
            uint64_t ends = ~(((x & 0x7F7F7F7F7F7F7F7Fu) + 0x7F7F7F7F7F7F7F7Fu) | x) & 0x8080808080808080u;
            while (ends != 0) {
                const char* const nl = scan + std::countr_zero(ends) / 8;
                ends &= ends - 1;
                double v = 0;
                if (!WrittenValue(line, nl, v) && !CommonValue(line, nl, v)) {
                    m_pos = static_cast<std::size_t>(line - base);
                    return n;
                }
                out[n++] = static_cast<float>(v);
                line = nl + 1;
                if (n == max) break;
            }
        }
        m_pos = static_cast<std::size_t>(line - base);
        return n;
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
        // The character after ";" is the sign or blank place of the number and
        // is always skipped, as older versions do: "2;-15000" reads 15000.
        const int32_t position = LeadingInt(line.substr(std::min(line.size(), semi + 2)));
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

// Writes through one large buffer, one write call per MiB; remembers the
// first failure.
class TextWriter {
public:
    // Bytes Room() always leaves free: a value line, or a disturbance line.
    static constexpr std::size_t kRoom = 64;

    explicit TextWriter(QFile& file) : m_file(file), m_buf(kFlushAt + kRoom) {}
    void Line(std::string_view s) {
        Append(s);
        Append(kCrLf);
    }
    void Line(const QByteArray& s) {
        Line(std::string_view(s.constData(), static_cast<std::size_t>(s.size())));
    }
    void Append(std::string_view s) {
        while (!s.empty()) {
            const std::size_t take = std::min(s.size(), m_buf.size() - m_len);
            std::memcpy(m_buf.data() + m_len, s.data(), take);
            m_len += take;
            s.remove_prefix(take);
            if (m_len == m_buf.size()) Flush();
        }
        MaybeFlush();
    }
    // Where the next bytes go: at least kRoom of them, handed back by Commit().
    char* Room() { return m_buf.data() + m_len; }
    void Commit(const char* end) {
        m_len = static_cast<std::size_t>(end - m_buf.data());
        MaybeFlush();
    }
    bool Flush() {
        if (m_len > 0 && !m_failed) {
            const auto n = static_cast<int64_t>(m_len);
            if (m_file.write(m_buf.data(), n) != n) m_failed = true;
        }
        m_len = 0;
        return !m_failed;
    }
    bool Failed() const { return m_failed; }

private:
    void MaybeFlush() {
        if (m_len >= kFlushAt) Flush();
    }

    static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    QFile& m_file;
    std::vector<char> m_buf;
    std::size_t m_len = 0;  // bytes waiting in m_buf, never more than kFlushAt - 1 + kRoom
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

// Stores the bytes of `w` lowest first.
inline void StoreWord(char* out, uint64_t w) {
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    std::memcpy(out, &w, 8);
}

// "%.7g" of a float in [1e-3, 1e7) with exact integer arithmetic: a saved
// four-hour channel has 57.6 million of them and the general formatter costs
// several times more. Writes up to 16 bytes at `out` (some past the number);
// returns the end of the number, or nullptr (use the general formatter)
// outside that range or when rounding carries into the exponent form.
char* SevenDigits(float a, char* out) {
    static constexpr double kPow10[] = {1e-3, 1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    static constexpr uint64_t kInt10[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};
    if (!(a >= 0.001f && a < 1e7f)) return nullptr;  // 0.001f is the least float >= 1e-3
    // a = M / 2^shift exactly, with the 24-bit significand M (a is normal here).
    const uint32_t bits = std::bit_cast<uint32_t>(a);
    const int biased = static_cast<int>(bits >> 23);
    const int shift = 150 - biased;
    if (shift <= 0) return nullptr;
    const uint64_t M = (bits & 0x7FFFFF) | 0x800000;
    // 10^e <= a < 10^(e+1): 2^p <= a < 2^(p+1) leaves floor(p log10 2) or one more.
    int e = ((biased - 127) * 1233) >> 12;
    if (static_cast<double>(a) >= kPow10[e + 4]) ++e;
    const uint64_t N = M * kInt10[6 - e];  // < 2^24 * 10^9 < 2^54
    uint64_t m = N >> shift;               // a * 10^(6-e): 7 integer digits
    const uint64_t rem = N & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    // Halves to even, as printf; without a branch, which random digits would
    // mispredict half of the time.
    m += static_cast<uint64_t>(rem > half) | (static_cast<uint64_t>(rem == half) & m & 1);
    if (m >= 10000000) return nullptr;  // carries into the exponent form
    // The 7 digits as bytes of one word, first digit lowest, built in
    // registers: lanes of 4, then 2, then 1 digit (m has a leading 0 digit
    // in the top lane, dropped at the end).
    const uint64_t quads = (m / 10000) | ((m % 10000) << 32);
    const uint64_t hundreds = ((quads * 5243) >> 19) & 0x0000007F0000007Fu;  // lane / 100 below 10^4
    const uint64_t pairs = hundreds | ((quads - hundreds * 100) << 16);
    const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;  // lane / 10 below 100
    const uint64_t digits = (tens | ((pairs - tens * 10) << 8)) >> 8;   // values 0..9, byte 7 zero
    uint64_t text = digits + 0x0030303030303030u;
    // Digits up to the last one that is not 0 (the first never is).
    const int kept = 8 - std::countl_zero(digits) / 8;
    if (e == 6) {
        StoreWord(out, text);  // an integer of 7 digits
        return out + 7;
    }
    if (e >= 0) {
        // Integer digits, ".", fraction digits: 8 bytes.
        const int point = 8 * (e + 1);
        const uint64_t integer = text & ((uint64_t{1} << point) - 1);
        text = integer | (uint64_t{'.'} << point) | ((text >> point) << (point + 8));
        StoreWord(out, text);
        const int fraction = kept - (e + 1);
        return fraction > 0 ? out + e + 2 + fraction : out + e + 1;
    }
    std::memcpy(out, "0.00", 4);
    StoreWord(out + 1 - e, text);
    return out + 1 - e + kept;
}

// The print-a-number form of a sample at `out`, which has kPrintNumberRoom
// bytes; returns the end.
constexpr std::size_t kPrintNumberRoom = 32;
char* PrintNumber(char* out, float value) {
    *out++ = std::signbit(value) && value != 0 ? '-' : ' ';
    const float a = std::fabs(value);
    char* end = SevenDigits(a, out);
    if (!end) end = std::to_chars(out, out + 24, a, std::chars_format::general, 7).ptr;
    *end++ = ' ';
    return end;
}

}  // namespace

void AppendPrintNumber(std::string& out, float value) {
    char buf[kPrintNumberRoom];
    out.append(buf, PrintNumber(buf, value));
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
            return ExactDecimal(w, decimals, negative);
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
        ReportError(file.errorString(), kMsgExclamation, QStringLiteral("Error"));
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
    std::string entry;
    for (int32_t i = 0; i < m_intClickPosCnt; ++i) {
        char t[8];
        entry.assign(t, std::to_chars(t, t + sizeof t, static_cast<int>(m_bytClickType[i])).ptr);
        entry += ';';
        AppendPrintNumber(entry, static_cast<int64_t>(m_lngClickPos[i]));
        out.Line(entry);
    }

    wait.Show(QStringLiteral("Saving results..."));
    wait.SetProgress(0);
    wait.ProcessEvents();

    const SampleView pk = MapPK();
    const SampleView qp = MapQP();
    const int64_t pkCount = pk.size();
    out.Line(kPkValues);
    entry.clear();
    AppendPrintNumber(entry, pkCount);
    out.Line(entry);
    out.Line(kSeparatorLine);

    EventPacer pacer;
    int64_t lines = 0;
    bool aborted = wait.AbortRequested();
    auto writeValues = [&](const SampleView& values) {
        const float* v = values.data();
        int64_t left = values.size();
        while (left > 0 && !aborted && !out.Failed()) {
            // Up to the next multiple of kPaceLines lines, where events may run.
            const int64_t chunk = std::min(left, kPaceLines - lines % kPaceLines);
            for (int64_t k = 0; k < chunk; ++k) {
                static_assert(kPrintNumberRoom + 2 <= TextWriter::kRoom);
                char* p = PrintNumber(out.Room(), v[k]);
                p[0] = '\r';
                p[1] = '\n';
                out.Commit(p + 2);
            }
            v += chunk;
            left -= chunk;
            lines += chunk;
            if (lines % kPaceLines == 0 && pacer.Due()) {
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
    if (out.Failed()) ReportError(file.errorString(), kMsgExclamation, QStringLiteral("Error"));
    file.close();
    SeekPK(1);
    SeekQP(1);
    wait.Hide();
}

void SaveAllChannels(cMeasurementData& state, IMessages& messages, IWaitWindow& wait) {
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
        ReportError(file.errorString(), kMsgExclamation, QStringLiteral("Error"));
        return;
    }
    LineReader reader(file);
    int32_t expected = 1;
    if (!CheckFileType(reader, expected)) {
        // Nothing has changed yet, and nothing will.
        messages.MsgBox(QStringLiteral("Incorrect File Type!"), kMsgOkOnly, QStringLiteral("Tarvex"));
        return;
    }
    if (reader.Failed()) ReportError(file.errorString(), kMsgExclamation, QStringLiteral("Error"));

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
                    kMsgOkCancel, QStringLiteral("ERROR"));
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
    // Values go to the buffer in blocks, which are complete whenever events
    // may run and at the end of each trace.
    std::vector<float> block(static_cast<std::size_t>(kPaceLines));
    int64_t blockFill = 0;
    auto flush = [&](bool pk) {
        if (blockFill == 0) return;
        if (pk) {
            AppendPKBlock(block.data(), blockFill);
        } else {
            AppendQPBlock(block.data(), blockFill);
        }
        m_sngLastLoadedValue = block[static_cast<std::size_t>(blockFill - 1)];
        blockFill = 0;
    };
    auto value = [&](std::string_view text, bool pk) {
        bool ok = true;
        const double v = LeadingValue(text, ok);
        if (!ok && badLines++ == 0) {
            flush(pk);  // the samples before it are in the buffer, as the message shows
            ReportError(QStringLiteral("Value line %1 cannot be converted: %2")
                            .arg(lines + 1)
                            .arg(Text(text.substr(0, 80))),
                        0, QStringLiteral("ERROR"));
        }
        return static_cast<float>(v);
    };
    // After every kPaceLines lines: the block goes to the buffer, and events
    // run when the pacer says so.
    auto pacePoint = [&](bool pk) {
        flush(pk);
        if (pacer.Due()) {
            wait.ProcessEvents();
            wait.SetProgress(Percent(lines, m_lngExpectedCount));
            aborted = wait.AbortRequested();
        }
    };
    auto store = [&](bool pk, float v) {
        block[static_cast<std::size_t>(blockFill++)] = v;
        if (++lines % kPaceLines == 0) pacePoint(pk);
    };
    // The value lines of one trace from `line` on. True at "QP-VALUES" in the
    // PK section; false at the end of the file or on abort.
    auto readTrace = [&](std::string_view line, bool pk) {
        bool qpHeading = false;
        for (;;) {
            if (pk && line == kQpValues) {
                qpHeading = true;
                break;
            }
            store(pk, value(line, pk));
            // Common lines in runs up to the next pace point.
            while (!aborted) {
                const int64_t room = kPaceLines - lines % kPaceLines;
                const auto got = static_cast<int64_t>(
                    reader.CommonValues(block.data() + blockFill, static_cast<std::size_t>(room)));
                blockFill += got;
                lines += got;
                if (got < room) break;
                pacePoint(pk);
            }
            if (aborted || !reader.Next(line)) break;
        }
        flush(pk);
        return qpHeading;
    };
    std::optional<std::string_view> first = SkipCountAndSeparator(reader);
    std::string_view line;
    // The separator after "QP-VALUES" is skipped only when it is there.
    if (first && !aborted && readTrace(*first, true) && reader.Next(line) &&
        (line != kSeparatorLine || reader.Next(line))) {
        readTrace(line, false);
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

void LoadAllChannels(cMeasurementData& state, IMessages& messages, IWaitWindow& wait,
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
