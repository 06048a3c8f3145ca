/*
 * SetUp installs the report observer and only then builds the state, so reports raised while the
 * state is made are collected too. Tests may call NewState again to start over. Buffer, PathIn and
 * the file helpers then work on whatever state and temporary folder are current.
 */
#pragma once
// A fresh program state with its own temporary folder, a scripted user and
// wait window, and the error reports collected.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <memory>
#include <vector>

#include "FakeWaitWindow.h"
#include "ScriptedMessages.h"
#include "TempEnv.h"
#include "TestResultsBuilder.h"
#include "base/ErrorSink.h"
#include "base/UserInterface.h"
#include "state/ProgramState.h"

namespace tarvex::test {

class MeasDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetReportObserver([this](const ErrorReport& r) { reports.push_back(r); });
        state = NewState();
    }
    // The observer's lambda holds this, so it is cleared before the fixture is destroyed.
    void TearDown() override { SetReportObserver(nullptr); }

    std::unique_ptr<cProgramState> NewState() {
        auto s = std::make_unique<cProgramState>();
        s->TempFolder = env.Path();
        s->g_MeasSettings.MCM = true;
        s->g_MeasSettings.SetToDefault();
        MakeResultBuffers(*s);
        return s;
    }
    cResultBuffer& Buffer(int32_t n = 1) { return *state->g_ResultBuffer[n]; }
    QString PathIn(const QString& name) const { return env.Path() + "/" + name; }
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failed open is a fatal failure that returns from this helper only; the calling test
    // carries on.
    static void WriteAll(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Declared before state, so it is destroyed after it: the folder outlives the state that uses
    // it as TempFolder.
    TempEnv env;
    std::unique_ptr<cProgramState> state;
    std::vector<ErrorReport> reports;
    ScriptedMessages messages;
    FakeWaitWindow wait;
};

}  // namespace tarvex::test
