// The layout of the measurement text file: its type check, its header both
// ways, and a look at a file without loading it.
#include "data/MeasurementFile.h"

#include <QFile>
#include <QRegularExpression>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/MainModule.h"
#include "base/Numbers.h"
#include "data/ResultBuffer.h"
#include "settings/MeasSettings.h"

namespace tarvex {

namespace {

constexpr std::string_view kReportFacts = "REPORT FACTS";
constexpr std::string_view kDisturbanceHeading = "TYPE AND POSITION OF DISTURBANCES";

// Labels of lines 3..25 in file order, as the type check compares them; each
// line is its label, a blank and its text.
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

}  // namespace

// ---- reading ----

bool CheckFileType(LineReader& reader, int32_t& expectedCount, QString* reason) {
    bool ok = true;
    std::string_view line;
    int32_t lineNo = 0;
    auto next = [&]() {
        ++lineNo;
        if (reader.Next(line)) return true;
        line = {};
        return false;
    };
    // Each check; the first that fails gives the reason.
    auto check = [&](bool passed, std::string_view expected) {
        if (!passed && ok && reason != nullptr) {
            const std::string_view found = line.substr(0, 40);
            *reason = QStringLiteral("line %1: expected \"%2\", found \"%3\"")
                          .arg(lineNo)
                          .arg(Text(expected), Text(found));
        }
        ok &= passed;
    };
    check(next() && line == kReportFacts, kReportFacts);
    check(next() && line == kSeparatorLine, kSeparatorLine);
    for (const auto& label : kLabels) {
        const bool got = next();
        check(got && StartsWith(line, label), label);
    }
    check(next() && line == kDisturbanceHeading, kDisturbanceHeading);
    check(next() && line == kSeparatorLine, kSeparatorLine);
    bool found = false;
    while (next()) {
        if (line == kPkValues) {
            found = true;
            break;
        }
    }
    if (!found && ok && reason != nullptr) *reason = QStringLiteral("no line \"PK-VALUES\"");
    ok &= found;
    expectedCount = 1;
    if (found && next() && line != kSeparatorLine) {
        // Only scales the progress display; nonsense counts give 1.
        const int32_t count = LeadingInt(line);
        expectedCount = count > 0 ? count : 1;
    }
    return ok;
}

QString QuotedLine(std::string_view line) {
    return QStringLiteral("\"") + Text(line.substr(0, 40)) + QStringLiteral("\"");
}

namespace {

// The longest sample period a file may give: beyond it every sample number
// would become a nonsense time.
constexpr double kMaxMeasTime_us = 1e6;

// A DURATION text as the saver writes it (FormatDuration): H:MM:SS, the
// hours of up to five digits. Nullopt for anything else.
std::optional<int32_t> ReadDuration(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\A([0-9]{1,5}):([0-5][0-9]):([0-5][0-9])\\z"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
}

// A MEASTIME text: a plain decimal number of microseconds (a point or a
// comma, no exponent: the saver never writes one) and, optionally, the unit
// "[us]". Nullopt for anything else.
std::optional<double> ReadMeasTime(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("\\A *([0-9]+(?:[.,][0-9]+)?) *(?:\\[us\\])? *\\z"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return ToDoubleStrict(m.captured(1));
}

}  // namespace

std::optional<FileHeader> ReadFileHeader(const QString& path) {
    QFile file(path);
    if (!OpenRegularFile(file).isEmpty()) return std::nullopt;
    LineReader reader(file);
    int32_t expected = 1;
    if (!CheckFileType(reader, expected)) return std::nullopt;
    reader.Rewind();
    FileHeader h;
    ReadHeader(reader, h);
    return h;
}

std::optional<double> HeaderValue(const QString& text, const char* unit) {
    QString t = text.trimmed();
    const QString bracket = QStringLiteral("[%1]").arg(QLatin1String(unit));
    if (t.endsWith(bracket, Qt::CaseInsensitive)) {
        t.chop(bracket.size());
    } else if (t.contains(QLatin1Char('['))) {
        return std::nullopt;
    }
    const std::optional<double> v = ToDoubleStrict(t.trimmed());
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

void ReadHeader(LineReader& reader, FileHeader& h) {
    std::string_view line;
    int32_t lineNo = 0;
    while (reader.Next(line)) {
        ++lineNo;
        if (StartsWith(line, kLabels[kCompany])) break;
    }
    auto damage = [&](const QString& what) {
        if (h.damage.isEmpty()) h.damage = QStringLiteral("line %1: %2").arg(lineNo).arg(what);
    };
    std::array<std::string_view, kLabels.size()> raw{};
    std::array<QString, kLabels.size()> text;
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        if (i > 0) {
            ++lineNo;
            if (!reader.Next(line)) line = {};
        }
        raw[i] = AfterLabel(line, static_cast<Label>(i));
        text[i] = Text(raw[i]);
        // The label as written: without " :" (or " ?") at its end.
        QString name = QString::fromLatin1(kLabels[i].data(), static_cast<qsizetype>(kLabels[i].size()));
        if (name.endsWith(QLatin1String(" :"))) name.chop(2);
        h.facts.Lines.emplace_back(name, text[i]);
        // Every sample time and the data time of the analysis come from these
        // two: a file that does not give them readably is damaged.
        if (i == kMeasTime) {
            // MEASTIME accepts a decimal point or comma: the fraction of the
            // sample period matters for every later analysis (the click mode
            // writes 491.699).
            const std::optional<double> v = ReadMeasTime(Text(line.substr(kLabels[i].size())));
            if (v && *v > 0 && *v <= kMaxMeasTime_us) {
                h.measTime_us = v;
            } else {
                damage(QStringLiteral("MEASTIME holds no sample period above 0 and up to %1 us: ")
                           .arg(FormatShortest(kMaxMeasTime_us)) +
                       QuotedLine(raw[i]));
            }
        }
        if (i == kDuration) {
            QString t = Text(line);
            t.remove(QLatin1String("DURATION :"));
            h.facts.Duration = t.trimmed();
            if (const std::optional<int32_t> d = ReadDuration(h.facts.Duration)) {
                h.duration_s = *d;
            } else {
                damage(QStringLiteral("DURATION holds no duration H:MM:SS: ") + QuotedLine(raw[i]));
            }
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

void SkipHeader(LineReader& reader) {
    std::string_view line;
    while (reader.Next(line) && line != kPkValues) {
    }
}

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

// ---- writing ----

void WriteHeader(TextWriter& out, const HeaderFacts& f) {
    const cMeasSettings& s = f.settings;
    const cTestResults& r = f.results;
    std::array<QString, kLabels.size()> text;  // the comment stays empty unless the file had one
    if (f.loaded != nullptr) {
        text[kCompany] = f.loaded->Company_name;
        text[kDevice] = f.loaded->Device_name;
        text[kOperator] = f.loaded->operator_name;
        text[kOpCond] = f.loaded->OperatingCond;
        text[kComment] = f.loaded->comment;
        text[kStartTime] = f.loaded->MeasStartText;
    } else {
        text[kCompany] = s.m_strRH_CompanyName;
        text[kDevice] = s.m_strRH_DeviceName;
        text[kOperator] = s.m_strRH_Operator;
        text[kOpCond] = s.m_strRH_OpCond;
        text[kStartTime] = f.measStartText;
    }
    text[kLimit] = FormatShortest(RoundHalfEven(f.limit_dBuV, 1)) + QStringLiteral(" [dBuV]");
    text[kLq] = Fixed(r.m_dbl_Lq, 1);
    text[kRule600] = TrueFalse(r.m_blnRule600Used);
    text[kFridge] = QString::number(r.m_lngNumFridgeRules);
    text[kClicks10] = QString::number(r.m_lng_Clicks10ms);
    text[kClicks10_20] = QString::number(r.m_lng_Clicks10_20ms);
    text[kClicks20] = QString::number(r.m_lng_Clicks20ms);
    text[kClicksLqNumber] = QString::number(r.m_lngClicksLqNumber);
    text[kClicksLqPercent] = FormatShortest(r.m_dblClicksLqPrcnt);
    text[kContDist] = QString::number(r.m_lng_ContDist);
    text[kOverload] = TrueFalse(r.m_blnOverloadOccured);
    text[kMisrepresentation] = TrueFalse(r.m_blnMisrepresent);
    text[kFrequency] = FormatShortest(f.frequency_kHz) + QStringLiteral(" [kHz]");
    text[kMeasTime] = FormatShortest(s.ExactMeasTime_us()) + QStringLiteral(" [us]");
    text[kDuration] = FormatDuration(f.elapsedSeconds);
    text[kClickRate] = Fixed(r.m_dbl_ClickRate, 2);
    text[kResult] = r.GetStatusString();

    out.Line(kReportFacts);
    out.Line(kSeparatorLine);
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        QByteArray line(kLabels[i].data(), static_cast<qsizetype>(kLabels[i].size()));
        line += ' ';
        line += OneLine(text[i]);
        out.Line(line);
    }
    out.Line(kDisturbanceHeading);
    out.Line(kSeparatorLine);
    std::string entry;
    for (std::size_t i = 0; i < f.types.size() && i < f.positions.size(); ++i) {
        char t[8];
        entry.assign(t, std::to_chars(t, t + sizeof t, static_cast<int>(f.types[i])).ptr);
        entry += ';';
        AppendPrintNumber(entry, static_cast<int64_t>(f.positions[i]));
        out.Line(entry);
    }
}

void WritePkHeading(TextWriter& out, int64_t count) {
    out.Line(kPkValues);
    std::string line;
    AppendPrintNumber(line, count);
    out.Line(line);
    out.Line(kSeparatorLine);
}

void WriteQpHeading(TextWriter& out) {
    out.Line(kQpValues);
    out.Line(kSeparatorLine);
}

// ---- inspecting ----

MeasurementFileInfo InspectMeasurementFile(const QString& path) {
    MeasurementFileInfo info;
    QFile file(path);
    if (const QString why = OpenRegularFile(file); !why.isEmpty()) {
        info.error = why;
        return info;
    }
    LineReader reader(file);
    QString reason;
    info.typeOk = CheckFileType(reader, info.expectedCount, &reason);
    if (!info.typeOk) {
        info.error = QStringLiteral("Incorrect File Type! ") + reason;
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
    reader.Rewind();
    const SectionCheck sections = CheckSampleSections(reader);
    info.pkSamples = sections.pkSamples;
    info.qpSamples = sections.qpSamples;
    // The header comes first in the file, and so does its damage.
    const QString damage = !h.damage.isEmpty() ? h.damage : sections.damage;
    if (!damage.isEmpty()) info.error = QStringLiteral("damaged, not loaded: ") + damage;
    if (reader.Failed() || sections.readFailed) info.error = file.errorString();
    return info;
}

}  // namespace tarvex
