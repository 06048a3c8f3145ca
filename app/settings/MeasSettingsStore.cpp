// Store persistence of cMeasSettings. Each stored value is declared once in
// the table below (section, name, text form, default, field); writing walks
// the table in its order, reading takes the plain rows from it and then does
// the steps that depend on each other (channel list, attenuation, options).
#include <QStringList>
#include <functional>

#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "base/RegistryStore.h"
#include "settings/MeasSettings.h"

namespace tarvex {
namespace {

const QString kHeader = QStringLiteral("ReportHeader");
const QString kReport = QStringLiteral("ReportSettings");
const QString kMeas = QStringLiteral("MeasSettings");

// Gives channel n's subsection under MeasSettings; n is 1-based like GetChannelMeasSetting, so
// channel 2 is stored under "MeasSettings\ChannelSettings_2".
QString ChannelSection(int32_t n) {
    return QStringLiteral("MeasSettings\\ChannelSettings_") + QString::number(n);
}

// For flags the form only chooses the written text; both flag forms are read back through the same
// ToBoolStrict reader, so either text reads back as the same flag.
enum class Form { Text, Integer, Float, Flag10, FlagNeg };

// FlagNeg writes true as "-1", every other form as "1"; false is "0" in both cases.
QString FlagText(bool v, Form form) {
    if (form == Form::FlagNeg) return v ? QStringLiteral("-1") : QStringLiteral("0");
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// A field seen as text in its stored form; `read` is empty for values that are
// written but never read back, and returns false when the text does not convert.
struct Row {
    // Held by reference, so each row must point at one of the namespace-scope section strings
    // above, never at a temporary.
    const QString& section;
    const char* name;
    Form form;
    QString defaultText;
    std::function<QString(const cMeasSettings&)> write;
    std::function<bool(cMeasSettings&, const QString&)> read;
};

// Builds the writer and reader for an integer member. The reader stores only when ToInt32Strict
// converts, so a stored "abc" leaves the member unchanged and returns false.
template <typename T>
auto IntField(T cMeasSettings::*field) {
    return std::make_pair([field](const cMeasSettings& s) { return QString::number(s.*field); },
                          [field](cMeasSettings& s, const QString& t) {
                              const auto v = ToInt32Strict(t);
                              if (v) s.*field = *v;
                              return v.has_value();
                          });
}

auto DoubleField(double cMeasSettings::*field) {
    return std::make_pair([field](const cMeasSettings& s) { return FormatShortest(s.*field); },
                          [field](cMeasSettings& s, const QString& t) {
                              const auto v = ToDoubleStrict(t);
                              if (v) s.*field = *v;
                              return v.has_value();
                          });
}

// The form is captured only by the writer; the reader accepts any text ToBoolStrict converts,
// whichever form it was written in.
auto FlagField(bool cMeasSettings::*field, Form form) {
    return std::make_pair([field, form](const cMeasSettings& s) { return FlagText(s.*field, form); },
                          [field](cMeasSettings& s, const QString& t) {
                              const auto v = ToBoolStrict(t);
                              if (v) s.*field = *v;
                              return v.has_value();
                          });
}

// Text is taken as stored, including an empty string, so this reader never fails.
auto TextField(QString cMeasSettings::*field) {
    return std::make_pair([field](const cMeasSettings& s) { return s.*field; },
                          [field](cMeasSettings& s, const QString& t) {
                              s.*field = t;
                              return true;
                          });
}

template <typename Pair>
Row MakeRow(const QString& section, const char* name, Form form, const QString& def, Pair rw) {
    return Row{section, name, form, def, rw.first, rw.second};
}

// The reader stays empty, so ReadRow skips the row; no default text is needed because nothing
// reads it.
Row WriteOnly(const QString& section, const char* name, Form form,
              std::function<QString(const cMeasSettings&)> w) {
    return Row{section, name, form, QString(), std::move(w), {}};
}

// The table is built once, on the first call, so DefaultReportPath() is evaluated only then.
// Writing follows the vector's order.
const std::vector<Row>& Rows() {
    using S = cMeasSettings;
    static const std::vector<Row> rows = {
        MakeRow(kHeader, "CompanyName", Form::Text, "Enter company name", TextField(&S::m_strRH_CompanyName)),
        MakeRow(kHeader, "DeviceName", Form::Text, "Enter device name", TextField(&S::m_strRH_DeviceName)),
        MakeRow(kHeader, "Operator", Form::Text, "Enter operator name", TextField(&S::m_strRH_Operator)),
        MakeRow(kHeader, "OpCond", Form::Text, "Enter operation condition", TextField(&S::m_strRH_OpCond)),
        MakeRow(kHeader, "Comment", Form::Text,
                "### Change default entries for report header in\r\nSettings -> Report Header ... ###",
                TextField(&S::m_strRH_Comment)),
        MakeRow(kReport, "ReportPath", Form::Text, DefaultReportPath(), TextField(&S::m_strReportPath)),
        // Read into both report names.
        Row{kReport, "ReportName", Form::Text, "TVX_TestReport", [](const S& s) { return s.m_strReportName; },
            [](S& s, const QString& t) {
                // Both report names start as the stored name.
                s.m_strReportName = t;
                s.m_strReportNameTmp = t;
                return true;
            }},
        MakeRow(kMeas, "Duration_h", Form::Integer, "0", IntField(&S::Duration_h)),
        MakeRow(kMeas, "Duration_m", Form::Integer, "2", IntField(&S::Duration_m)),
        MakeRow(kMeas, "Duration_s", Form::Integer, "0", IntField(&S::Duration_s)),
        MakeRow(kMeas, "TestDurationNoClicks", Form::Integer, "40", IntField(&S::TestDurationNoClicks)),
        MakeRow(kMeas, "TestDurationType", Form::Flag10, "TRUE",
                FlagField(&S::TestDurationType, Form::Flag10)),
        MakeRow(kMeas, "blnAttenuation", Form::FlagNeg, "False",
                FlagField(&S::blnAttenuation, Form::FlagNeg)),
        // Read only in manual mode, after the channel list exists (see DeSerializeMeasSettings).
        WriteOnly(kMeas, "Attenuation", Form::Float,
                  [](const S& s) { return FormatShortest(s.HeldAttenuation()); }),
        WriteOnly(kMeas, "MeasTime_us", Form::Float,
                  [](const S& s) { return FormatShortest(s.MeasTime_us()); }),
        MakeRow(kMeas, "Correction", Form::Float, "0", DoubleField(&S::Correction)),
        MakeRow(kMeas, "LisnType", Form::Integer, "0", IntField(&S::m_eLisnType)),
        MakeRow(kMeas, "LisnPhase", Form::Integer, "0", IntField(&S::m_eLisnPhase)),
        MakeRow(kMeas, "LisnFilter", Form::Flag10, "0", FlagField(&S::m_blnLisnFilter, Form::Flag10)),
        MakeRow(kMeas, "FactorF", Form::Float, "1", DoubleField(&S::FactorF)),
        Row{kMeas, "dblUserDefinedClickRate", Form::Float, "0",
            [](const S& s) { return FormatShortest(s.dblUserDefinedClickRate()); },
            [](S& s, const QString& t) {
                // Goes through the setter because the click rate is a private member.
                const auto v = ToDoubleStrict(t);
                if (v) s.SetdblUserDefinedClickRate(*v);
                return v.has_value();
            }},
        MakeRow(kMeas, "lngSwitchingOperations", Form::Integer, "0", IntField(&S::lngSwitchingOperations)),
        MakeRow(kMeas, "N", Form::Integer, "0", IntField(&S::N_Type)),
        MakeRow(kMeas, "ClicksEnd", Form::Integer, "0", IntField(&S::m_ClicksEnd)),
        WriteOnly(kMeas, "Interpretation", Form::Integer,
                  [](const S& s) { return QString::number(s.m_Interpretation); }),
        MakeRow(kMeas, "Interpretation2", Form::Integer, "0", IntField(&S::m_lngInterpretation2)),
        MakeRow(kMeas, "Force_FFS", Form::Flag10, "False", FlagField(&S::m_ForceFFS, Form::Flag10)),
        MakeRow(kMeas, "No_Live_Analysis", Form::Flag10, "False",
                FlagField(&S::m_NoLiveAnalysis, Form::Flag10)),
        // The option holds for one run only, so the stored value is always "0".
        WriteOnly(kMeas, "RepetitiveIgniters", Form::Text, [](const S&) { return QStringLiteral("0"); }),
        MakeRow(kMeas, "DenanLaw", Form::Flag10, "False", FlagField(&S::m_blnDenanLaw, Form::Flag10)),
        MakeRow(kMeas, "FD_Type", Form::Integer, "2", IntField(&S::m_FDType)),
        MakeRow(kMeas, "Input_", Form::Integer, "1", IntField(&S::Input_)),
    };
    return rows;
}

// Reads one value; an unconvertible text leaves the field as it was.
void ReadRow(cRegistryStore& store, cMeasSettings& s, const Row& row) {
    // Write-only rows (Attenuation, MeasTime_us, Interpretation, RepetitiveIgniters) are skipped
    // here.
    if (!row.read) return;
    // The row's default text goes in as the fallback. The reader's result is ignored, so an
    // unconvertible text leaves the field as it was.
    const QString text = store.GetProgramSetting(row.section, QString::fromLatin1(row.name), row.defaultText);
    row.read(s, text);
}

template <typename Apply>
void ReadChannelValue(cRegistryStore& store, int32_t n, const char* name, const QString& def, Apply apply) {
    // Channel values are read from the channel's own section; `apply` converts the text and stores
    // it only on success.
    apply(store.GetProgramSetting(ChannelSection(n), QString::fromLatin1(name), def));
}

}  // namespace

bool cMeasSettings::SerializeMeasSettings(cRegistryStore& store) const {
    bool ok = true;
    // Each step is guarded on its own: a failing one is reported and writing goes on.
    auto step = [&ok](auto&& fn) { ok = RunStep(ReportPlain, fn) && ok; };
    for (const Row& row : Rows()) {
        // The Attenuation row writes HeldAttenuation(), so saving never triggers a receiver
        // exchange.
        step([&] { store.SaveProgramSetting(row.section, QString::fromLatin1(row.name), row.write(*this)); });
    }
    // Writes as many channels as the list holds; reading takes back four in four-channel mode,
    // otherwise one.
    for (int32_t n = 1; n <= ChannelCount(); ++n) {
        // All six values of a channel share one step, so a failure inside it skips only that
        // channel's remaining values.
        step([&] {
            const auto& ch = GetChannelMeasSetting(n);
            const QString sec = ChannelSection(n);
            // The frequency is written for every channel but read back only in one-channel mode.
            store.SaveProgramSetting(sec, QStringLiteral("Frequency_kHz"),
                                     FormatShortest(ch.Frequency_kHz()));
            store.SaveProgramSetting(sec, QStringLiteral("Color"), QString::number(ch.Color()));
            store.SaveProgramSetting(sec, QStringLiteral("Limit_dBuV"), FormatShortest(ch.Limit_dBuV));
            store.SaveProgramSetting(sec, QStringLiteral("dblPkMargin"), FormatShortest(ch.dblPkMargin));
            store.SaveProgramSetting(sec, QStringLiteral("blnActive"), FlagText(ch.blnActive, Form::FlagNeg));
            store.SaveProgramSetting(sec, QStringLiteral("dblChannelCorrection"),
                                     FormatShortest(ch.dblChannelCorrection));
        });
    }
    return ok;
}

bool cMeasSettings::DeSerializeMeasSettings(cRegistryStore& store, const QString& commandLine) {
    // The list is emptied first, so AddDefaultChannel appends from channel 1 and item i gets index
    // i.
    ChannelSettings.clear();
    // The plain rows come first: the channel defaults below need DenanLaw, and the channel count
    // needs Force_FFS.
    for (const Row& row : Rows())
        ReadRow(store, *this, row);
    // Only the command-line option turns this on, which fits the stored value always being "0".
    m_blnRepetitiveIgniters = false;
    // MCM_av is not read from the store; its value from before the call decides, together with the
    // stored Force_FFS.
    MCM = MCM_av && !m_ForceFFS;
    // The stored Interpretation is never read back; it is derived from FD_Type: 2 (Ed. 7) gives 1,
    // while 0 or 1 gives 2.
    m_Interpretation = InterpretationOf(m_FDType);

    for (int32_t n = 1; n <= (MCM ? 4 : 1); ++n) {
        // The channel starts from its defaults and stored values override them; the default limit
        // depends on the DenanLaw value just read.
        auto& ch = AddDefaultChannel(n, m_blnDenanLaw);
        // In four-channel mode the frequencies stay at the channel defaults, whatever the store
        // holds.
        if (!MCM) {
            ReadChannelValue(store, n, "Frequency_kHz", FormatShortest(ch.Frequency_kHz()),
                             [&](const QString& t) {
                                 if (const auto v = ToDoubleStrict(t)) ch.SetFrequency_kHz(*v);
                             });
        }
        // Each channel value falls back to the channel default when absent, and a text that does
        // not convert keeps the default.
        ReadChannelValue(store, n, "Limit_dBuV", FormatShortest(ch.Limit_dBuV), [&](const QString& t) {
            if (const auto v = ToDoubleStrict(t)) ch.Limit_dBuV = *v;
        });
        ReadChannelValue(store, n, "dblPkMargin", QStringLiteral("0"), [&](const QString& t) {
            if (const auto v = ToDoubleStrict(t)) ch.dblPkMargin = *v;
        });
        ReadChannelValue(store, n, "blnActive", QStringLiteral("True"), [&](const QString& t) {
            if (const auto v = ToBoolStrict(t)) ch.blnActive = *v;
        });
        ReadChannelValue(store, n, "dblChannelCorrection", QStringLiteral("0"), [&](const QString& t) {
            if (const auto v = ToDoubleStrict(t)) ch.dblChannelCorrection = *v;
        });
    }

    // The attenuation is read only after the channel list exists, because the automatic value is
    // derived from the channel limits.
    if (blnAttenuation) {
        const auto v = ToDoubleStrict(
            store.GetProgramSetting(kMeas, QStringLiteral("Attenuation"), QStringLiteral("10")));
        if (v) m_ManualAttenuation = *v;
    } else {
        // In automatic mode the held value, derived from the limits just read, is kept as the
        // manual value.
        m_ManualAttenuation = HeldAttenuation();
    }
    // The command line comes last, so its options override stored values and can trim the channel
    // list just built.
    ApplyCommandLine(commandLine);
    // Always true: a value that fails to convert only leaves its field as it was.
    return true;
}

namespace {

// The options among the command line's tokens: for each one taken, the
// index of its first token. Split at single blanks (two blanks in a row give
// an empty token); only the first d + 1 tokens are looked at, d being the
// number of "-" in the line.
enum class Option { ForceOneChannel, RepetitiveIgniters };
// For example, "-c s -m ri" has 2 dashes and tokens "-c","s","-m","ri". Here i runs from 0 to 2: i
// = 0 matches ForceOneChannel and i = 2 matches RepetitiveIgniters.
std::vector<std::pair<qsizetype, Option>> OptionsOf(const QStringList& t, qsizetype dashes) {
    std::vector<std::pair<qsizetype, Option>> found;
    for (qsizetype i = 0; i <= dashes && i + 1 < t.size(); ++i) {
        // Matching is exact and case-sensitive, and needs both tokens of the pair.
        if (t[i] == QLatin1String("-c") && t[i + 1] == QLatin1String("s")) {
            found.emplace_back(i, Option::ForceOneChannel);
        } else if (t[i] == QLatin1String("-m") && t[i + 1] == QLatin1String("ri")) {
            found.emplace_back(i, Option::RepetitiveIgniters);
        }
    }
    return found;
}

}  // namespace

void cMeasSettings::ApplyCommandLine(const QString& commandLine) {
    const QStringList t = commandLine.split(QLatin1Char(' '));
    // The token index is not needed here; options are applied in command-line order.
    for (const auto& [index, option] : OptionsOf(t, commandLine.count(QLatin1Char('-')))) {
        if (option == Option::ForceOneChannel) {
            MCM_av = false;
            MCM = false;
            // Force_FFS is one of the stored rows, so the forced one-channel mode is written with
            // the next save.
            m_ForceFFS = true;
            // Keeps channel 1 and its values read from the store.
            while (ChannelSettings.size() > 1)
                ChannelSettings.pop_back();
        } else {
            // Lasts for this run only: deserializing resets it and saving always writes "0".
            m_blnRepetitiveIgniters = true;
        }
    }
}

// For example, "-c s -x" gives tokens "-c","s","-x". "-c s" is taken and "-x" is returned. Option
// values such as "s" do not start with "-", so they are never listed.
QStringList UnknownCommandLineOptions(const QString& commandLine) {
    const QStringList t = commandLine.split(QLatin1Char(' '));
    std::vector<bool> taken(static_cast<std::size_t>(t.size()), false);
    for (const auto& [index, option] : OptionsOf(t, commandLine.count(QLatin1Char('-')))) {
        taken[static_cast<std::size_t>(index)] = true;
        // index + 1 always exists because OptionsOf matches only when i + 1 is below the token
        // count.
        taken[static_cast<std::size_t>(index + 1)] = true;
    }
    QStringList unknown;
    // Every token is checked here, including those past the d + 1 that OptionsOf looks at, so a
    // dash token out there is reported as unknown.
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!taken[static_cast<std::size_t>(i)] && t[i].startsWith(QLatin1Char('-'))) unknown << t[i];
    }
    return unknown;
}

}  // namespace tarvex
