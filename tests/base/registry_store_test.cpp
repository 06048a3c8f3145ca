/*
 * Checks cRegistryStore, which keeps registry-style keys with backslash-separated subkeys in INI
 * files under TempEnv's configuration folders. Program settings land in a Tarvex.ini file, and the
 * Vemra family key is read from the system folder. Tests cover the limits on value size,
 * round-tripping of awkward texts, creating files only on write, the status left after a failed
 * write, and refusing keys that climb out with "..".
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TempEnv.h"
#include "base/RegistryStore.h"

using namespace tarvex;

// The store reference is bound from env, which is declared first and so constructed first.
// ProgramFile is where program settings are expected to be written.
class RegistryStore : public ::testing::Test {
protected:
    test::TempEnv env;
    cRegistryStore& store = env.Store();
    QString ProgramFile() const { return env.ConfigHome() + "/Norvik/Tarvex.ini"; }
};

// Values up to 1019 characters come back whole, 1020 to 1022 come back empty, and from 1023 on the
// default is returned. Lengths count bytes: 510 two-byte characters make 1020 bytes and read as
// empty, like the 1020 row.
TEST_F(RegistryStore, ValueSizesFollowTheReadBuffer) {
    const struct {
        int length;
        const char* expected;  // "whole", "empty" or "default"
    } cases[] = {{1019, "whole"}, {1020, "empty"}, {1022, "empty"}, {1023, "default"}, {4000, "default"}};
    for (const auto& c : cases) {
        const QString value(c.length, QLatin1Char('x'));
        store.SaveProgramSetting("Startup", "Long", value);
        const QString got = store.GetProgramSetting("Startup", "Long", "DEF");
        const QString want = QString(c.expected) == "whole"   ? value
                             : QString(c.expected) == "empty" ? ""
                                                              : "DEF";
        EXPECT_EQ(got, want) << c.length;
    }
    // Two-byte characters count twice.
    store.SaveProgramSetting("Startup", "Wide", QString(510, QChar(0x00E4)));
    EXPECT_EQ(store.GetProgramSetting("Startup", "Wide", "DEF"), "");
}

// The texts hold CRLF, outer spaces, a comma, "=" and ";", QSettings' "@Variant(" prefix,
// backslashes and non-ASCII letters. Each is saved under its own value name, v0, v1 and so on, and
// must read back unchanged.
TEST_F(RegistryStore, TextsComeBackUnchanged) {
    const QString texts[] = {"TCPIP::192.168.0.3::INSTR",
                             "line one\r\nline two",
                             " padded ",
                             "1,5",
                             "a=b;c",
                             "@Variant(x)",
                             "C:\\Documents and Settings\\instrument\\",
                             QString::fromUtf8("Prüfling µV"),
                             "ends with x"};
    int i = 0;
    for (const QString& t : texts)
        store.SaveProgramSetting("MeasSettings\\ChannelSettings_1", QString("v%1").arg(i++), t);
    i = 0;
    for (const QString& t : texts) {
        EXPECT_EQ(store.GetProgramSetting("MeasSettings\\ChannelSettings_1", QString("v%1").arg(i++), "DEF"),
                  t);
    }
}

// A stored empty string is a real value, so the default is returned only for a value name that was
// never written.
TEST_F(RegistryStore, EmptyIsNotMissing) {
    store.SaveProgramSetting("Startup", "VISAaddr", "");
    EXPECT_EQ(store.GetProgramSetting("Startup", "VISAaddr", "DEF"), "");
    EXPECT_EQ(store.GetProgramSetting("Startup", "Other", "DEF"), "DEF");
}

// A read of a missing key must not create the INI file, but a write creates both the file and
// nested subkeys. The full path "SOFTWARE\Norvik\Tarvex\..." through GetRegistryString reaches the
// same value as GetProgramSetting.
TEST_F(RegistryStore, KeysAreCreatedOnWriteNeverOnRead) {
    EXPECT_EQ(store.GetProgramSetting("NoSuchKey", "x", "DEF"), "DEF");
    EXPECT_FALSE(QFileInfo::exists(ProgramFile()));
    store.SaveProgramSetting("New\\Deeper", "x", "1");
    EXPECT_TRUE(QFileInfo::exists(ProgramFile()));
    EXPECT_EQ(store.GetProgramSetting("New\\Deeper", "x", "DEF"), "1");
    EXPECT_EQ(store.GetRegistryString("SOFTWARE\\Norvik\\Tarvex\\New\\Deeper", "x", "DEF", false), "1");
}

// The Vemra key is empty until an INI file exists in the system configuration folder. The value is
// then found whichever flag is passed as the fourth argument.
TEST_F(RegistryStore, FamilyKeyIsReadFromTheSystemFolderOnly) {
    EXPECT_EQ(store.GetRegistryString("SOFTWARE\\Norvik\\Vemra\\BG_INFO", "DeviceType", "", false), "");
    QDir().mkpath(env.SystemConfig() + "/Norvik");
    QFile f(env.SystemConfig() + "/Norvik/Vemra.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[BG_INFO]\nDeviceType=ESX\n");
    f.close();
    EXPECT_EQ(store.GetRegistryString("SOFTWARE\\Norvik\\Vemra\\BG_INFO", "DeviceType", "", false), "ESX");
    EXPECT_EQ(store.GetRegistryString("SOFTWARE\\Norvik\\Vemra\\BG_INFO", "DeviceType", "", true), "ESX");
}

// The failed save sets a nonzero LastRegistryStatus without reporting an error, and a later read
// returns the default.
TEST_F(RegistryStore, WriteFailuresAreSilent) {
    // A file where the configuration folder should be: nothing can be created.
    QFile blocker(env.ConfigHome());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    store.SaveProgramSetting("Startup", "VISAaddr", "GPIB0::20::INSTR");
    EXPECT_NE(store.LastRegistryStatus(), 0);
    EXPECT_EQ(store.GetProgramSetting("Startup", "VISAaddr", "DEF"), "DEF");
    // Keys that try to leave the store's folder are refused, not followed.
    EXPECT_EQ(store.GetRegistryString("SOFTWARE\\..\\..\\etc\\passwd", "root", "DEF", false), "DEF");
}
