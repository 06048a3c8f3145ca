/*
 * Each test gets a fresh program state whose temporary folder is the test's own TempEnv directory.
 * While the test runs, every error report is collected in `reports`. NewState turns the MCM
 * setting on and then resets the settings to their defaults. It then creates the result buffers
 * and initialises channels 1 to 4, each with its own channel's frequency, so a test can call it
 * again for a second, independent state. ScriptedMessages plays the user: it records each box and
 * dialog and answers from its queue and its optional paths. ReadAll and WriteAll move whole files
 * in and out of that folder.
 */
#pragma once
// A fresh program state with its own temporary folder, a scripted user and
// wait window, and the error reports collected.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "../support/FakeWaitWindow.h"
#include "../support/TempEnv.h"
#include "base/ErrorSink.h"
#include "base/UserInterface.h"
#include "state/ProgramState.h"

namespace tarvex::test {

struct ScriptedMessages : IMessages {
    struct Shown {
        QString text;
        int32_t style;
        QString title;
    };
    // Answers are taken front to back, one per box.
    int32_t MsgBox(const QString& text, int32_t style, const QString& title) override {
        shown.push_back({text, style, title});
        if (answers.empty()) return kResultOk;
        const int32_t a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<QString> GetOpenFileName(const QString& title, const QString&,
                                           const QString& initial) override {
        // Each dialog is recorded as title, a bar, then the initial path; the filter argument is
        // ignored.
        dialogs.push_back(title + "|" + initial);
        // If openPath is unset, the caller gets an empty optional.
        return openPath;
    }
    std::optional<QString> GetSaveFileName(const QString& title, const QString&,
                                           const QString& initial) override {
        dialogs.push_back(title + "|" + initial);
        return savePath;
    }
    std::vector<Shown> shown;
    std::deque<int32_t> answers;  // kResultOk when empty
    std::vector<QString> dialogs;
    std::optional<QString> openPath, savePath;
};

class MeasDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetReportObserver([this](const ErrorReport& r) { reports.push_back(r); });
        state = NewState();
    }
    void TearDown() override { SetReportObserver(nullptr); }

    std::unique_ptr<cProgramState> NewState() {
        auto s = std::make_unique<cProgramState>();
        s->TempFolder = env.Path();
        // MCM is set before SetToDefault, so the defaults are applied with MCM on.
        s->g_MeasSettings.MCM = true;
        s->g_MeasSettings.SetToDefault();
        s->CreateResultBuffers();
        // Buffers are indexed 1 to 4, and each is given its own channel's frequency from the
        // defaults just set.
        for (int32_t n = 1; n <= 4; ++n) {
            s->g_ResultBuffer[n]->InitBuffer(n, s->g_MeasSettings.GetChannelMeasSetting(n).Frequency_kHz());
        }
        return s;
    }
    cResultBuffer& Buffer(int32_t n = 1) { return *state->g_ResultBuffer[n]; }
    QString PathIn(const QString& name) const { return env.Path() + "/" + name; }
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        // A file that cannot be opened gives an empty array, so it cannot be told apart from an
        // empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void WriteAll(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    TempEnv env;
    std::unique_ptr<cProgramState> state;
    std::vector<ErrorReport> reports;
    ScriptedMessages messages;
    FakeWaitWindow wait;
};

}  // namespace tarvex::test
