// `tarvex-cli batch` on a folder of the small measurement files of
// tests/data: a four-channel set, one-channel files, a damaged file and a
// file that names a channel without a set; the table in CSV and JSON, the
// edition columns, the exit status and a clean stop; rows equal to what
// `analyse` gives for each file on its own, and a crashing or hanging worker
// that costs only its file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace {

struct CliResult {
    int exitCode = -1;
    std::string out, err;
};

CliResult RunCli(const QStringList& args,
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

CliResult RunBatch(const QStringList& args) {
    return RunCli(QStringList{"batch"} + args);
}

class CliBatch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(TARVEX_BIN_DIR "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"analyse_pass.txt", "analyse_fail.txt", "analyse4_ch1.txt",
                                 "analyse4_ch2.txt", "analyse4_ch3.txt", "analyse4_ch4.txt"})
            Copy(name, name);
        Copy("analyse_pass.txt", "sub/solo_ch2.txt");  // names a channel, no set
        // Damaged: a PK value line that holds no number.
        QByteArray damaged = Read(QStringLiteral(TARVEX_TEST_DATA_DIR "/analyse_pass.txt"));
        const qsizetype pk = damaged.indexOf("PK-VALUES");
        const qsizetype line =
            damaged.indexOf("\r\n", damaged.indexOf("\r\n", damaged.indexOf("\r\n", pk) + 2) + 2);
        damaged.insert(line + 2, "abc\r\n");
        Write("damaged.txt", damaged);
        Write("notes.md", "not a measurement");
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Write(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void Copy(const char* from, const QString& to) {
        Write(to, Read(QStringLiteral(TARVEX_TEST_DATA_DIR "/") + from));
    }
    QTemporaryDir dir;
};

// The rows by the file's name (without its folder).
std::map<std::string, nlohmann::json> ByName(const nlohmann::json& rows) {
    std::map<std::string, nlohmann::json> byName;
    for (const auto& r : rows)
        byName[QFileInfo(QString::fromStdString(r["file"].get<std::string>())).fileName().toStdString()] = r;
    return byName;
}

}  // namespace

TEST_F(CliBatch, AnalysesEveryMeasurementAndListsTheRefusedFile) {
    const CliResult r = RunBatch({"--json", "-j", "2", dir.path()});
    ASSERT_EQ(r.exitCode, 2) << "a file was refused\n" << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["measurements"], 5) << "pass, fail, the set, solo, damaged";
    EXPECT_EQ(j["refused"], 1);
    EXPECT_EQ(j["stopped"], false);
    const auto rows = ByName(j["rows"]);
    ASSERT_EQ(rows.size(), 8u) << j["rows"].dump(1);
    EXPECT_EQ(rows.at("analyse_pass.txt")["verdict"], "PASSED");
    EXPECT_EQ(rows.at("analyse_pass.txt")["mode"], "one-channel");
    EXPECT_EQ(rows.at("analyse_pass.txt")["clicks_10ms"], 3);
    EXPECT_EQ(rows.at("analyse_pass.txt")["edition"], "7");
    EXPECT_EQ(rows.at("analyse_fail.txt")["verdict"], "FAILED");
    for (int n = 1; n <= 4; ++n) {
        const auto& row = rows.at("analyse4_ch" + std::to_string(n) + ".txt");
        EXPECT_EQ(row["mode"], "four-channel") << n;
        EXPECT_EQ(row["channel"], n);
    }
    const auto& solo = rows.at("solo_ch2.txt");
    EXPECT_EQ(solo["verdict"], "PASSED");
    ASSERT_FALSE(solo["warnings"].empty());
    EXPECT_NE(solo["warnings"][0].get<std::string>().find("analysed alone"), std::string::npos);
    const auto& damaged = rows.at("damaged.txt");
    EXPECT_EQ(damaged["verdict"], "REFUSED");
    EXPECT_NE(damaged["refused"].get<std::string>().find("a PK value line holds no number: \"abc\""),
              std::string::npos)
        << damaged["refused"];
    EXPECT_NE(r.err.find("damaged.txt: refused:"), std::string::npos) << r.err;
    // Found in the order of the folder, the set in channel order.
    std::vector<std::string> order;
    for (const auto& row : j["rows"])
        order.push_back(
            QFileInfo(QString::fromStdString(row["file"].get<std::string>())).fileName().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"analyse4_ch1.txt", "analyse4_ch2.txt", "analyse4_ch3.txt",
                                               "analyse4_ch4.txt", "analyse_fail.txt", "analyse_pass.txt",
                                               "damaged.txt", "solo_ch2.txt"}));
}

