/*
 * Registers the measurement options on a CLI11 command and lays them over a cMeasSettings. Add
 * binds each option to a MeasOptions field and keeps the CLI::Option pointers, whose count() later
 * tells which options the user actually gave. LoadSettingsFile checks a --settings file's text
 * with CheckSettingsText before the registry store reads a temporary copy of it. ApplyMeasOptions
 * then writes the options over the settings. Without a settings file every option's value is
 * written, defaults included; with one, only the options given are written. ParseList and
 * EditionOption convert and check single values, and every refusal goes through Fail with a
 * one-line message.
 */
#include "MeasOptions.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "CliCommon.h"
#include "base/Numbers.h"
#include "base/RegistryStore.h"
#include "settings/MeasSettings.h"

namespace tarvex::cli {

// The kept pointers (editionOpt and the others) are what ApplyMeasOptions queries with count(), so
// each option whose default must not override a settings file needs one.
void MeasOptions::Add(CLI::App* cmd, bool measurementFiles) {
    editionOpt = cmd->add_option("--edition", edition, "CISPR 14-1 edition: 5, 6 or 7 (default 7)");
    cmd->add_option("--limit", limits, "Limit L in dBuV: one value for every channel or one per channel");
    cmd->add_option("--margin", margins, "PK margin in dB: one value for every channel or one per channel");
    frequencyOpt = cmd->add_option("--frequency", frequency,
                                   "Channel 1 frequency in kHz, one-channel mode (default 150)");
    nTypeOpt = cmd->add_option("--n-type", nType,
                               "How N is determined: 0 measured (default), 1 entered, 2 from switching "
                               "operations; 1 and 2 need --click-rate")
                   ->check(CLI::Range(0, 2));
    clickRateOpt =
        cmd->add_option("--click-rate", clickRate, "Click rate N per minute, with --n-type 1 or 2 only");
    cmd->add_flag("--repetitive-igniters", repetitiveIgniters, "Evaluate as repetitive igniters");
    maxClicksOpt =
        cmd->add_option("--max-clicks-above-lq", maxClicksAboveLq,
                        "Maximum number of clicks above Lq (interpretation 2, 0 or more, default 0)");
    cmd->add_option(
        "--settings", settingsFile,
        "Start from this settings file (store format; one that is none, or holds a value that does "
        "not read, is refused); options override it");
    // Only commands that analyse files get --settings-from-files; for the others settingsFromFiles
    // keeps its default false.
    if (measurementFiles) {
        cmd->add_flag("--settings-from-files", settingsFromFiles,
                      "Take each channel's frequency and limit from its measurement file (FREQUENCY, LIMIT)");
    }
}

std::string OneLine(const QString& message) {
    // The copy is needed because replace works in place and message is const; "Too high\r\nRange 0
    // to 100" becomes "Too high; Range 0 to 100".
    return QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("; ")).toStdString();
}

namespace {

// The sections of the store a settings file may hold, and the keys whose
// values the settings read as numbers or as flags. The store's reading
// keeps the default for a value it cannot read; a file given on the command
// line is refused instead, so that no run goes on with a value the user
// did not give.
const char* const kSections[] = {"General", "MeasSettings", "ReportHeader", "ReportSettings", "Startup"};
// Matched against the last part of a key, and only within sections whose name starts with
// MeasSettings.
const char* const kNumbers[] = {"Duration_h",
                                "Duration_m",
                                "Duration_s",
                                "TestDurationNoClicks",
                                "Attenuation",
                                "MeasTime_us",
                                "Correction",
                                "LisnType",
                                "LisnPhase",
                                "FactorF",
                                "dblUserDefinedClickRate",
                                "lngSwitchingOperations",
                                "N",
                                "ClicksEnd",
                                "Interpretation",
                                "Interpretation2",
                                "FD_Type",
                                "Input_",
                                "Frequency_kHz",
                                "Color",
                                "Limit_dBuV",
                                "dblPkMargin",
                                "dblChannelCorrection"};
const char* const kFlags[] = {"TestDurationType", "blnAttenuation", "LisnFilter", "Force_FFS",
                              "No_Live_Analysis", "DenanLaw",       "blnActive"};

// Exact, case-sensitive comparison with each listed name.
bool OneOf(const QString& name, const auto& list) {
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char* k) { return name == QLatin1String(k); });
}

// "MeasSettings\ChannelSettings_2" or "MeasSettings/ChannelSettings_2".
bool ChannelSection(const QString& section) {
    // \A and \z make the pattern match the whole section name, so only channels 1 to 4 pass; the
    // static regex is compiled once.
    static const QRegularExpression re(QStringLiteral("\\AMeasSettings[\\\\/]ChannelSettings_[1-4]\\z"));
    return re.match(section).hasMatch();
}

std::string Cut(const QString& text) {
    // Texts over 40 characters are cut to their first 40 plus "..." so a long line cannot flood
    // the message.
    return Shown((text.size() > 40 ? text.left(40) + QStringLiteral("...") : text).toStdString());
}

