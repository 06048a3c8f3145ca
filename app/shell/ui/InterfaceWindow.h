#pragma once
// "Interface": the connection dialog. The user picks a VISA resource; Start
// remembers it, connects and identifies the receiver, loads the settings and
// creates the per-channel objects, then the dialog hides and the main window
// follows.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace tarvex {
class cProgramState;
class cRegistryStore;
class IMessages;
class IReceiverAttenuation;
}  // namespace tarvex

namespace tarvex::ui {

class InterfaceWindow final : public QDialog {
public:
    // Runs the dialog's Load steps: receiver detection, resource list, the
    // resource to start with, the temporary folder.
    InterfaceWindow(cProgramState& state, cRegistryStore& store, IMessages& messages,
                    IReceiverAttenuation* receiver, QWidget* parent = nullptr);

    // The Start action (also run at once on the receiver itself).
    void InpGoBtn_Click();

    bool ShowMeasWindow = false;

private:
    // Controls by their names in the program; others find them by these
    // names as object names, never through members.
    QLabel* lblTitle = nullptr;
    QComboBox* VISAaddr = nullptr;
    QPushButton* InpGoBtn = nullptr;

    cProgramState& m_state;
    cRegistryStore& m_store;
    IMessages& m_messages;
    IReceiverAttenuation* m_receiver;
};

}  // namespace tarvex::ui
