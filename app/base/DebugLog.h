#pragma once
// The in-memory diagnostic log behind the "Debug Info" window. No control of
// the program shows it; the text is kept for whoever looks.
#include <QString>
#include <functional>

namespace tarvex {

class DebugLog {
public:
    // Appends the text and a line break. The log keeps its newest kMaxChars
    // characters: when full, the older half is dropped.
    void DebugOut(const QString& text) {
        m_text += text + QStringLiteral("\r\n");
        if (m_text.size() > kMaxChars) m_text.remove(0, m_text.size() - kMaxChars / 2);
        if (m_observer) m_observer();
    }
    // Called after every change (the window that shows the log follows it).
    void SetObserver(std::function<void()> observer) { m_observer = std::move(observer); }
    const QString& Text() const { return m_text; }
    void Clear() {
        m_text.clear();
        if (m_observer) m_observer();
    }

    static constexpr qsizetype kMaxChars = 1 << 20;

private:
    QString m_text;
    std::function<void()> m_observer;
};

}  // namespace tarvex
