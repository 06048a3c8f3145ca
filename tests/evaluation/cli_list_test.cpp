// `tarvex-cli list`: the disturbance table of the analysis as text, CSV and
// JSON, the filters, and the refusals of bad usage.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace {

struct CliResult {
    int exitCode = -1;
    QString out, err;
};

// Runs the built tarvex-cli with "list" put before the given arguments and waits up to 60 s. A
// timeout is only a non-fatal expectation, so the result is still returned and its output is
// decoded as UTF-8.
CliResult RunList(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), QStringList{"list"} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The one-channel example measurement that every test here analyses.
const QString kExample = QStringLiteral(TARVEX_SOURCE_DIR "/resources/examples/example_one_channel.txt");

class CliList : public ::testing::Test {
protected:
    // Skips each test when the binary is absent, so RunList is never asked to start a program that
    // does not exist.
    void SetUp() override {
        if (!QFile::exists(TARVEX_BIN_DIR "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    }
};

TEST_F(CliList, CsvJsonAndTextListTheSameDisturbances) {
    const CliResult csv = RunList({kExample, "--csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    // SkipEmptyParts drops the empty piece after the final newline; the header plus at least one
    // data row must remain.
    QStringList lines = csv.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    // takeFirst removes the header, so lines[i] lines up with the JSON row i.
    EXPECT_EQ(lines.takeFirst(), "Channel,No.,Start,Duration [ms],Class,PK [dBuV],QP [dBuV],> Lq,Exception");

    const CliResult json = RunList({kExample, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const auto j = nlohmann::json::parse(json.out.toStdString());
    ASSERT_EQ(j["channels"].size(), 1u);
    const auto& rows = j["channels"][0]["disturbances"];
    // Equal row counts, checked in order below, show that both formats list the same disturbances.
    ASSERT_EQ(rows.size(), static_cast<size_t>(lines.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        // Splitting on commas assumes no cell holds a comma; nine cells match the nine header
        // names.
        const QStringList cells = lines[static_cast<qsizetype>(i)].split(QLatin1Char(','));
        ASSERT_EQ(cells.size(), 9);
        EXPECT_EQ(cells[0], "1");
        EXPECT_EQ(cells[1].toInt(), rows[i]["number"].get<int>());
        EXPECT_EQ(cells[2].toStdString(), rows[i]["start"].get<std::string>());
        // The 0.05 tolerance allows the CSV text to carry a rounded level where JSON carries the
        // number.
        EXPECT_NEAR(cells[5].toDouble(), rows[i]["pk_dbuv"].get<double>(), 0.05);
        // The "> Lq" cell reads exactly "yes" when above_lq is true, and anything else when it is
        // false.
        EXPECT_EQ(cells[7] == "yes", rows[i]["above_lq"].get<bool>());
    }

    // Numbers in their short form, as analyse --json writes them (no 45.997516000000005).
    static const QRegularExpression longNumber(QStringLiteral("[0-9]\\.[0-9]{10,}"));
    // captured() prints the first overlong number found, to show what failed.
    EXPECT_FALSE(longNumber.match(json.out).hasMatch())
        << longNumber.match(json.out).captured().toStdString();

    const CliResult text = RunList({kExample});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.startsWith(QStringLiteral("Channel 1 (")));
    EXPECT_TRUE(text.out.contains(QStringLiteral("%1 disturbances").arg(rows.size())));
    // The header stands over its columns: "No." ends where the numbers end,
    // "Class" starts where the classes start.
    const QStringList table = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    ASSERT_GE(table.size(), 2);
    static const QRegularExpression classText(QStringLiteral("  (Click|Continuous)"));
    for (const QString& row : table.mid(1)) {
        // The first digit followed by a space marks the end of a number, and +1 is the column just
        // after it. With "No." at index 9, the header ends at 12, so the number's last digit must
        // sit at 11.
        EXPECT_EQ(row.indexOf(QRegularExpression(QStringLiteral("[0-9] "))) + 1,
                  table[0].indexOf(QStringLiteral("No.")) + 3)
            << row.toStdString();
        // The match includes two leading spaces, so +2 is where the class word itself starts.
        EXPECT_EQ(row.indexOf(classText) + 2, table[0].indexOf(QStringLiteral("Class"))) << row.toStdString();
    }
}

TEST_F(CliList, FiltersKeepOnlyTheirRows) {
    // The unfiltered list is the reference: its rows with above_lq set, or with a non-null rule,
    // give the counts each filter must keep.
    const auto all = nlohmann::json::parse(RunList({kExample, "--json"}).out.toStdString());
    size_t above = 0, exceptions = 0;
    for (const auto& r : all["channels"][0]["disturbances"]) {
        above += r["above_lq"].get<bool>();
        exceptions += !r["rule"].is_null();
    }
    const auto onlyAbove =
        nlohmann::json::parse(RunList({kExample, "--json", "--above-lq"}).out.toStdString());
    EXPECT_EQ(onlyAbove["channels"][0]["disturbances"].size(), above);
    const auto onlyExceptions =
        nlohmann::json::parse(RunList({kExample, "--json", "--exceptions-only"}).out.toStdString());
    EXPECT_EQ(onlyExceptions["channels"][0]["disturbances"].size(), exceptions);
}

TEST_F(CliList, BadUsageExitsTwo) {
    struct Row {
        QStringList args;
        const char* says;
    };
    // Each row pairs arguments with a fragment of the expected message, accepted on either stderr
    // or stdout.
    const Row rows[] = {
        {{kExample, "--csv", "--json"}, "excludes"},
        {{QStringLiteral("/no/such/file.txt")}, "file.txt"},
        {{}, "list: no measurement file given"},
    };
    for (const Row& r : rows) {
        const CliResult res = RunList(r.args);
        EXPECT_EQ(res.exitCode, 2) << r.args.join(' ').toStdString();
        EXPECT_TRUE(res.err.contains(QLatin1String(r.says)) || res.out.contains(QLatin1String(r.says)))
            << res.err.toStdString();
    }
}

}  // namespace
