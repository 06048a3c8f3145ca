// `tarvex-cli batch`: re-evaluates an archive. Finds every measurement in the
// given folders and files (one-channel files, and four-channel sets grouped
// by what their headers say: start, MEASTIME, DURATION and the four channel
// frequencies; by their names where that is not enough), analyses each as
// `analyse` does, several at once, and prints one summary table (CSV or
// JSON), with one verdict column per edition when asked to compare editions.
//
// The analyses run in worker processes (`tarvex-cli batch --worker`), -j of
// them, each analysing one measurement after another as `analyse --json`
// does, with a fresh program state and temporary folder for each: the engine
// is single-threaded, and a crash or a hang ends only its worker, which is
// replaced; the measurement it was on is refused. Starting a process per
// measurement would cost more than the analysis of a short file.
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Analysis.h"
#include "BatchInputs.h"
#include "CliCommon.h"
#include "MeasOptions.h"
#include "base/Numbers.h"
#include "data/LineIO.h"
#include "data/MeasurementFile.h"

namespace tarvex::cli {

namespace {

// Measurements shorter than this are short: a worker holds the next one as
// well, and their sample files go in memory (see Run).
constexpr qint64 kShortBytes = 32 << 20;

// Set by the tests only: a worker crashes on a file whose name holds
// "crash-worker" and hangs on one whose name holds "hang-worker" (until a
// stop signal), and the batch gives each analysis a few seconds.
constexpr const char* kTestFaults = "TARVEX_TEST_BATCH_FAULTS";

struct BatchOptions {
    MeasOptions meas;
    int jobs = 0;  // 0: every core
    std::string compareEditions;
    CLI::Option* compareEditionsOpt = nullptr;
    bool json = false;
    std::vector<std::string> inputs;
    std::vector<CLI::Option*> forwarded;  // the analysis options, handed on to each analysis
};

// What one analysis of one measurement under one edition gave.
struct Outcome {
    bool done = false;
    std::string refused;  // why the measurement was not analysed
    nlohmann::ordered_json channels = nlohmann::ordered_json::array();
    bool failed = false;  // a channel FAILED
};

std::vector<std::string> Editions(const BatchOptions& o) {
    const bool given = o.compareEditionsOpt != nullptr && o.compareEditionsOpt->count() > 0;
    if (!given) return {o.meas.edition};
    std::vector<std::string> list;
    for (const QString& e : Q(o.compareEditions).split(QLatin1Char(','))) {
        const std::string edition = e.trimmed().toStdString();
        if (edition.empty())
            Fail("--compare-editions: \"" + Shown(o.compareEditions) +
                 "\": an edition is missing (5, 6 or 7)");
        EditionOption(edition);  // refuses what is no edition
        if (std::find(list.begin(), list.end(), edition) != list.end())
            Fail("--compare-editions: \"" + Shown(o.compareEditions) + "\": edition " + edition +
                 " given twice");
        list.push_back(edition);
    }
    return list;
}

// The arguments of `analyse` for one analysis: the analysis options as
// given, with `edition` instead of --edition, then the files.
std::vector<std::string> JobArguments(const BatchOptions& o, const std::string& edition,
                                      const Measurement& m) {
    QStringList args{QStringLiteral("--edition=") + Q(edition)};
    for (const CLI::Option* opt : o.forwarded) {
        if (opt->count() == 0 || opt == o.meas.editionOpt) continue;
        const QString name = QStringLiteral("--") + Q(opt->get_lnames().front());
        if (opt->get_type_size() == 0) {
            args << name;
            continue;
        }
        for (const std::string& value : opt->results())
            args << name + QLatin1Char('=') + Q(value);
    }
    args << QStringLiteral("--");  // a file named like an option is still a file
    for (const std::string& f : m.files)
        args << FilePath(f);
    std::vector<std::string> list;
    for (const QString& a : args)
        list.push_back(QFile::encodeName(a).toStdString());
    return list;
}

// What the analysis said: the object `analyse --json` prints.
Outcome OutcomeOf(const QByteArray& line) {
    Outcome out;
    out.done = true;
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(line.constData(), nullptr, false);
    if (j.is_object() && j.contains("error") && j["error"].is_string()) {
        out.refused = j["error"].get<std::string>();
    } else if (!j.is_object() || !j.contains("channels")) {
        out.refused = "the analysis gave no result";
    } else {
        out.channels = j["channels"];
        for (const auto& c : out.channels)
            out.failed = out.failed || c.value("status", "") == "FAILED";
    }
    return out;
}

// How long one analysis may take before its worker counts as hung: a minute,
// and a second more per MB of its files (a four-hour channel, 510 MB, is
// analysed in about 3 s). Clamped at what a timer takes.
// A folder of the batch's own in memory when there is room for `jobs` short
// measurements and plenty to spare: under TARVEX_BATCH_MEMORY_DIR, or
// Linux's /dev/shm when that is not set; nullptr otherwise (set empty: never).
std::unique_ptr<QTemporaryDir> MemoryFolder(int jobs) {
    QString parent = qEnvironmentVariable("TARVEX_BATCH_MEMORY_DIR", QStringLiteral("/dev/shm"));
#ifndef Q_OS_LINUX
    if (!qEnvironmentVariableIsSet("TARVEX_BATCH_MEMORY_DIR")) parent.clear();
#endif
    const QFileInfo info(parent);
    if (parent.isEmpty() || !info.isDir() || !info.isWritable()) return nullptr;
    const QStorageInfo storage(parent);
    if (!storage.isValid() || storage.bytesAvailable() < (qint64{1} << 30) + jobs * (qint64{64} << 20))
        return nullptr;
    auto dir = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/tarvex-batch-XXXXXX"));
    return dir->isValid() ? std::move(dir) : nullptr;
}

qint64 SizeOf(const Measurement& m) {
    qint64 bytes = 0;
    for (const std::string& f : m.files)
        bytes += QFileInfo(FilePath(f)).size();
    return bytes;
}

int TimeLimit_ms(qint64 bytes, bool testFaults) {
    if (testFaults) return 5000;
    return static_cast<int>(std::min<qint64>(60000 + bytes / 1000, INT_MAX));
}

// A CSV field, quoted when it has to be.
std::string Csv(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (const char c : s)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string Number(const nlohmann::ordered_json& v) {
    return v.is_null() ? std::string() : v.dump();
}

// One row per channel of each analysed measurement (and per file of a
// refused one), in the order the measurements were found.
nlohmann::ordered_json Rows(const std::vector<Measurement>& measurements,
                            const std::vector<std::vector<Outcome>>& outcomes,
                            const std::vector<std::string>& editions) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (std::size_t m = 0; m < measurements.size(); ++m) {
        const Measurement& meas = measurements[m];
        const std::vector<Outcome>& byEdition = outcomes[m];
        if (!byEdition.front().done) continue;  // stopped before it
        const Outcome& main = byEdition.front();
        const std::string mode = meas.files.size() == 4 ? "four-channel" : "one-channel";
        std::string refused = meas.problem.empty() ? main.refused : meas.problem;
        for (const Outcome& other : byEdition) {
            if (refused.empty() && other.done && !other.refused.empty()) refused = other.refused;
        }
        if (!refused.empty()) {
            for (std::size_t i = 0; i < meas.files.size(); ++i) {
                nlohmann::ordered_json r = {{"file", meas.files[i]},
                                            {"mode", mode},
                                            {"channel", static_cast<int>(i) + 1},
                                            {"verdict", "REFUSED"},
                                            {"refused", refused}};
                rows.push_back(std::move(r));
            }
            continue;
        }
        for (std::size_t i = 0; i < main.channels.size(); ++i) {
            const nlohmann::ordered_json& c = main.channels[i];
            nlohmann::ordered_json r = {
                {"file", c.value("file", std::string())},
                {"mode", mode},
                {"channel", c.value("channel", 0)},
                {"frequency_khz", c["frequency_khz"]},
                {"limit_dbuv", c["limit_dbuv"]},
                {"edition", editions.front()},
                {"clicks_10ms", c["clicks_10ms"]},
                {"clicks_10_20ms", c["clicks_10_20ms"]},
                {"clicks_20ms", c["clicks_20ms"]},
                {"cont_dist", c["cont_dist"]},
                {"click_rate", c["click_rate"]},
                {"lq", c["lq"]},
                {"upper_quartile", c["upper_quartile"]},
                {"verdict", c["status"]},
                {"qualifiers", c.value("qualifiers", nlohmann::ordered_json::array())}};
            if (editions.size() > 1) {
                for (std::size_t e = 0; e < editions.size(); ++e) {
                    const Outcome& o = byEdition[e];
                    r["verdict_ed" + editions[e]] =
                        o.done && i < o.channels.size() ? o.channels[i]["status"] : nlohmann::ordered_json();
                }
            }
            nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
            if (!meas.note.empty()) warnings.push_back(meas.note);
            for (const auto& w : c["warnings"])
                warnings.push_back(w);
            r["warnings"] = warnings;
            r["refused"] = "";
            rows.push_back(std::move(r));
        }
    }
    return rows;
}

void PrintCsv(const nlohmann::ordered_json& rows, const std::vector<std::string>& editions) {
    std::vector<std::string> columns = {"file",           "mode",      "channel",     "frequency_khz",
                                        "limit_dbuv",     "edition",   "clicks_10ms", "clicks_10_20ms",
                                        "clicks_20ms",    "cont_dist", "click_rate",  "lq",
                                        "upper_quartile", "verdict"};
    if (editions.size() > 1) {
        for (const std::string& e : editions)
            columns.push_back("verdict_ed" + e);
    }
    columns.push_back("qualifiers");
    columns.push_back("warnings");
    columns.push_back("refused");
    std::string line;
    for (const std::string& c : columns)
        line += (line.empty() ? "" : ",") + c;
    std::printf("%s\n", line.c_str());
    for (const auto& r : rows) {
        line.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto it = r.find(columns[i]);
            std::string field;
            if (it != r.end()) {
                if (it->is_string()) {
                    field = it->get<std::string>();
                } else if (it->is_array()) {
                    for (const auto& w : *it) {
                        if (!field.empty()) field += "; ";
                        field += w.get<std::string>();
                    }
                } else {
                    field = Number(*it);
                }
            }
            // Appended piece by piece: "," + Csv(...) trips GCC 12's -Wrestrict at -O3.
            if (i > 0) line += ',';
            // Control characters of a file's name or text shown, never sent to a terminal.
            line += Csv(Shown(field));
        }
        std::printf("%s\n", line.c_str());
    }
}

// The progress line, on a terminal only: a file or a pipe gets the table alone.
class Progress {
public:
    explicit Progress(std::size_t total) : m_total(total), m_show(isatty(STDERR_FILENO) == 1) {}
    void Update(std::size_t done, std::size_t refused) {
        if (!m_show) return;
        std::fprintf(stderr, "\rtarvex-cli batch: %zu of %zu analysed, %zu refused", done, m_total, refused);
        std::fflush(stderr);
    }
    void End() {
        if (m_show) std::fprintf(stderr, "\n");
    }

private:
    std::size_t m_total;
    bool m_show;
};

int Run(const BatchOptions& o) {
    const std::vector<std::string> editions = Editions(o);
    const std::vector<Measurement> measurements = FindMeasurements(o.inputs);
    if (measurements.empty()) Fail("no measurement files (*.txt) in the given folders and files");
    const int jobs = o.jobs > 0 ? o.jobs : std::max(1, QThread::idealThreadCount());

    // Every (measurement, edition) pair is one analysis.
    std::vector<std::vector<Outcome>> outcomes(measurements.size(), std::vector<Outcome>(editions.size()));
    std::vector<std::pair<std::size_t, std::size_t>> queue;
    for (std::size_t m = 0; m < measurements.size(); ++m) {
        for (std::size_t e = 0; e < editions.size(); ++e) {
            if (measurements[m].problem.empty()) {
                queue.emplace_back(m, e);
            } else {
                outcomes[m][e].done = true;
            }
        }
    }
    std::size_t next = 0;
    auto refusedCount = [&]() {
        std::size_t n = 0;
        for (std::size_t m = 0; m < measurements.size(); ++m) {
            const bool any = std::any_of(outcomes[m].begin(), outcomes[m].end(),
                                         [](const Outcome& x) { return x.done && !x.refused.empty(); });
            n += !measurements[m].problem.empty() || any ? 1 : 0;
        }
        return n;
    };
    auto measurementsDone = [&]() {
        std::size_t n = 0;
        for (const auto& byEdition : outcomes)
            n += std::all_of(byEdition.begin(), byEdition.end(), [](const Outcome& x) { return x.done; }) ? 1
                                                                                                          : 0;
        return n;
    };
    Progress progress(measurements.size());
    QEventLoop loop;
    // A worker's temporary folders go in the batch's own, so that not even a
    // worker that crashed or was killed leaves its sample files behind.
    QTemporaryDir workerTemp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (workerTemp.isValid()) environment.insert(QStringLiteral("TMPDIR"), workerTemp.path());
    // A short measurement's sample files live a few milliseconds: in a folder
    // in memory, where the system has one with room to spare, they never
    // reach the disk. Creating, writing and removing thousands of them on
    // the disk took a third of the batch's time.
    const std::unique_ptr<QTemporaryDir> memoryTemp = MemoryFolder(jobs);
    const bool testFaults = qEnvironmentVariableIsSet(kTestFaults);
    const QString self = QCoreApplication::applicationFilePath();
    // A worker on a short measurement holds the next analysis as well, in its
    // input: it goes on at once instead of idling until this process is
    // scheduled to answer its result. A long one holds only its own, so that
    // no analysis waits behind it while another worker is idle at the end.
    std::vector<qint64> sizes;
    for (const Measurement& m : measurements)
        sizes.push_back(SizeOf(m));
    auto ahead = [&](std::size_t job) -> std::size_t {
        return sizes[queue[job].first] < kShortBytes ? 2 : 1;
    };
    struct Worker {
        QProcess* process;
        QTimer* deadline;              // the time limit of the analysis under way
        std::deque<std::size_t> jobs;  // sent and without result, the one under way first: indices into queue
        std::string ended;             // why the batch ended it
    };
    std::map<QProcess*, Worker> workers;
    // Analyses sent to a worker that ended before it began them: handed out again first.
    std::vector<std::size_t> again;
    auto jobsLeft = [&]() { return !again.empty() || next < queue.size(); };
    bool stopping = false;
    // A stop signal: no further analysis starts, the workers are asked to
    // stop (they remove their temporary files) and the table so far is
    // printed. From a terminal, Ctrl+C reaches them too.
    auto stop = [&]() {
        if (stopping || !StopRequested()) return;
        stopping = true;
        for (const auto& w : workers) {
            w.first->closeWriteChannel();  // one waiting for its next analysis ends at once
            w.first->terminate();
        }
    };
    auto record = [&](std::size_t job, Outcome outcome) {
        const auto [m, e] = queue[job];
        outcomes[m][e] = std::move(outcome);
        progress.Update(measurementsDone(), refusedCount());
    };
    auto startDeadline = [&](Worker& w) {
        if (!w.jobs.empty()) w.deadline->start(TimeLimit_ms(sizes[queue[w.jobs.front()].first], testFaults));
    };
    // Sends `w` analyses until it holds as many as it should; with none
    // left, ends its input: it finishes those it holds and exits.
    auto topUp = [&](Worker& w) {
        while (!stopping && (w.jobs.empty() || w.jobs.size() < ahead(w.jobs.front())) && jobsLeft()) {
            std::size_t job = 0;
            if (!again.empty()) {
                job = again.back();
                again.pop_back();
            } else {
                job = next++;
            }
            const auto [m, e] = queue[job];
            nlohmann::json text = {{"args", JobArguments(o, editions[e], measurements[m])}};
            if (memoryTemp && sizes[m] < kShortBytes) text["temp"] = memoryTemp->path().toStdString();
            w.process->write(QByteArray::fromStdString(
                text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"));
            w.jobs.push_back(job);
            if (w.jobs.size() == 1) startDeadline(w);
        }
        if (stopping || !jobsLeft()) w.process->closeWriteChannel();
    };
    // The results `w` has written, in the order it was sent its analyses;
    // with `more`, it is sent the next ones.
    auto readResults = [&](Worker& w, bool more) {
        while (!w.jobs.empty() && w.process->canReadLine()) {
            const QByteArray line = w.process->readLine();
            w.deadline->stop();
            record(w.jobs.front(), OutcomeOf(line));
            w.jobs.pop_front();
            startDeadline(w);
            stop();
        }
        if (more) topUp(w);
    };
    std::function<void()> startMore;
    auto ended = [&](QProcess* p, const std::string& why) {
        const auto it = workers.find(p);
        if (it == workers.end()) return;
        // The analysis under way is refused; those behind it never began and
        // go to another worker. One a stop signal cut short is no result.
        std::deque<std::size_t>& held = it->second.jobs;
        if (!held.empty() && !stopping) {
            Outcome out;
            out.done = true;
            out.refused = it->second.ended.empty() ? why : it->second.ended;
            record(held.front(), std::move(out));
            again.insert(again.end(), held.rbegin(), held.rend() - 1);
        }
        workers.erase(it);
        p->deleteLater();
        startMore();
    };
    bool starting = false;
    startMore = [&]() {
        // Called again by a worker that failed to start inside the loop below,
        // which then goes on by itself.
        if (starting) return;
        starting = true;
        stop();
        while (!stopping && workers.size() < static_cast<std::size_t>(jobs) && jobsLeft()) {
            auto* p = new QProcess(&loop);
            auto* deadline = new QTimer(p);
            deadline->setSingleShot(true);
            workers[p] = Worker{p, deadline, {}, {}};
            QObject::connect(p, &QProcess::readyReadStandardOutput, &loop, [&, p]() {
                if (const auto it = workers.find(p); it != workers.end()) readResults(it->second, true);
            });
            QObject::connect(p, &QProcess::finished, &loop, [&, p](int code, QProcess::ExitStatus status) {
                if (const auto it = workers.find(p); it != workers.end()) readResults(it->second, false);
                stop();
                ended(p, status != QProcess::NormalExit
                             ? std::string("the analysis ended abnormally")
                             : "the analysis gave no result (exit status " + std::to_string(code) + ")");
            });
            QObject::connect(p, &QProcess::errorOccurred, &loop, [&, p](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart) return;
                ended(p, "the analysis could not be started: " + p->errorString().toStdString());
            });
            QObject::connect(deadline, &QTimer::timeout, &loop, [&, p, deadline]() {
                const auto it = workers.find(p);
                if (it == workers.end()) return;
                it->second.ended = "the analysis did not end within " +
                                   std::to_string(deadline->interval() / 1000) + " s and was stopped";
                p->kill();
            });
            p->setStandardErrorFile(QProcess::nullDevice());
            p->setProcessEnvironment(environment);
            p->start(self, {QStringLiteral("batch"), QStringLiteral("--worker")});
            if (const auto it = workers.find(p); it != workers.end()) topUp(it->second);
        }
        starting = false;
        if (workers.empty()) loop.quit();
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, stop);
    watch.start(50);
    progress.Update(0, refusedCount());
    startMore();
    if (!workers.empty()) loop.exec();
    progress.End();
    const std::size_t refused = refusedCount();

    const nlohmann::ordered_json rows = Rows(measurements, outcomes, editions);
    // FAILED under any of the editions compared, whatever their order.
    bool failed = false;
    for (const auto& byEdition : outcomes) {
        for (const Outcome& e : byEdition)
            failed = failed || (e.done && e.failed);
    }
    // A channel without data has no verdict: as analyse, that is no pass.
    bool noData = false;
    for (const auto& r : rows) {
        for (const auto& [key, value] : r.items()) {
            if ((key == "verdict" || key.rfind("verdict_ed", 0) == 0) && value == "NO_DATA") noData = true;
        }
    }
    if (o.json) {
        const nlohmann::ordered_json all = {{"measurements", measurements.size()},
                                            {"analysed", measurementsDone()},
                                            {"refused", refused},
                                            {"stopped", stopping},
                                            {"editions", editions},
                                            {"rows", rows}};
        std::printf("%s\n",
                    all.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    } else {
        PrintCsv(rows, editions);
    }
    std::fflush(stdout);
    for (const auto& r : rows) {
        if (r.value("verdict", "") == "REFUSED")
            PrintWarning("batch", r.value("file", "") + ": refused: " + r.value("refused", ""));
    }
    if (stopping) return StopExitCode();
    if (refused > 0 || noData) return kExitUsage;
    return failed ? kExitFailed : kExitOk;
}

// The fault a test asks for on a file of the analysis.
void TestFault(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        const QString name = QFileInfo(QFile::decodeName(a.c_str())).fileName();
        if (name.contains(QLatin1String("crash-worker"))) std::abort();
        if (name.contains(QLatin1String("hang-worker"))) {
            // Until the batch's time limit kills it, or a stop signal ends it.
            while (!StopRequested())
                ::pause();
            std::exit(StopExitCode());
        }
    }
}

}  // namespace

int RunBatchWorker() {
    ArmStopSignals();
#ifdef __GLIBC__
    // A worker loads file after file: what one analysis freed stays with the
    // process for the next instead of going back to the system and being
    // faulted in again. Half of a worker's time went into those faults.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    // The results go out on a descriptor of their own, and stdout to stderr:
    // nothing else printed can ever split or forge a result line.
    FILE* results = nullptr;
    if (const int fd = ::dup(STDOUT_FILENO); fd >= 0) results = ::fdopen(fd, "w");
    if (results == nullptr || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return kExitUsage;
    const bool testFaults = qEnvironmentVariableIsSet(kTestFaults);
    // Each analysis makes its temporary folder in the one its job names, or
    // in the batch's folder on disk.
    const QByteArray diskTemp = qgetenv("TMPDIR");
    std::string line;
    while (!StopRequested() && std::getline(std::cin, line)) {
        const nlohmann::json job = nlohmann::json::parse(line, nullptr, false);
        std::vector<std::string> args;
        if (job.is_object() && job.contains("args") && job["args"].is_array()) {
            for (const auto& a : job["args"])
                args.push_back(a.is_string() ? a.get<std::string>() : std::string());
        }
        const bool inMemory = job.is_object() && job.contains("temp") && job["temp"].is_string();
        qputenv("TMPDIR", inMemory ? QByteArray::fromStdString(job["temp"].get<std::string>()) : diskTemp);
        if (testFaults) TestFault(args);
        nlohmann::ordered_json result;
        try {
            result = AnalyseJson(args);
        } catch (const CliError& e) {
            result = {{"error", e.text}};
        } catch (const Stopped&) {
            return StopExitCode();
        }
        const std::string text =
            result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
        std::fwrite(text.data(), 1, text.size(), results);
        std::fflush(results);
    }
    return StopRequested() ? StopExitCode() : kExitOk;
}

Subcommand AddBatchCommand(CLI::App& root) {
    auto o = std::make_shared<BatchOptions>();
    CLI::App* cmd = root.add_subcommand(
        "batch", "Analyse every measurement in folders and files, several at once, into one summary table");
    o->meas.Add(cmd, true);
    for (CLI::Option* opt : cmd->get_options()) {
        if (opt->get_lnames().empty() || opt->get_lnames().front() == "help") continue;
        o->forwarded.push_back(opt);
    }
    cmd->add_option("-j,--jobs", o->jobs, "Analyses at once (default: one per processor core)")
        ->check(CLI::Range(1, 256));
    o->compareEditionsOpt = cmd->add_option(
        "--compare-editions", o->compareEditions,
        "Analyse each measurement under each of these editions (\"5,6,7\"): one verdict column "
        "per edition; the first gives the other columns; exit 1 when one of them gives FAILED");
    cmd->add_flag("--json", o->json, "Print the table as one JSON object {\"rows\": [...]} instead of CSV");
    cmd->add_option("inputs", o->inputs, "Folders (searched with their subfolders for *.txt) and files")
        ->required();
    cmd->footer(
        "Four files whose names differ only in a last digit 1 to 4 (run_ch1.txt ... run_ch4.txt) and that\n"
        "share MEASTIME and DURATION are one four-channel measurement; a file that names a channel but has\n"
        "no such set is analysed alone, and its warnings say so.\n"
        "A file that cannot be analysed is listed with its reason (verdict REFUSED); the batch goes on.\n"
        "So is one whose analysis crashes or takes longer than a minute plus a second per MB of its files.\n"
        "Ctrl+C stops it: the analyses under way end, and the table of those finished is printed.\n"
        "Progress: one line on stderr, when stderr is a terminal.\n"
        "The sample files of a measurement under 32 MB are kept in memory, in /dev/shm or the folder\n"
        "TARVEX_BATCH_MEMORY_DIR names (empty: on disk, in TMPDIR, as larger ones are).\n"
        "A FIFO, a device or a link to nothing in a folder is listed as REFUSED, never opened.\n"
        "Exit status: 0 every measurement analysed and none FAILED (under any edition compared), 1 one\n"
        "FAILED, 2 a file was refused, a channel had no data (or bad usage), 130/143 stopped.");
    return {cmd, [o]() { return RunCommand("batch", o->json, [&] { return Run(*o); }); }};
}

}  // namespace tarvex::cli