// Refuses (Fail, naming the file and the line, key, value or section) a
// --settings file that is not one: binary data, a measurement file, a line
// that is no setting, a section the store does not have, a number or a flag
// that does not read as one.
void CheckSettingsText(const std::string& file, const QByteArray& bytes) {
    // The whole file is scanned before it is decoded; tab, CR and LF are allowed, and other
    // control bytes and DEL mark binary data. The byte index is reported counting from 0.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f)
            Fail(file + ": binary data (byte " + std::to_string(i) + "), not a settings file");
    }
    // Split on LF only; the CR of a CRLF line is removed by trimmed() below.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // Keys before any header fall under General, which is not a MeasSettings section, so their
    // values are not type-checked.
    QString section = QStringLiteral("General");
    bool any = false;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        const std::string at = file + ":" + std::to_string(n + 1) + ": ";
        // Blank lines and lines starting with ; or # are skipped, so they count neither as a
        // setting nor as an error.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // A trimmed line reading exactly REPORT FACTS, anywhere in the file, marks a measurement
        // file.
        if (line == QLatin1String("REPORT FACTS"))
            Fail(file + ": a measurement file, not a settings file (give it as a measurement file)");
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // "[ MeasSettings ]" yields "MeasSettings"; inner spaces are trimmed as well.
            section = line.mid(1, line.size() - 2).trimmed();
            if (!OneOf(section, kSections) && !ChannelSection(section)) {
                Fail(at + "section [" + Cut(section) +
                     "] is none of a settings file's: [MeasSettings], [ReportHeader], [ReportSettings]");
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 covers both a line with no '=' (-1) and an empty key such as "=5" (0).
        if (eq <= 0) Fail(at + "\"" + Cut(line) + "\" is no setting (key=value)");
        // Only a key=value line sets this; a file of headers and comments alone is refused after
        // the loop.
        any = true;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // Only a pair of quotes enclosing the whole value is stripped; a lone quote stays part of
        // the value.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // The part after the last slash or backslash is checked, so "ChannelSettings_2\Limit_dBuV"
        // is checked as Limit_dBuV.
        const QString name = key.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
        // startsWith also covers the channel sections such as "MeasSettings\ChannelSettings_2".
        const bool measured = section.startsWith(QLatin1String("MeasSettings"));
        if (measured && OneOf(name, kNumbers)) {
            const std::optional<double> v = ToDoubleStrict(value);
            // isfinite refuses infinity and NaN even where they parse as doubles.
            if (!v || !std::isfinite(*v))
                Fail(at + Cut(key) + "=" + Cut(value) + ": \"" + Cut(value) + "\" is not a number");
        } else if (measured && OneOf(name, kFlags) && !ToBoolStrict(value)) {
            Fail(at + Cut(key) + "=" + Cut(value) + ": \"" + Cut(value) + "\" is not True or False");
        }
    }
    if (!any) Fail(file + ": holds no settings (key=value lines under [MeasSettings])");
}

}  // namespace

void LoadSettingsFile(cMeasSettings& s, const std::string& file, const QString& commandLine) {
    const QString path = FilePath(file);
    // Tested before opening, so a folder and a missing or unreadable path get the same message.
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) Fail(file + ": cannot be read");
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) Fail(file + ": cannot be read");
        // A settings file is small: a larger one is not one (and is not read whole).
        constexpr qint64 kSettingsBytesMost = 1 << 20;
        // The size is checked before readAll, so at most 1 MiB is ever read into memory.
        if (f.size() > kSettingsBytesMost) Fail(file + ": larger than 1 MB, not a settings file");
        CheckSettingsText(file, f.readAll());
    }
    // A store of its own on a copy, so reading never changes the given file.
    QTemporaryDir config;
    const QString ini = config.path() + QStringLiteral("/Tarvex.ini");
    // The copy lives in a QTemporaryDir, which removes it when this function returns.
    if (!config.isValid() || !QFile::copy(path, ini)) Fail(file + ": cannot be read");
    cRegistryStore store = cRegistryStore::ForProgramFile(ini);
    s.DeSerializeMeasSettings(store, commandLine);
}

std::vector<double> ParseList(const std::string& text, int32_t channels, const char* what,
                              SettingEntry entry) {
    std::vector<double> values;
    // Each comma-separated item must be a number, so an empty item, as in "60,,70", is refused.
    for (const QString& item : Q(text).split(QLatin1Char(','))) {
        const std::optional<double> v = ToDoubleStrict(item);
        if (!v || !std::isfinite(*v))
            Fail(std::string("--") + what + ": \"" + item.toStdString() + "\" is not a number");
        if (const auto refusal = RefuseEntry(entry, *v))
            Fail(std::string("--") + what + ": " + item.trimmed().toStdString() + ": " + OneLine(*refusal));
        values.push_back(*v);
    }
    // A single value fills every channel: "60" with 4 channels gives {60,60,60,60}, while "60,70"
    // with 4 channels fails the count check below.
    if (values.size() == 1) values.resize(static_cast<size_t>(channels), values[0]);
    if (static_cast<int32_t>(values.size()) != channels) {
        Fail(std::string("--") + what + " needs one value or one per channel (" + std::to_string(channels) +
             ")");
    }
    return values;
}

