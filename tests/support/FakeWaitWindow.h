#pragma once
// A wait window for tests: records what it was told, and can ask for an abort
// from the moment it is shown (Show clears the abort flag, as the real one
// does).
#include <QString>
#include <cstdint>
#include <vector>

#include "base/UserInterface.h"

namespace tarvex::test {

struct FakeWaitWindow : IWaitWindow {
    void Show(const QString& m) override {
        message = m;
        visible = true;
        abort = abortOnShow;
    }
    void SetMessage(const QString& m) override { message = m; }
    void SetProgress(int32_t p) override { progress.push_back(p); }
    bool AbortRequested() const override { return abort; }
    void ProcessEvents() override { ++events; }
    void Hide() override { visible = false; }
    QString message;
    bool visible = false, abort = false, abortOnShow = false;
    int events = 0;
    std::vector<int32_t> progress;
};

}  // namespace tarvex::test
