// The Save and Load menu actions: dialogs, questions and the wait window
// around writing and reading one channel's measurement file.
#include "data/MeasurementFileActions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "data/LoadedSettings.h"
#include "data/MeasurementData.h"
#include "data/MeasurementFile.h"
#include "data/SampleLines.h"
#include "data/SampleSections.h"
#include "settings/EntryRules.h"

namespace tarvex {

namespace {

const QString kFileFilter = QStringLiteral("Textfiles (*.txt)|*.txt");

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

// A file measured at another frequency or with another limit than channel
// `n` is set to: the user takes the file's values, keeps the channel's or
// loads nothing (false). The four-channel mode's channels keep their
// frequencies; there only the limit can be taken.
bool AgreeOnFileSettings(const FileHeader& h, int32_t n, cMeasSettings& tmp, IMessages& messages) {
    if (n < 1 || n > tmp.ChannelCount()) return true;
    cChannelMeasSettings& ch = tmp.GetChannelMeasSetting(n);
    const std::optional<double> f = HeaderValue(h.facts.MeasFrequ, "kHz");
    const std::optional<double> l = HeaderValue(h.facts.Limit, "dBuV");
    const bool otherFrequency = f && *f != ch.Frequency_kHz();
    const bool otherLimit = l && *l != ch.Limit_dBuV;
    if (!otherFrequency && !otherLimit) return true;
    const bool fixed = tmp.MCM;
    QString text =
        QStringLiteral(
            "The file was measured at %1 kHz with L %2 dBuV; channel %3 is set to %4 kHz "
            "with L %5 dBuV.")
            .arg(f ? FormatShortest(*f) : QStringLiteral("?"), l ? FormatShortest(*l) : QStringLiteral("?"))
            .arg(n)
            .arg(FormatShortest(ch.Frequency_kHz()), FormatShortest(ch.Limit_dBuV));
    if (fixed && otherFrequency)
        text += QStringLiteral(
            "\r\nIn the four-channel mode the channel keeps its frequency: the file may "
            "belong to another channel.");
    text +=
        fixed ? QStringLiteral("\r\nTake the file's limit, keep the channel's settings, or cancel the load?")
              : QStringLiteral(
                    "\r\nTake the file's frequency and limit, keep the channel's, or cancel the load?");
    const int32_t answer = messages.AskFileSettings(text);
    if (answer == kResultCancel) return false;
    if (answer != kResultYes) return true;
    if (otherLimit && !RefuseEntry(SettingEntry::Limit, *l)) ch.Limit_dBuV = *l;
    if (otherFrequency && !fixed && !RefuseEntry(SettingEntry::Frequency, *f)) ch.SetFrequency_kHz(*f);
    return true;
}

}  // namespace

// ---- saving ----

QString NothingToSave(const cResultBuffer& buffer, int32_t n) {
    if (buffer.PKFileLength() < 4) return QStringLiteral("Channel %1 holds no measurement.").arg(n);
    if (buffer.m_TestResults.m_eTestStatus == kStatusNoData)
        return QStringLiteral("Channel %1 has no verdict: %2.")
            .arg(n)
            .arg(buffer.m_TestResults.m_strDataWarning);
    return {};
}

void RefuseSave(IMessages& messages, const QString& why) {
    messages.MsgBox(why + QStringLiteral("\r\nNothing was saved."), kMsgExclamation,
                    QStringLiteral("Nothing to save"));
}

bool cResultBuffer::SaveMeasurement(IMessages& messages, IWaitWindow& wait) {
    BusyGuard busy(m_state.MeasurementFileBusy);
    if (!busy.Acquired()) return false;
    // A file of no measurement would read as a result (RESULT : PASSED).
    if (const QString why = NothingToSave(*this, m_lngChannel); !why.isEmpty()) {
        RefuseSave(messages, why);
        return false;
    }
    const std::optional<QString> chosen = messages.GetSaveFileName(
        QStringLiteral("Choose a path for saving measurement"), kFileFilter, m_strResultName);
    if (!chosen || chosen->isEmpty()) return false;
    m_strResultName = *chosen;
    if (QFile::exists(*chosen) &&
        messages.MsgBox(QStringLiteral("File already exists. Overwrite?"), kMsgOkCancel | kMsgExclamation,
                        QStringLiteral("Overwrite?")) != kResultOk) {
        return false;
    }
    // Written beside the target and put in its place only when complete: an
    // interrupted or failed save never leaves a broken file where a good one was.
    QSaveFile file(*chosen);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        ReportError(file.errorString(), kMsgExclamation, QStringLiteral("Error"));
        return false;
    }
    const cMeasSettings& settings = m_state.g_MeasSettings;
    double limit = 0;
    if (m_lngChannel >= 1 && m_lngChannel <= settings.ChannelCount()) {
        limit = settings.GetChannelMeasSetting(m_lngChannel).Limit_dBuV;
    }
    TextWriter out(file);
    WriteHeader(
        out, HeaderFacts{.settings = settings,
                         .results = m_TestResults,
                         .measStartText = m_state.MeasStartText,
                         .limit_dBuV = limit,
                         .frequency_kHz = m_dblFrequency,
                         .elapsedSeconds = m_state.ElapsedSeconds,
                         .loaded = m_ReportFacts.Loaded ? &m_ReportFacts : nullptr,
                         .types = std::span(m_bytClickType, static_cast<std::size_t>(m_intClickPosCnt)),
                         .positions = std::span(m_lngClickPos, static_cast<std::size_t>(m_intClickPosCnt))});

