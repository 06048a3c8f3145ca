// The program's entry and exit without windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

#include "TempEnv.h"
#include "base/RegistryStore.h"
#include "settings/MeasSettings.h"
#include "shell/Startup.h"
#include "state/ProgramState.h"

using namespace tarvex;

namespace {

// ASSERT_TRUE in a void helper returns from the helper and fails the test if the file cannot be
// opened for writing.
void Touch(const QString& path, const QByteArray& content = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    // An unreadable or absent file reads as "<missing>", so a comparison fails with a visible
    // value.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Takes 35 dB whatever it is asked for.
struct CountingReceiver : IReceiverAttenuation {
    // Counts the queries, so EndProgram can be shown to ask the receiver no more than once.
    int calls = 0;
    double SetReceiverAttenuation(double) override {
        ++calls;
        return 35;
    }
};

}  // namespace

TEST(Startup, ResourceListAndTheResourceToStartWith) {
    test::TempEnv env;
    // The PC list has three entries. The receiver list is the same list with the loopback resource
    // put first.
    const QStringList pc = ResourceList(false);
    ASSERT_EQ(pc.size(), 3);
    EXPECT_EQ(pc[0], "TCPIP::ComputerName::INSTR");
    EXPECT_TRUE(pc[1].startsWith("TCPIP::") && pc[1].endsWith("::INSTR"));
    EXPECT_EQ(pc[2], "GPIB0::20::INSTR");
    const QStringList rx = ResourceList(true);
    EXPECT_EQ(rx.first(), "TCPIP::127.0.0.1::INSTR");
    EXPECT_EQ(rx.mid(1), pc);

    // Nothing remembered: the first entry.
    EXPECT_EQ(InitialResource(env.Store(), "", pc, "", false), pc[0]);
    // A stored address is used when the command line names none. A resource given after "/" wins
    // over the stored one.
    env.Store().SaveProgramSetting("Startup", "VISAaddr", "TCPIP::10.0.0.7::INSTR");
    EXPECT_EQ(InitialResource(env.Store(), "-c s", pc, "", false), "TCPIP::10.0.0.7::INSTR");
    EXPECT_EQ(InitialResource(env.Store(), "/GPIB0::20::INSTR -c s", pc, "", false), "GPIB0::20::INSTR");
    // On the receiver the loopback resource, unless the command line names another.
    EXPECT_EQ(InitialResource(env.Store(), "", rx, "", true), "TCPIP::127.0.0.1::INSTR");
    EXPECT_EQ(InitialResource(env.Store(), "/GPIB0::20::INSTR", rx, "", true), "GPIB0::20::INSTR");
}

TEST(Startup, CommandLineResource) {
    const struct {
        const char *line, *resource;
    } cases[] = {
        {"", ""},
        {"-c s", ""},
        {"/GPIB0::20::INSTR", "GPIB0::20::INSTR"},
        {"/GPIB0::20::INSTR -c s", "GPIB0::20::INSTR"},
        {"-m ri /TCPIP::10.0.0.7::INSTR/ -c s", "TCPIP::10.0.0.7::INSTR"},
        {"/  GPIB0::20::INSTR  ", "GPIB0::20::INSTR"},
    };
    // The resource is the text after "/", ending at a closing "/" or at the following options,
    // with spaces trimmed. Lines without "/" give an empty resource.
    for (const auto& c : cases)
        EXPECT_EQ(CommandLineResource(c.line), c.resource) << c.line;
}

TEST(Startup, RunsOnTheReceiverWhenTheFamilyKeyNamesADevice) {
    test::TempEnv env;
    EXPECT_FALSE(DetectRunsOnInstrument(env.Store()));
    QDir().mkpath(env.SystemConfig() + "/Norvik");
    // An ini under the system config folder whose DeviceType is VANT turns detection on.
    Touch(env.SystemConfig() + "/Norvik/Vemra.ini", "[BG_INFO]\nDeviceType=VANT\n");
    EXPECT_TRUE(DetectRunsOnInstrument(env.Store()));
}

TEST(Startup, PdfPrinterFilesAreRestoredOnlyWhenBothBackupsExist) {
    QTemporaryDir dir;
    const QDir d(dir.path());
    Touch(d.filePath("save.ini"), "save-original");
    Touch(d.filePath("image.ini"), "image-original");
    BackupPdfPrinterFiles(dir.path());
    EXPECT_EQ(Read(d.filePath("save_tvx.ini")), "save-original");
    Touch(d.filePath("save.ini"), "save-changed");
    Touch(d.filePath("image.ini"), "image-changed");
    RestorePdfPrinterFiles(dir.path());
    EXPECT_EQ(Read(d.filePath("save.ini")), "save-original");
    EXPECT_EQ(Read(d.filePath("image.ini")), "image-original");

    // With only one of the two backups left, the restore changes nothing.
    QFile::remove(d.filePath("image_tvx.ini"));
    Touch(d.filePath("save.ini"), "save-changed");
    RestorePdfPrinterFiles(dir.path());
    EXPECT_EQ(Read(d.filePath("save.ini")), "save-changed") << "one backup alone restores nothing";
    // No driver folder on this machine: nothing is touched.
    RestorePdfPrinterFiles(QString());
}

TEST(EndProgram, RunsOnceDeletesTheTemporaryFilesAndWritesTheHeldAttenuation) {
    test::TempEnv env;
    QTemporaryDir temp;
    cProgramState state;
    state.TempFolder = temp.path();
    auto& s = state.g_MeasSettings;
    s.MCM = true;
    // blnAttenuation false below means automatic attenuation. Attenuation() then asks the
    // receiver, which answers 35, and the counter goes to 1.
    s.SetToDefault();
    s.Duration_m = 7;
    CountingReceiver rx;
    s.SetReceiver(&rx);
    s.blnAttenuation = false;
    EXPECT_EQ(s.Attenuation(), 35);  // the receiver sets the automatic attenuation
    state.CreateResultBuffers();
    // Initialising channel 2's buffer and adding one PK value creates its PK file, which
    // EndProgram must delete.
    state.g_ResultBuffer[2]->InitBuffer(2, 500);
    state.g_ResultBuffer[2]->AppendPK(1.0f);
    const QString pk = state.g_ResultBuffer[2]->PKFilePath();
    ASSERT_TRUE(QFile::exists(pk));
    const QDir d(temp.path());
    for (const char* name : {"ScanValues.txt", "QPEValues.txt", "ScanValues_3.txt", "QPEValues_4.txt"})
        Touch(d.filePath(name));
    Touch(d.filePath("Other.txt"));

    // The first call returns true and writes the held 35 without asking the receiver again. It
    // deletes the PK file and the four scan files, but not Other.txt.
    EXPECT_TRUE(EndProgram(state, env.Store()));
    EXPECT_EQ(rx.calls, 1) << "a receiver that may be gone is not asked again";
    EXPECT_EQ(env.Store().GetProgramSetting("MeasSettings", "Attenuation", ""), "35");
    EXPECT_EQ(env.Store().GetProgramSetting("MeasSettings", "Duration_m", ""), "7");
    EXPECT_FALSE(QFile::exists(pk));
    for (const char* name : {"ScanValues.txt", "QPEValues.txt", "ScanValues_3.txt", "QPEValues_4.txt"})
        EXPECT_FALSE(QFile::exists(d.filePath(name))) << name;
    EXPECT_TRUE(QFile::exists(d.filePath("Other.txt")));

    // A later change is not saved, because a second call returns false and does nothing.
    s.Duration_m = 9;
    EXPECT_FALSE(EndProgram(state, env.Store()));
    EXPECT_EQ(env.Store().GetProgramSetting("MeasSettings", "Duration_m", ""), "7")
        << "the second call does nothing";
}

TEST(Startup, ReportFolderDefaultIsTheUsersDocumentsFolder) {
    const QString path = DefaultReportPath();
    EXPECT_TRUE(path.endsWith('/'));
    EXPECT_TRUE(path.startsWith(QDir::homePath())) << path.toStdString();
    cMeasSettings s;
    s.SetToDefault();
    EXPECT_EQ(s.m_strReportPath, path);
}

TEST(SingleInstance, OneLockAtATime) {
    QTemporaryDir temp;
    const QByteArray old = qgetenv("TMPDIR");
    // TMPDIR points at a fresh folder, so the lock of this test lives there.
    qputenv("TMPDIR", temp.path().toUtf8());
    {
        // While the first lock object lives, a second acquisition returns nullptr and the holder
        // is this process.
        auto first = AcquireSingleInstance();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(AcquireSingleInstance(), nullptr);
        // A refused start can name the holder.
        EXPECT_EQ(SingleInstanceHolder(), QCoreApplication::applicationPid());
    }
    // Leaving the block releases the lock, after which no holder is reported and it can be taken
    // again.
    EXPECT_EQ(SingleInstanceHolder(), 0) << "nobody holds it";
    EXPECT_NE(AcquireSingleInstance(), nullptr) << "free again once the first has gone";
    qputenv("TMPDIR", old);
}