int32_t EditionOption(const std::string& edition) {
    const std::optional<int32_t> code = EditionCode(Q(edition));
    if (!code) Fail("--edition: \"" + edition + "\": " + OneLine(QString::fromLatin1(kEditionRefusal)));
    return *code;
}

void ApplyMeasOptions(cMeasSettings& s, const MeasOptions& o) {
    // True when --settings was given, whether or not the file was loaded before this call.
    const bool fromFile = o.FromFile();
    const bool fourChannels = s.ChannelCount() == 4;
    auto given = [&](const CLI::Option* opt) { return !fromFile || opt->count() > 0; };
    if (given(o.editionOpt)) s.m_FDType = EditionOption(o.edition);
    // The interpretation is always re-derived from the edition, including an edition read from the
    // file.
    s.m_Interpretation = cMeasSettings::InterpretationOf(s.m_FDType);
    // N entered or derived without its rate would silently be N = 0, the most
    // lenient Lq; a rate while N is measured would silently be ignored.
    const bool rateGiven = o.clickRateOpt->count() > 0;
    // With a settings file the rate may come from the file, so the pairing is only demanded
    // without one.
    if (o.nTypeOpt->count() > 0 && o.nType != 0 && !rateGiven && !fromFile) {
        Fail("--n-type " + std::to_string(o.nType) +
             ": N is entered or derived, give it with --click-rate (--n-type 1 or 2 and --click-rate go "
             "together)");
    }
    if (given(o.nTypeOpt)) s.N_Type = o.nType;
    // Tests s.N_Type after --n-type was applied, so a file's N type counts when --n-type is
    // absent.
    if (rateGiven && s.N_Type == 0) {
        Fail(
            "--click-rate: N is measured (--n-type 0), so a rate given would be ignored; give --n-type 1 "
            "(N entered) or 2 (from switching operations) with it");
    }
    if (given(o.clickRateOpt)) {
        // Checked only where the page checks it: when N is entered or derived.
        const auto refusal = RefuseEntry(SettingEntry::ClickRate, o.clickRate);
        // With N measured the range is not checked: without a file and options, the default rate 0
        // is stored unchecked.
        if (refusal && s.N_Type != 0)
            Fail("--click-rate: " + FormatShortest(o.clickRate).toStdString() + ": " + OneLine(*refusal));
        s.SetdblUserDefinedClickRate(o.clickRate);
    }
    // CLI11 puts no range on this option, so a negative count is refused here, and only when it
    // was given.
    if (o.maxClicksOpt->count() > 0 && o.maxClicksAboveLq < 0) {
        Fail("--max-clicks-above-lq: " + std::to_string(o.maxClicksAboveLq) +
             ": a number of clicks, 0 or more");
    }
    if (given(o.maxClicksOpt)) s.m_lngInterpretation2 = o.maxClicksAboveLq;
    // The flag can only switch on over a file's value; without a file, false is written when the
    // flag is absent.
    if (o.repetitiveIgniters || !fromFile) s.m_blnRepetitiveIgniters = o.repetitiveIgniters;
    if (!o.limits.empty()) {
        const std::vector<double> v = ParseList(o.limits, s.ChannelCount(), "limit", SettingEntry::Limit);
        // Channels are numbered from 1 and the parsed list from 0, so channel n takes v[n-1].
        for (int32_t n = 1; n <= s.ChannelCount(); ++n)
            s.GetChannelMeasSetting(n).Limit_dBuV = v[static_cast<size_t>(n - 1)];
    }
    // Without a file and without --margin every channel's margin is reset to 0; with a file its
    // margins stay.
    if (!o.margins.empty()) {
        const std::vector<double> v =
            ParseList(o.margins, s.ChannelCount(), "margin", SettingEntry::PkMargin);
        for (int32_t n = 1; n <= s.ChannelCount(); ++n)
            s.GetChannelMeasSetting(n).dblPkMargin = v[static_cast<size_t>(n - 1)];
    } else if (!fromFile) {
        for (int32_t n = 1; n <= s.ChannelCount(); ++n)
            s.GetChannelMeasSetting(n).dblPkMargin = 0;
    }
    if (o.frequencyOpt->count() > 0) {
        // Checked before the range, so four-channel mode is refused whatever value was given.
        if (fourChannels) {
            Fail(
                "--frequency: in four-channel mode each channel has its fixed frequency (150 kHz, 500 kHz, "
                "1.4 MHz, 30 MHz); the option is for one channel only");
        }
        if (const auto refusal = RefuseEntry(SettingEntry::Frequency, o.frequency))
            Fail("--frequency: " + FormatShortest(o.frequency).toStdString() + ": " + OneLine(*refusal));
    }
    // Only channel 1 gets a frequency; without a file the default 150 kHz is written, and
    // ChannelCount() > 0 guards GetChannelMeasSetting(1).
    if (!fourChannels && s.ChannelCount() > 0 && given(o.frequencyOpt))
        s.GetChannelMeasSetting(1).SetFrequency_kHz(o.frequency);
}

}  // namespace tarvex::cli