    wait.Show(QStringLiteral("Saving results..."));
    wait.SetProgress(0);
    wait.ProcessEvents();

    const SampleView pk = Map(Trace::PK);
    const SampleView qp = Map(Trace::QP);
    // Samples that cannot be read back would make a file of fewer values
    // (PK-VALUES 0) under a result of all of them: nothing is written.
    if (const QString fault = !pk.Fault().isEmpty() ? pk.Fault() : qp.Fault(); !fault.isEmpty()) {
        file.cancelWriting();
        file.commit();
        wait.Hide();
        ReportError(QStringLiteral("The measurement cannot be saved: ") + fault, kMsgExclamation,
                    QStringLiteral("Error"));
        return false;
    }
    WritePkHeading(out, pk.size());
    SampleWriter samples(out, wait, pk.size());
    samples.Write(pk);
    if (!samples.Aborted()) {
        WriteQpHeading(out);
        samples.Write(qp);
    }
    out.Flush();
    bool written = false;
    if (samples.Aborted()) {
        // An aborted save would be a file cut short: the target stays as it was.
        file.cancelWriting();
        file.commit();
    } else if (out.Failed() || !file.commit()) {
        ReportError(file.errorString(), kMsgExclamation, QStringLiteral("Error"));
    } else {
        written = true;
    }
    SeekPK(1);
    SeekQP(1);
    wait.Hide();
    return written;
}

bool SaveAllChannels(cMeasurementData& state, IMessages& messages, IWaitWindow& wait) {
    state.CreateResultBuffers();
    const int32_t channels = std::min<int32_t>(state.g_MeasSettings.ChannelCount(), 4);
    // One answer for the whole measurement, before any file dialog opens.
    for (int32_t i = 1; i <= channels; ++i) {
        if (const QString why = NothingToSave(*state.g_ResultBuffer[i], i); !why.isEmpty()) {
            RefuseSave(messages, why);
            return false;
        }
    }
    bool all = true;
    for (int32_t i = 1; i <= channels; ++i)
        all = state.g_ResultBuffer[i]->SaveMeasurement(messages, wait) && all;
    return all;
}

// ---- loading ----

