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

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Controls by their names in the program; others find them by these
    // names as object names, never through members.
    QPlainTextEdit* txtDebugInfo_ = nullptr;

    void Refresh();
    DebugLog& m_log;
};

}  // namespace tarvex::ui
