#include "BatchInputs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "CliCommon.h"
#include "base/Numbers.h"
#include "data/MeasurementFile.h"
#include "settings/MeasSettings.h"

namespace tarvex::cli {

namespace {

// The channel a file name names and the stem the files of its set share:
// "NAME_ch3_1400kHz.txt" (measure, "Save all channels as...") and
// "NAME_ch3.txt" (record), or any name whose last digits are one digit 1 to 4
// ("run7_3.txt"); nullopt otherwise.
std::optional<std::pair<int, QString>> ChannelOfName(const QString& baseName) {
    static const QRegularExpression set(QStringLiteral("^(.*_ch)([1-4])(_[0-9.]+kHz)?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = set.match(baseName); m.hasMatch())
        return std::pair{m.captured(2).toInt(), m.captured(1)};
    qsizetype end = baseName.size();
    while (end > 0 && !baseName[end - 1].isDigit())
        --end;
    if (end == 0) return std::nullopt;
    const QChar digit = baseName[end - 1];
    if (end >= 2 && baseName[end - 2].isDigit()) return std::nullopt;
    if (digit < QLatin1Char('1') || digit > QLatin1Char('4')) return std::nullopt;
    QString stem = baseName;
    stem.remove(end - 1, 1);
    return std::pair{digit.digitValue(), stem};
}

// What the header says of the measurement a file belongs to.
struct SetFacts {
    QString start, period, duration;
    int channel = 0;  // of the four-channel mode, by FREQUENCY; 0 for none
};

// The four-channel mode's channel of a frequency (500 or 550 kHz is channel 2).
int ChannelOfFrequency(const QString& text) {
    const std::optional<double> f = HeaderValue(text, "kHz");
    if (!f) return 0;
    for (int channel = 1; channel <= 4; ++channel) {
        for (const bool denanLaw : {false, true}) {
            if (*f == DefaultChannel(channel, denanLaw).frequency_kHz) return channel;
        }
    }
    return 0;
}

// Whether the file begins as a measurement file: a notes file, a log or a
// table in an archive folder is none and is not counted as refused.
bool LooksLikeMeasurementFile(const QString& path) {
    QFile file(path);
    if (!OpenRegularFile(file).isEmpty()) return true;  // the analysis says why it cannot be read
    QByteArray head = file.read(64);
    if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
    return head.startsWith("REPORT FACTS");
}

// The set facts of a file; nullopt when it fails the type check (its
// analysis then says why).
std::optional<SetFacts> SetFactsOf(const QString& path) {
    const std::optional<FileHeader> h = ReadFileHeader(path);
    if (!h) return std::nullopt;
    SetFacts facts;
    facts.start = h->facts.MeasStartText.trimmed();
    facts.duration = h->facts.Duration;
    facts.channel = ChannelOfFrequency(h->facts.MeasFrequ);
    for (const auto& [label, text] : h->facts.Lines) {
        if (label == QLatin1String("MEASTIME")) facts.period = text;
    }
    return facts;
}

}  // namespace

std::vector<Measurement> FindMeasurements(const std::vector<std::string>& inputs) {
    std::vector<std::string> files;
    std::vector<Measurement> out;
    for (const std::string& input : inputs) {
        const QString path = FilePath(input);
        if (QFileInfo(path).isDir()) {
            QStringList found;
            // System: FIFOs, devices and links to nothing get a row of their
            // own, refused with the reason, never opened (a FIFO would block).
            QDirIterator it(path, {QStringLiteral("*.txt"), QStringLiteral("*.TXT")},
                            QDir::Files | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext())
                found << it.next();
            found.sort();
            for (const QString& f : found) {
                const std::string name = QFile::encodeName(QDir::cleanPath(f)).toStdString();
                // A FIFO or a link to nothing is refused, never opened.
                if (const std::string problem = InputProblem(f); !problem.empty()) {
                    out.push_back({{name}, {}, problem});
                } else if (!LooksLikeMeasurementFile(f)) {
                    std::fprintf(stderr, "tarvex-cli batch: %s: skipped: not a measurement file\n",
                                 name.c_str());
                } else {
                    files.push_back(name);
                }
            }
        } else if (const std::string problem = InputProblem(path); !problem.empty()) {
            out.push_back({{input}, {}, problem});
        } else {
            files.push_back(input);
        }
    }
    using Key = std::tuple<QString, QString, QString, QString>;  // folder, start, MEASTIME, DURATION
    std::vector<std::optional<Key>> keyOf(files.size());
    std::vector<int> channelOf(files.size(), 0);
    std::map<Key, std::vector<std::size_t>> groups;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const QString path = FilePath(files[i]);
        const QFileInfo info(path);
        // A file named twice (a folder and a file in it) is analysed once.
        if (!seen.insert(info.absoluteFilePath().toStdString()).second) {
            files[i].clear();
            continue;
        }
        const auto facts = SetFactsOf(path);
        if (!facts) continue;
        keyOf[i] = Key{info.absolutePath(), facts->start, facts->period, facts->duration};
        channelOf[i] = facts->channel;
        groups[*keyOf[i]].push_back(i);
    }
    // setOf[i]: the files of i's set in channel order, once found.
    std::vector<std::vector<std::size_t>> setOf(files.size());
    for (const auto& [key, members] : groups) {
        std::map<int, std::vector<std::size_t>> byChannel;
        for (std::size_t i : members) {
            if (channelOf[i] != 0) byChannel[channelOf[i]].push_back(i);
        }
        const bool one =
            byChannel.size() == 4 && std::all_of(byChannel.begin(), byChannel.end(),
                                                 [](const auto& c) { return c.second.size() == 1; });
        if (one) {
            std::vector<std::size_t> set;
            for (const auto& [n, index] : byChannel)
                set.push_back(index.front());
            for (std::size_t i : set)
                setOf[i] = set;
            continue;
        }
        // More than one file per frequency: the names tell the sets apart.
        std::map<QString, std::map<int, std::vector<std::size_t>>> byStem;
        for (std::size_t i : members) {
            if (const auto named = ChannelOfName(QFileInfo(FilePath(files[i])).completeBaseName()))
                byStem[named->second][named->first].push_back(i);
        }
        for (const auto& [stem, channels] : byStem) {
            const bool set =
                channels.size() == 4 && std::all_of(channels.begin(), channels.end(),
                                                    [](const auto& c) { return c.second.size() == 1; });
            if (!set) continue;
            std::vector<std::size_t> list;
            for (const auto& [n, index] : channels)
                list.push_back(index.front());
            for (std::size_t i : list)
                setOf[i] = list;
        }
    }
    std::vector<bool> taken(files.size(), false);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].empty() || taken[i]) continue;
        if (!setOf[i].empty()) {
            Measurement m;
            for (std::size_t index : setOf[i]) {
                m.files.push_back(files[index]);
                taken[index] = true;
            }
            out.push_back(std::move(m));
            continue;
        }
        taken[i] = true;
        const bool namesChannel = ChannelOfName(QFileInfo(FilePath(files[i])).completeBaseName()).has_value();
        if (keyOf[i] && namesChannel) {
            out.push_back({{files[i]},
                           "analysed alone: no four-channel set in its folder (four files with its start, "
                           "MEASTIME and DURATION and the four channel frequencies)",
                           {}});
            continue;
        }
        out.push_back({{files[i]}, {}, {}});
    }
    return out;
}

}  // namespace tarvex::cli