void cResultBuffer::LoadMeasurement(IMessages& messages, IWaitWindow& wait, cMeasSettings& tmpSettings) {
    BusyGuard busy(m_state.MeasurementFileBusy);
    if (!busy.Acquired()) return;
    const int32_t n = m_lngChannel;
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
    const QString name = QFileInfo(*chosen).fileName();
    if (const QString why = OpenRegularFile(file); !why.isEmpty()) {
        messages.MsgBox(
            QStringLiteral("The measurement file was not loaded:\r\n") + name + QStringLiteral(", ") + why,
            kMsgOkOnly | kMsgExclamation, QStringLiteral("Error"));
        return;
    }
    // The header first: a file that fails the type check or whose header
    // lacks a fact every sample time depends on is refused at once.
    LineReader reader(file);
    int32_t expected = 1;
    QString reason;
    if (!CheckFileType(reader, expected, &reason)) {
        messages.MsgBox(QStringLiteral("Incorrect File Type!\r\n") + name + QStringLiteral(", ") + reason,
                        kMsgOkOnly, QStringLiteral("Tarvex"));
        return;
    }
    reader.Rewind();
    FileHeader h;
    ReadHeader(reader, h);
    auto refuseDamaged = [&](const QString& why) {
        messages.MsgBox(QStringLiteral("The measurement file is damaged and was not loaded:\r\n") + name +
                            QStringLiteral(", ") + why,
                        kMsgOkOnly | kMsgExclamation, QStringLiteral("Error"));
    };
    if (reader.Failed()) {
        refuseDamaged(file.errorString());
        return;
    }
    if (!h.damage.isEmpty()) {
        refuseDamaged(h.damage);
        return;
    }
    file.close();

    // The samples, checked line by line as they are read, go into new sample
    // files beside this buffer's; the current measurement stays as it is
    // until the file has been read whole and the user agrees to give it up.
    if (FilePath(Trace::PK).isEmpty()) InitBuffer(n, m_dblFrequency);  // never initialised: holds nothing
    cMeasSettings after;
    PreviewLoadedSettings(h, tmpSettings, after);
    SectionLoad load(*this, DecimationFor(after, m_state.GraphPictureWidth));
    wait.Show(QStringLiteral("Loading results..."));
    wait.SetProgress(0);
    wait.ProcessEvents();
    const LoadOutcome outcome = load.Run(*chosen, wait);
    wait.Hide();
    if (outcome.aborted) return;
    if (!outcome.readError.isEmpty() || !outcome.damage.isEmpty()) {
        refuseDamaged(!outcome.readError.isEmpty() ? outcome.readError : outcome.damage);
        return;
    }
    if (!AgreeOnFileSettings(h, n, tmpSettings, messages)) return;
    if (messages.MsgBox(
            QStringLiteral("Warning! If a measurement is loaded, the current measurement Data will be "
                           "lost !\r\nContinue loading results for channel %1?")
                .arg(n),
            kMsgOkCancel, QStringLiteral("Warning")) != kResultOk) {
        return;
    }
    auto refuse = [&](const QString& why) {
        messages.MsgBox(
            QStringLiteral("The measurement file was not loaded:\r\n") + name + QStringLiteral(", ") + why,
            kMsgOkOnly | kMsgExclamation, QStringLiteral("Error"));
    };
    // The temporary folder took only part of the samples: the current
    // measurement stays, rather than part of this one analysed as the whole.
    if (!outcome.writeFault.isEmpty()) {
        refuse(outcome.writeFault);
        return;
    }

    // Report facts and their side effects on the settings.
    m_ReportFacts = std::move(h.facts);
    m_ReportFacts.Loaded = true;
    m_state.MeasStartText = m_ReportFacts.MeasStartText;
    // Why a run of this session ended early says nothing of a loaded file.
    m_state.CutShortReason.clear();
    ApplyLoadedSettings(h, m_state, tmpSettings, messages);
    const cMeasSettings& settings = m_state.g_MeasSettings;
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
    m_lngExpectedCount = expected;

    const double frequency = n >= 1 && n <= settings.ChannelCount()
                                 ? settings.GetChannelMeasSetting(n).Frequency_kHz()
                                 : m_dblFrequency;
    InitBuffer(n, frequency);
    if (const QString fault = load.Commit(); !fault.isEmpty()) {
        // Half a measurement would be analysed as the whole of it.
        InitBuffer(n, frequency);
        m_intClickPosCnt = 0;
        m_lngClicksNotStored = 0;
        m_ReportFacts = cReportFacts{};
        refuse(fault);
        return;
    }
    SeekPK(1);
    SeekQP(1);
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
    // Files of one four-channel measurement share the sample period and the
    // data time; the last file's would otherwise hold for every channel.
    QStringList periods, durations;
    for (int32_t i = 1; i <= channels; ++i) {
        const cReportFacts& f = state.g_ResultBuffer[i]->m_ReportFacts;
        if (!f.Loaded) continue;
        for (const auto& [label, text] : f.Lines) {
            if (label == QLatin1String("MEASTIME") && !periods.contains(text)) periods << text;
        }
        if (!durations.contains(f.Duration)) durations << f.Duration;
    }
    if (periods.size() > 1 || durations.size() > 1) {
        messages.MsgBox(
            QStringLiteral("The loaded files are not one measurement:\r\n") +
                (periods.size() > 1 ? QStringLiteral("MEASTIME ") + periods.join(QStringLiteral(", ")) +
                                          QStringLiteral("\r\n")
                                    : QString()) +
                (durations.size() > 1 ? QStringLiteral("DURATION ") + durations.join(QStringLiteral(", ")) +
                                            QStringLiteral("\r\n")
                                      : QString()) +
                QStringLiteral("The sample period and the duration of the last file apply to every channel."),
            kMsgOkOnly | kMsgExclamation, QStringLiteral("Warning"));
    }
}

}  // namespace tarvex
