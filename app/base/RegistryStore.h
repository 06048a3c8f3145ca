#pragma once
// The program's persistent store: text values under registry-style key paths.
// On Windows these are real registry values under the local-machine root; on
// other systems INI files with the same key paths and value names:
//   keys under the program key   -> $XDG_CONFIG_HOME/Norvik/Tarvex.ini (written and read)
//   any other key (read only)    -> first file found in $XDG_CONFIG_DIRS (default /etc/xdg):
//                                   "SOFTWARE\Norvik\Vemra\BG_INFO" -> <dir>/Norvik/Vemra.ini, [BG_INFO]
// Values read back follow the registry's 1023-byte read buffer (see GetProgramSetting).
#include <QString>

namespace tarvex {

inline constexpr const char* kProgramKey = "SOFTWARE\\Norvik\\Tarvex\\";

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
long LastRegistryStatus();

}  // namespace tarvex