TEST_F(CliBatch, CsvWithOneVerdictColumnPerEdition) {
    QFile::remove(dir.filePath("damaged.txt"));
    const CliResult r = RunBatch({"--compare-editions", "5,6,7", "--limit", "66",
                                  dir.filePath("analyse_pass.txt"), dir.filePath("analyse_fail.txt")});
    ASSERT_EQ(r.exitCode, 1) << "one FAILED, none refused\n" << r.err;
    const QStringList lines = QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out;
    EXPECT_EQ(
        lines[0],
        "file,mode,channel,frequency_khz,limit_dbuv,edition,clicks_10ms,clicks_10_20ms,clicks_20ms,cont_dist,"
        "click_rate,lq,upper_quartile,verdict,verdict_ed5,verdict_ed6,verdict_ed7,qualifiers,warnings,"
        "refused");
    for (int i = 1; i <= 2; ++i) {
        const QStringList f = lines[i].split(',');
        ASSERT_GE(f.size(), 17) << lines[i].toStdString();
        EXPECT_EQ(f[4], "66.0") << "the options reach every analysis";
        EXPECT_EQ(f[5], "5") << "the first edition gives the columns";
        EXPECT_EQ(f[13], f[14]);
        for (int e = 14; e <= 16; ++e)
            EXPECT_TRUE(f[e] == "PASSED" || f[e] == "FAILED") << f[e].toStdString();
    }
    EXPECT_TRUE(lines[2].contains("FAILED"));
    // What no edition is refused before anything runs.
    EXPECT_EQ(RunBatch({"--compare-editions", "5,8", dir.path()}).exitCode, 2);
}

