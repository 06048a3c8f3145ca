#include "base/UserInterface.h"

#include <cstdio>

namespace tarvex {

int32_t ConsoleMessages::MsgBox(const QString& text, int32_t style, const QString& title) {
    if (!quiet)
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(QString(text).replace("\r\n", " ")));
    // Questions get the preset answer; every other box counts as OK.
    if (AsksYesNo(style)) return answerToQuestions;
    return kResultOk;
}

void ConsoleWaitWindow::Show(const QString& message) {
    abort = false;
    m_lastPercent = -1;
    SetMessage(message);
}

void ConsoleWaitWindow::SetMessage(const QString& message) {
    if (verbose) std::fprintf(stderr, "%s\n", qPrintable(message));
}

void ConsoleWaitWindow::SetProgress(int32_t percent) {
    // Only a changed percentage is printed, rewriting one line with \r; reaching 100 ends that
    // line.
    if (!verbose || percent == m_lastPercent) return;
    m_lastPercent = percent;
    std::fprintf(stderr, "\r%3d %%", percent);
    if (percent >= 100) std::fprintf(stderr, "\n");
}

void ConsoleWaitWindow::Hide() {
    // A progress line left below 100 is ended so that later output starts on a fresh line.
    if (verbose && m_lastPercent >= 0 && m_lastPercent < 100) std::fprintf(stderr, "\n");
}

}  // namespace tarvex
