/*
 * Saves and loads every channel's file in one step by wrapping the user's IMessages in
 * SetMessages. SetMessages answers each per-channel file dialog with the next path from a prepared
 * list and confirms every OK/Cancel question, so SaveMeasurement and LoadAllChannels run unchanged
 * after one question to the user. Saving builds BASE_chN_FREQkHz.txt paths from one chosen base.
 * Loading matches one chosen file against SetFileName to find the stem, gathers each channel's
 * file by it, and refuses an incomplete set or files whose header start times differ. The folder
 * used is kept in state.LastLoadFolder.
 */
#include "data/MeasurementSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "data/MeasurementData.h"
#include "data/MeasurementFile.h"
#include "data/MeasurementFileActions.h"

namespace tarvex {

namespace {

const QString kFilter = QStringLiteral("Textfiles (*.txt)|*.txt");

// TIME (BEGINNING OF MEASUREMENT) of a file, from its header alone; empty
// when the header cannot be read (the load then says why).
QString StartOf(const QString& path) {
    const std::optional<FileHeader> h = ReadFileHeader(path);
    // Trimmed, so blanks around the header text do not make two files of one run look like
    // different runs.
    return h ? h->facts.MeasStartText.trimmed() : QString();
}

// NAME_chN_FREQkHz.txt: the stem, the channel.
const QRegularExpression& SetFileName() {
    // Compiled once and shared by every caller. It is case-insensitive, and the greedy stem takes
    // everything up to the last _chN_: "Run_ch1_x_ch2_150kHz.txt" gives stem "Run_ch1_x" and
    // channel 2; only channels 1 to 4 match.
    static const QRegularExpression re(QStringLiteral("^(.+)_ch([1-4])_[0-9.]+kHz\\.txt$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The user's messages, with the per-channel file dialogs answered from a
// list and the per-channel questions answered as the one question before
// them was: the set is one step.
class SetMessages final : public IMessages {
public:
    SetMessages(IMessages& user, QStringList paths) : m_user(user), m_paths(std::move(paths)) {}
    int32_t MsgBox(const QString& text, int32_t style, const QString& title) override {
        // The low four bits hold the button style: every OK/Cancel question (overwrite, data will
        // be lost) is answered OK, because the set's caller has already asked it once. Messages of
        // any other style, errors among them, still reach the user.
        if ((style & 0xF) == kMsgOkCancel) return kResultOk;
        return m_user.MsgBox(text, style, title);
    }
    int32_t AskFileSettings(const QString& text) override { return m_user.AskFileSettings(text); }
    // Title, filter and default are ignored: each dialog takes the next path of the list.
    std::optional<QString> GetOpenFileName(const QString&, const QString&, const QString&) override {
        return Next();
    }
    std::optional<QString> GetSaveFileName(const QString&, const QString&, const QString&) override {
        return Next();
    }

private:
    std::optional<QString> Next() {
        // Past the end of the list the dialog reads as cancelled, since the per-channel methods
        // return when no path is chosen.
        if (m_next >= m_paths.size()) return std::nullopt;
        // Each call advances the position, so the list must be in the order the channels are
        // asked: channel 1 first.
        return m_paths[m_next++];
    }
    IMessages& m_user;
    QStringList m_paths;
    qsizetype m_next = 0;
};

QString Names(const QStringList& paths) {
    QStringList names;
    for (const QString& p : paths)
        names << QDir::toNativeSeparators(p);
    return names.join(QStringLiteral("\r\n"));
}

}  // namespace

QString MeasurementSetFile(const QString& base, int32_t channel, double frequency_kHz) {
    // Gives names like BASE_ch2_500kHz.txt, the form SetFileName matches.
    return QStringLiteral("%1_ch%2_%3kHz.txt").arg(base).arg(channel).arg(FormatShortest(frequency_kHz));
}

std::optional<QStringList> FindMeasurementSet(const QString& oneFile, int32_t channels) {
    const QFileInfo info(oneFile);
    const QRegularExpressionMatch m = SetFileName().match(info.fileName());
    // A name outside the set pattern gives nothing, unlike a set with a channel's file missing,
    // which gives an empty path.
    if (!m.hasMatch()) return std::nullopt;
    const QString stem = m.captured(1);
    QStringList files;
    const QDir dir = info.absoluteDir();
    for (int32_t n = 1; n <= channels; ++n) {
        // The chosen file itself fills its channel's slot, whatever other files of that channel
        // exist.
        if (n == m.captured(2).toInt()) {
            files << info.absoluteFilePath();
            continue;
        }
        // Any frequency: the set may have been measured at other ones.
        QStringList found;
        // Sorted by name: where one channel has files at several frequencies, the first in name
        // order is taken.
        for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
            const QRegularExpressionMatch other = SetFileName().match(name);
            if (other.hasMatch() && other.captured(1) == stem && other.captured(2).toInt() == n)
                found << dir.filePath(name);
        }
        // The list always holds `channels` entries, channel n at index n-1; an empty path marks a
        // missing file.
        files << (found.isEmpty() ? QString() : found.front());
    }
    return files;
}

bool SaveMeasurementSet(cMeasurementData& state, IMessages& messages, IWaitWindow& wait) {
    state.CreateResultBuffers();
    const int32_t channels = std::min<int32_t>(state.g_MeasSettings.ChannelCount(), 4);
    for (int32_t n = 1; n <= channels; ++n) {
        // Every channel is checked before any dialog opens, so a refusal leaves no file written.
        if (const QString why = NothingToSave(*state.g_ResultBuffer[static_cast<size_t>(n)], n);
            !why.isEmpty()) {
            RefuseSave(messages, why);
            return false;
        }
    }
    const std::optional<QString> chosen =
        messages.GetSaveFileName(QStringLiteral("Save all channels as (base name of the files)"), kFilter,
                                 state.LastLoadFolder + QStringLiteral("Measurement"));
    if (!chosen || chosen->isEmpty()) return false;
    QString base = *chosen;
    // The extension is dropped so that "Run.txt" does not give "Run.txt_ch1_...".
    if (base.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) base.chop(4);
    // A base that already names a file of a set stands for the set.
    if (const QRegularExpressionMatch m = SetFileName().match(QFileInfo(*chosen).fileName()); m.hasMatch())
        base = QFileInfo(*chosen).absoluteDir().filePath(m.captured(1));
    QStringList targets, existing;
    for (int32_t n = 1; n <= channels; ++n) {
        // Each name carries the frequency of that channel's buffer.
        targets << MeasurementSetFile(base, n, state.g_ResultBuffer[static_cast<size_t>(n)]->Frequency_kHz());
        if (QFileInfo::exists(targets.back())) existing << targets.back();
    }
    if (!existing.isEmpty() &&
        messages.MsgBox(QStringLiteral("These files already exist:\r\n") + Names(existing) +
                            QStringLiteral("\r\nOverwrite them?"),
                        kMsgOkCancel | kMsgExclamation, QStringLiteral("Overwrite?")) != kResultOk) {
        return false;
    }
    // SaveMeasurement's own "already exists" question is answered OK here, because the overwrite
    // was asked once above.
    SetMessages each(messages, targets);
    bool all = true;
    // The call comes before `&& all`, so each channel is still saved after an earlier one failed.
    for (int32_t n = 1; n <= channels; ++n)
        all = state.g_ResultBuffer[static_cast<size_t>(n)]->SaveMeasurement(each, wait) && all;
    // Remembered even when some file failed to save.
    state.LastLoadFolder = QFileInfo(base).absolutePath() + QLatin1Char('/');
    return all;
}

bool LoadMeasurementSet(cMeasurementData& state, IMessages& messages, IWaitWindow& wait,
                        cMeasSettings& tmpSettings) {
    const int32_t channels = std::min<int32_t>(state.g_MeasSettings.ChannelCount(), 4);
    const std::optional<QString> chosen = messages.GetOpenFileName(
        QStringLiteral("Select any one file of the measurement set"), kFilter, state.LastLoadFolder);
    if (!chosen || chosen->isEmpty()) return false;
    const std::optional<QStringList> files = FindMeasurementSet(*chosen, channels);
    if (!files) {
        messages.MsgBox(
            QStringLiteral("%1 is not a file of a measurement set.\r\nThe files of a set are named "
                           "NAME_ch1_150kHz.txt, NAME_ch2_500kHz.txt ... (\"Save all channels "
                           "as...\").")
                .arg(QFileInfo(*chosen).fileName()),
            kMsgOkOnly | kMsgExclamation, QStringLiteral("Load measurement set"));
        return false;
    }
    // This match cannot fail: FindMeasurementSet already matched the same name.
    const QString stem = SetFileName().match(QFileInfo(*chosen).fileName()).captured(1);
    QStringList missing;
    for (int32_t n = 1; n <= channels; ++n) {
        // The frequency of a missing file is unknown, so its name is shown with "...".
        if ((*files)[n - 1].isEmpty()) missing << QStringLiteral("%1_ch%2_...kHz.txt").arg(stem).arg(n);
    }
    if (!missing.isEmpty()) {
        messages.MsgBox(QStringLiteral("The measurement set is not complete; nothing was loaded.\r\nMissing "
                                       "in %1:\r\n")
                                .arg(QDir::toNativeSeparators(QFileInfo(*chosen).absolutePath())) +
                            missing.join(QStringLiteral("\r\n")),
                        kMsgOkOnly | kMsgExclamation, QStringLiteral("Load measurement set"));
        return false;
    }
    // Files of two runs are not one measurement, whatever their names say.
    QStringList starts;
    bool mixed = false;
    for (int32_t n = 1; n <= channels; ++n) {
        // A header that cannot be read gives an empty start, shown as "?"; two such files compare
        // equal.
        const QString start = StartOf((*files)[n - 1]);
        // Every file is compared with channel 1's start.
        mixed = mixed || (n > 1 && start != StartOf((*files)[0]));
        starts << QStringLiteral("%1: %2").arg(QFileInfo((*files)[n - 1]).fileName(),
                                               start.isEmpty() ? QStringLiteral("?") : start);
    }
    if (mixed) {
        messages.MsgBox(QStringLiteral("The files are not one measurement: they began at different times. "
                                       "Nothing was loaded.\r\n") +
                            starts.join(QStringLiteral("\r\n")),
                        kMsgOkOnly | kMsgExclamation, QStringLiteral("Load measurement set"));
        return false;
    }
    // This is the only question asked; each channel's own "data will be lost" question is answered
    // OK by SetMessages.
    if (messages.MsgBox(
            QStringLiteral("Warning! If a measurement is loaded, the current measurement Data "
                           "will be lost !\r\nContinue loading the measurement set %1 (%2 files)?")
                .arg(stem)
                .arg(channels),
            kMsgOkCancel, QStringLiteral("Warning")) != kResultOk) {
        return false;
    }
    SetMessages each(messages, *files);
    LoadAllChannels(state, each, wait, tmpSettings);
    return true;
}

}  // namespace tarvex