// The exit status hides nothing a row says: FAILED under any edition
// compared, whatever their order; a folder of files without data; a FIFO or
// a link to nothing in a folder (a row of its own, never opened: a FIFO
// would block). An empty or repeated edition is refused.
TEST_F(CliBatch, TheExitStatusHidesNothingTheRowsSay) {
    QStringList set;
    for (int c = 1; c <= 4; ++c)
        set << dir.filePath(QStringLiteral("analyse4_ch%1.txt").arg(c));  // channel 3 FAILED under Ed. 7 only
    QTemporaryDir noData, special;
    QFile::copy(QStringLiteral(TARVEX_TEST_DATA_DIR "/measdata_saved.txt"), noData.filePath("a.txt"));
    QFile::copy(QStringLiteral(TARVEX_TEST_DATA_DIR "/measdata_comma.txt"), noData.filePath("b.txt"));
    QFile::copy(QStringLiteral(TARVEX_TEST_DATA_DIR "/analyse_pass.txt"), special.filePath("pass.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(special.filePath("fifo.txt")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(special.filePath("gone.txt"), special.filePath("dangling.txt")));
    const struct {
        QStringList args;
        int exitCode;
        std::string said;
    } cases[] = {
        {QStringList{"--compare-editions", "5,7"} + set, 1, ""},
        {QStringList{"--compare-editions", "7,5"} + set, 1, ""},
        {QStringList{"--compare-editions", "7,5,6"} + set, 1, ""},
        {QStringList{"--compare-editions", "5,6"} + set, 0, ""},
        {QStringList{"--compare-editions", ""} + set, 2, "an edition is missing"},
        {QStringList{"--compare-editions", "5,"} + set, 2, "an edition is missing"},
        {QStringList{"--compare-editions", "5,5"} + set, 2, "edition 5 given twice"},
        {{noData.path()}, 2, ""},
        {{special.path()}, 2, "fifo.txt: refused: not a regular file"},
        {{special.path()}, 2, "dangling.txt: refused: a link to nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = RunBatch(QStringList{"--json"} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (!c.said.empty()) {
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        }
    }
    const CliResult r = RunBatch({"--json", special.path()});
    const auto byName = ByName(nlohmann::json::parse(r.out)["rows"]);
    ASSERT_EQ(byName.size(), 3u) << r.out;
    EXPECT_EQ(byName.at("pass.txt")["verdict"], "PASSED");
    EXPECT_EQ(byName.at("fifo.txt")["verdict"], "REFUSED");
    EXPECT_EQ(byName.at("dangling.txt")["verdict"], "REFUSED");
}

// A stop signal ends the analyses under way and prints the table of those
// finished: fewer rows than measurements, and the stop in the exit status.
TEST_F(CliBatch, AStopSignalKeepsTheTableSoFar) {
    // The batch is surely busy when the signal comes: the tests' fault hook
    // makes the worker hang on the file in the middle (and a stop signal
    // ends that hang).
    constexpr int kFiles = 100;
    for (int i = 0; i < kFiles; ++i)
        Copy("analyse_pass.txt",
             QString("many/m%1%2.txt").arg(i, 3, 10, QChar('0')).arg(i == 50 ? "_hang-worker" : ""));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARVEX_TEST_BATCH_FAULTS", "1");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
            {"batch", "--json", "-j", "1", dir.filePath("many")});
    ASSERT_TRUE(p.waitForStarted());
    QThread::msleep(700);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 128 + SIGTERM);
    const nlohmann::json j = nlohmann::json::parse(p.readAllStandardOutput().toStdString());
    EXPECT_EQ(j["stopped"], true);
    EXPECT_LT(j["rows"].size(), static_cast<size_t>(kFiles));
    for (const auto& row : j["rows"])
        EXPECT_EQ(row["verdict"], "PASSED") << "an analysis cut short is no row";
}

// One worker analyses the measurements one after another: each row must be
// what `analyse` gives for its files alone, whatever came before it (a
// four-channel set, a refused file).
TEST_F(CliBatch, EachRowIsWhatAnalyseGivesForItsFilesAlone) {
    const CliResult r = RunBatch({"--json", "-j", "1", dir.path()});
    ASSERT_EQ(r.exitCode, 2) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["rows"].size(), 8u) << r.out;
    QStringList set;
    for (int n = 1; n <= 4; ++n)
        set << dir.filePath(QString("analyse4_ch%1.txt").arg(n));
    for (const auto& row : j["rows"]) {
        if (row["verdict"] == "REFUSED") continue;
        const QString file = QString::fromStdString(row["file"].get<std::string>());
        const QStringList files = row["mode"] == "four-channel" ? set : QStringList{file};
        const CliResult alone = RunCli(QStringList{"analyse", "--json"} + files);
        const nlohmann::json c = nlohmann::json::parse(alone.out)["channels"][row["channel"].get<int>() - 1];
        ASSERT_EQ(c["file"], row["file"]);
        for (const char* field : {"frequency_khz", "limit_dbuv", "clicks_10ms", "clicks_10_20ms",
                                  "clicks_20ms", "cont_dist", "click_rate", "lq", "upper_quartile"})
            EXPECT_EQ(c[field], row[field]) << file.toStdString() << " " << field;
        EXPECT_EQ(c["status"], row["verdict"]) << file.toStdString();
        // The batch puts its own note first.
        nlohmann::json warnings = row["warnings"];
        if (file.endsWith("solo_ch2.txt")) warnings.erase(warnings.begin());
        EXPECT_EQ(c["warnings"], warnings) << file.toStdString();
    }
}

