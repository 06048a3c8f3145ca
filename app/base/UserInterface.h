#pragma once
// What the engine needs of the user and the screen. The desktop program
// implements these with windows; tarvex-cli and the tests without.
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <optional>

#include "base/MsgStyle.h"

namespace tarvex {

enum MsgResult : int32_t { kResultOk = 1, kResultCancel = 2, kResultYes = 6, kResultNo = 7 };

// Message boxes, questions and file dialogs.
class IMessages {
public:
    virtual ~IMessages() = default;
    // Shows `text`; returns the button chosen (kResultOk for a plain message).
    virtual int32_t MsgBox(const QString& text, int32_t style, const QString& title) = 0;
    // File dialogs: nullopt when the user cancels.
    virtual std::optional<QString> GetOpenFileName(const QString& title, const QString& filter,
                                                   const QString& initialPath) = 0;
    virtual std::optional<QString> GetSaveFileName(const QString& title, const QString& filter,
                                                   const QString& initialPath) = 0;
    // A file measured with another frequency or limit than the channel it
    // is loaded into (`text` says both): kResultYes takes the file's values,
    // kResultNo keeps the channel's, kResultCancel loads nothing. Without a
    // user (the command line warns and has --settings-from-files) the
    // channel's settings stay.
    virtual int32_t AskFileSettings(const QString& text) {
        (void)text;
        return kResultNo;
    }
};

// The wait window: message, progress and an Abort button.
// Callers let pending events run through ProcessEvents; that may re-enter the
// program, so callers guard their own activity with a busy flag.
class IWaitWindow {
public:
    virtual ~IWaitWindow() = default;
    virtual void Show(const QString& message) = 0;  // clears the abort flag
    virtual void SetMessage(const QString& message) = 0;
    virtual void SetProgress(int32_t percent) = 0;  // 0..100
    virtual bool AbortRequested() const = 0;        // blnAbortAction
    virtual void ProcessEvents() = 0;
    virtual void Hide() = 0;
};

// Lets a long loop hand control to the event loop at a bounded interval
// (by time, not per sample) and poll the abort flag there.
class EventPacer {
public:
    explicit EventPacer(int64_t intervalMs = 50) : m_intervalMs(intervalMs) { m_timer.start(); }
    // True when the interval has passed since the last time it returned true.
    bool Due() {
        if (m_timer.elapsed() < m_intervalMs) return false;
        m_timer.restart();
        return true;
    }

private:
    int64_t m_intervalMs;
    QElapsedTimer m_timer;
};

// A wait window nobody sees: no messages, no abort.
class SilentWaitWindow : public IWaitWindow {
public:
    void Show(const QString&) override {}
    void SetMessage(const QString&) override {}
    void SetProgress(int32_t) override {}
    bool AbortRequested() const override { return false; }
    void ProcessEvents() override {}
    void Hide() override {}
};

// Without windows: messages go to stderr, questions take a preset answer,
// file dialogs return a preset path, progress is printed when it changes.
class ConsoleMessages : public IMessages {
public:
    int32_t MsgBox(const QString& text, int32_t style, const QString& title) override;
    std::optional<QString> GetOpenFileName(const QString&, const QString&, const QString&) override {
        return nextOpenPath;
    }
    std::optional<QString> GetSaveFileName(const QString&, const QString&, const QString&) override {
        return nextSavePath;
    }
    bool quiet = false;
    int32_t answerToQuestions = kResultYes;
    std::optional<QString> nextOpenPath;
    std::optional<QString> nextSavePath;
};

class ConsoleWaitWindow : public IWaitWindow {
public:
    void Show(const QString& message) override;
    void SetMessage(const QString& message) override;
    void SetProgress(int32_t percent) override;
    bool AbortRequested() const override { return abort; }
    void ProcessEvents() override {}
    void Hide() override;
    bool verbose = false;
    bool abort = false;

private:
    int32_t m_lastPercent = -1;
};

}  // namespace tarvex
