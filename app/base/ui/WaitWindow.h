#pragma once
// The wait window: a message, a progress bar and "Abort". Application-modal
// while shown, so the only input the program takes during a long step is the
// Abort button; the step polls it when it lets events run.
#include <QDialog>

#include "base/UserInterface.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvex::ui {

class WaitWindow final : public QDialog, public IWaitWindow {
public:
    explicit WaitWindow(QWidget* parent = nullptr);

    void Show(const QString& message) override;
    void SetMessage(const QString& message) override;
    void SetProgress(int32_t percent) override;
    bool AbortRequested() const override { return blnAbortAction; }
    void ProcessEvents() override;
    void Hide() override;

    bool blnAbortAction = false;

protected:
    // No control box: neither Escape nor the window manager closes it.
    void reject() override {}

private:
    // Controls by their names in the program; others find them by these
    // names as object names, never through members.
    QLabel* Message = nullptr;
    QProgressBar* ProgressInfo = nullptr;
    QPushButton* AbortButton = nullptr;
};

}  // namespace tarvex::ui