// The tests' fault hook makes the worker crash on one file and hang on
// another: each is refused with its reason, the worker is replaced, every
// other file keeps its row (the one a crashed worker held behind its file
// too), and no worker leaves temporary files behind, on disk or in memory.
TEST_F(CliBatch, AWorkerThatCrashesOrHangsCostsOnlyItsFile) {
    for (const char* name : {"a.txt", "b_crash-worker.txt", "d_hang-worker.txt", "e.txt"})
        Copy("analyse_pass.txt", QString("faults/") + name);
    Copy("analyse_fail.txt", "faults/c.txt");
    QTemporaryDir temp, memory;
    ASSERT_TRUE(temp.isValid() && memory.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARVEX_TEST_BATCH_FAULTS", "1");
    env.insert("TMPDIR", temp.path());
    env.insert("TARVEX_BATCH_MEMORY_DIR", memory.path());  // where short files' sample files go
    const CliResult r = RunCli({"batch", "--json", "-j", "1", dir.filePath("faults")}, env);
    ASSERT_EQ(r.exitCode, 2) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["refused"], 2);
    const auto rows = ByName(j["rows"]);
    ASSERT_EQ(rows.size(), 5u) << r.out;
    EXPECT_EQ(rows.at("a.txt")["verdict"], "PASSED");
    EXPECT_EQ(rows.at("c.txt")["verdict"], "FAILED");
    EXPECT_EQ(rows.at("e.txt")["verdict"], "PASSED");
    EXPECT_EQ(rows.at("b_crash-worker.txt")["verdict"], "REFUSED");
    EXPECT_EQ(rows.at("b_crash-worker.txt")["refused"], "the analysis ended abnormally");
    EXPECT_EQ(rows.at("d_hang-worker.txt")["verdict"], "REFUSED");
    EXPECT_NE(rows.at("d_hang-worker.txt")["refused"].get<std::string>().find("did not end within"),
              std::string::npos)
        << rows.at("d_hang-worker.txt")["refused"];
    for (const QTemporaryDir* d : {&temp, &memory}) {
        EXPECT_TRUE(QDir(d->path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << QDir(d->path())
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                   .join(' ')
                   .toStdString();
    }
}

// The files `measure`, `record` and "Save all channels as..." write, or any
// names at all, form one four-channel measurement by what their headers say;
// a log beside them is skipped with a line, not refused.
TEST_F(CliBatch, FourFilesOfOneRunAreOneMeasurementWhateverTheirNames) {
    const std::vector<std::vector<QString>> namings = {
        {"tarvex_20261213-214724_ch1_150kHz.txt", "tarvex_20261213-214724_ch2_500kHz.txt",
         "tarvex_20261213-214724_ch3_1400kHz.txt", "tarvex_20261213-214724_ch4_30000kHz.txt"},
        {"bench_ch1.txt", "bench_ch2.txt", "bench_ch3.txt", "bench_ch4.txt"},
        {"d.txt", "c.txt", "b.txt", "a.txt"},
    };
    for (const auto& names : namings) {
        SCOPED_TRACE(names.front().toStdString());
        QTemporaryDir run;
        for (int n = 1; n <= 4; ++n) {
            QFile::copy(QString(TARVEX_TEST_DATA_DIR "/analyse4_ch%1.txt").arg(n),
                        run.filePath(names[static_cast<std::size_t>(n - 1)]));
        }
        QDir(run.path()).mkpath("log");
        QFile log(run.filePath("log/results.txt"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("Channel 1  150 kHz\nResult PASSED\n");
        log.close();
        const CliResult r = RunBatch({"--json", "-j", "1", run.path()});
        ASSERT_NE(r.exitCode, 2) << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["measurements"], 1);
        EXPECT_EQ(j["refused"], 0);
        ASSERT_EQ(j["rows"].size(), 4u) << r.out;
        for (int n = 1; n <= 4; ++n) {
            const auto& row = j["rows"][static_cast<std::size_t>(n - 1)];
            EXPECT_EQ(row["mode"], "four-channel");
            EXPECT_EQ(row["channel"], n);
            EXPECT_TRUE(QString::fromStdString(row["file"].get<std::string>())
                            .endsWith(names[static_cast<std::size_t>(n - 1)]));
        }
        EXPECT_NE(r.err.find("results.txt: skipped: not a measurement file"), std::string::npos) << r.err;
    }
}
