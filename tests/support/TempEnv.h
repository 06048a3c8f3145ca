#pragma once
// Gives a test its own configuration, state and temporary folders, so the
// settings store and the error log never touch the user's files and tests
// can run in parallel. In-process code gets the store object (Store()); the
// variables are set for the programs a test starts.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "base/RegistryStore.h"

namespace tarvex::test {

class TempEnv {
public:
    TempEnv() {
        Set("XDG_CONFIG_HOME", m_dir.path() + "/config");
        Set("XDG_CONFIG_DIRS", m_dir.path() + "/sysconfig");
        Set("XDG_STATE_HOME", m_dir.path() + "/state");
        m_store = std::make_unique<cRegistryStore>(cRegistryStore::Locations{ConfigHome(), {SystemConfig()}});
    }
    ~TempEnv() {
        for (const auto& [name, old] : m_saved) {
            if (old.isNull()) {
                qunsetenv(name.constData());
            } else {
                qputenv(name.constData(), old);
            }
        }
    }
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    QString Path() const { return m_dir.path(); }
    QString ConfigHome() const { return m_dir.path() + "/config"; }
    QString SystemConfig() const { return m_dir.path() + "/sysconfig"; }
    cRegistryStore& Store() const { return *m_store; }

private:
    void Set(const char* name, const QString& value) {
        m_saved.emplace_back(QByteArray(name), qgetenv(name));
        if (!qEnvironmentVariableIsSet(name)) m_saved.back().second = QByteArray();
        qputenv(name, value.toUtf8());
    }
    QTemporaryDir m_dir;
    std::vector<std::pair<QByteArray, QByteArray>> m_saved;
    std::unique_ptr<cRegistryStore> m_store;
};

}  // namespace tarvex::test
