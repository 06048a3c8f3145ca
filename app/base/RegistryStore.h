#pragma once
// The program's persistent store: text values under registry-style key paths.
// On Windows these are real registry values under the local-machine root; on
// other systems INI files with the same key paths and value names:
//   keys under the program key   -> <config home>/Norvik/Tarvex.ini (written and read)
//   any other key (read only)    -> first file found in the system config folders:
//                                   "SOFTWARE\Norvik\Vemra\BG_INFO" -> <dir>/Norvik/Vemra.ini, [BG_INFO]
// Values read back follow the registry's 1023-byte read buffer (see GetProgramSetting).
//
// The store is an object handed to whoever needs it: the program makes the
// user's store once (FromEnvironment), tests and tarvex-cli make their own.
#include <QString>
#include <QStringList>

namespace tarvex {

inline constexpr const char* kProgramKey = "SOFTWARE\\Norvik\\Tarvex\\";

class cRegistryStore {
public:
    // Where the INI files live (unused on Windows, where the registry is).
    struct Locations {
        QString configHome;      // holds Norvik/Tarvex.ini
        QStringList configDirs;  // searched in order for the read-only keys
    };

    explicit cRegistryStore(Locations locations);
    // The user's store: $XDG_CONFIG_HOME (default ~/.config) and
    // $XDG_CONFIG_DIRS (default /etc/xdg).
    static cRegistryStore FromEnvironment();
    // A store that reads and writes the program key in one INI file of this
    // layout (a settings file given on a command line), without system keys.
    static cRegistryStore ForProgramFile(const QString& iniFile);

    // Creates the key when missing and writes the value; failures are silent.
    void SaveProgramSetting(const QString& subkey, const QString& name, const QString& value);

    // The value under the program key + subkey, or `defaultValue` when the key or
    // the value is missing. Never creates a key. A stored size (bytes + the
    // terminator) above 1020 reads as the empty text; above 1023 the value does
    // not fit the read buffer and the default is returned.
    QString GetProgramSetting(const QString& subkey, const QString& name, const QString& defaultValue);

    // Like GetProgramSetting with a full key path under the local-machine root.
    // `use64` reads the 64-bit registry view on Windows; elsewhere there is one view.
    QString GetRegistryString(const QString& keyPath, const QString& name, const QString& defaultValue,
                              bool use64);

    // Status of the last store call (0 = success); kept for diagnosis, never reported.
    long LastRegistryStatus() const { return m_lastStatus; }

    const Locations& Where() const { return m_where; }

private:
    QString ReadValue(const QString& keyPath, const QString& name, const QString& defaultValue, bool use64);
    void WriteValue(const QString& keyPath, const QString& name, const QString& value);
    QString FromReadBuffer(const QString& stored, const QString& defaultValue);
    QString ProgramFile() const;

    Locations m_where;
    QString m_programFile;  // set by ForProgramFile: the program key's one file
    long m_lastStatus = 0;
};

}  // namespace tarvex
