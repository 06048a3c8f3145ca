#include "base/RegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace tarvex {
namespace {

constexpr int kReadBufferBytes = 1023;
constexpr int kLongestReadableSize = 1020;  // stored size including the terminator

// Registry key separators become QSettings groups.
QString KeyToGroup(const QString& keyPath) {
    QString g = keyPath;
    g.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (g.endsWith(QLatin1Char('/')))
        g.chop(1);
    while (g.startsWith(QLatin1Char('/')))
        g.remove(0, 1);
    return g;
}

QString StoredText(const QVariant& v) {
    // A hand-edited INI line "1,5" without quotes comes back as a list.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

#ifdef _WIN32

std::unique_ptr<QSettings> OpenKey(const QString& keyPath, bool use64) {
    const QString path = QStringLiteral("HKEY_LOCAL_MACHINE\\") + keyPath;
    return std::make_unique<QSettings>(path, use64 ? QSettings::Registry64Format : QSettings::NativeFormat);
}

}  // namespace

QString cRegistryStore::ReadValue(const QString& keyPath, const QString& name, const QString& defaultValue,
                                  bool use64) {
    auto s = OpenKey(keyPath, use64);
    if (!s->contains(name)) {
        m_lastStatus = 2;
        return defaultValue;
    }
    m_lastStatus = 0;
    return FromReadBuffer(StoredText(s->value(name)), defaultValue);
}

void cRegistryStore::WriteValue(const QString& keyPath, const QString& name, const QString& value) {
    auto s = OpenKey(keyPath, false);
    s->setValue(name, value);
    s->sync();
    m_lastStatus = s->status() == QSettings::NoError ? 0 : 5;
}

#else

// "SOFTWARE\Norvik\Vemra\BG_INFO" -> file "Norvik/Vemra.ini", group "BG_INFO".
// Keys with fewer than three parts have no file of their own.
bool SplitKey(const QString& keyPath, QString& file, QString& group) {
    const QStringList parts = KeyToGroup(keyPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 3) return false;
    for (const QString& p : parts.mid(0, 3)) {
        // A key part is a name, never a path step of its own.
        if (p == QLatin1String(".") || p == QLatin1String("..")) return false;
    }
    file = parts[1] + QLatin1Char('/') + parts[2] + QStringLiteral(".ini");
    group = parts.mid(3).join(QLatin1Char('/'));
    return true;
}

bool IsProgramKey(const QString& keyPath) {
    return KeyToGroup(keyPath).startsWith(KeyToGroup(QString::fromLatin1(kProgramKey)) + QLatin1Char('/'),
                                          Qt::CaseInsensitive) ||
           KeyToGroup(keyPath).compare(KeyToGroup(QString::fromLatin1(kProgramKey)), Qt::CaseInsensitive) ==
               0;
}

}  // namespace

QString cRegistryStore::ProgramFile() const {
    return m_programFile.isEmpty() ? m_where.configHome + QStringLiteral("/Norvik/Tarvex.ini")
                                   : m_programFile;
}

QString cRegistryStore::ReadValue(const QString& keyPath, const QString& name, const QString& defaultValue,
                                  bool /*use64*/) {
    QString file, group;
    if (!SplitKey(keyPath, file, group)) {
        m_lastStatus = 2;
        return defaultValue;
    }
    QStringList candidates;
    if (IsProgramKey(keyPath)) {
        candidates << ProgramFile();
    } else {
        for (const QString& d : m_where.configDirs)
            candidates << d + QLatin1Char('/') + file;
    }
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) continue;
        QSettings s(path, QSettings::IniFormat);
        const QString key = group.isEmpty() ? name : group + QLatin1Char('/') + name;
        if (!s.contains(key)) {
            m_lastStatus = 2;
            return defaultValue;
        }
        m_lastStatus = 0;
        return FromReadBuffer(StoredText(s.value(key)), defaultValue);
    }
    m_lastStatus = 2;
    return defaultValue;
}

void cRegistryStore::WriteValue(const QString& keyPath, const QString& name, const QString& value) {
    QString file, group;
    if (!SplitKey(keyPath, file, group) || !IsProgramKey(keyPath)) {
        m_lastStatus = 5;  // access denied: only the program key is ours to write
        return;
    }
    const QString path = ProgramFile();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        m_lastStatus = 5;
        return;
    }
    QSettings s(path, QSettings::IniFormat);
    s.setValue(group.isEmpty() ? name : group + QLatin1Char('/') + name, value);
    s.sync();
    m_lastStatus = s.status() == QSettings::NoError ? 0 : 5;
}

#endif

cRegistryStore::cRegistryStore(Locations locations) : m_where(std::move(locations)) {}

cRegistryStore cRegistryStore::FromEnvironment() {
    Locations where;
    where.configHome = qEnvironmentVariable("XDG_CONFIG_HOME").trimmed();
    if (where.configHome.isEmpty()) where.configHome = QDir::homePath() + QStringLiteral("/.config");
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").trimmed();
    if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
    where.configDirs = dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return cRegistryStore(std::move(where));
}

cRegistryStore cRegistryStore::ForProgramFile(const QString& iniFile) {
    cRegistryStore store(Locations{QFileInfo(iniFile).absolutePath(), {}});
    store.m_programFile = iniFile;
    return store;
}

// Applies the fixed read buffer to a stored text.
QString cRegistryStore::FromReadBuffer(const QString& stored, const QString& defaultValue) {
    const qsizetype size = stored.toLocal8Bit().size() + 1;
    if (size > kReadBufferBytes) {
        m_lastStatus = 234;  // "more data": the query fails
        return defaultValue;
    }
    if (size > kLongestReadableSize) return QString();
    return stored;
}

void cRegistryStore::SaveProgramSetting(const QString& subkey, const QString& name, const QString& value) {
    WriteValue(QString::fromLatin1(kProgramKey) + subkey, name, value);
}

QString cRegistryStore::GetProgramSetting(const QString& subkey, const QString& name,
                                          const QString& defaultValue) {
    return ReadValue(QString::fromLatin1(kProgramKey) + subkey, name, defaultValue, false);
}

QString cRegistryStore::GetRegistryString(const QString& keyPath, const QString& name,
                                          const QString& defaultValue, bool use64) {
    return ReadValue(keyPath, name, defaultValue, use64);
}

}  // namespace tarvex
