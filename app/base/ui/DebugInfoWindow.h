#pragma once
// "Debug Info": the in-memory diagnostic log in a window of its own.
#include <QWidget>

class QPlainTextEdit;

namespace tarvex {
class DebugLog;
}

namespace tarvex::ui {

class DebugInfoWindow final : public QWidget {
public:
    DebugInfoWindow(DebugLog& log, QWidget* parent = nullptr);
    ~DebugInfoWindow() override;

    QPlainTextEdit* txtDebugInfo_ = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();
    DebugLog& m_log;
};

}  // namespace tarvex::ui
