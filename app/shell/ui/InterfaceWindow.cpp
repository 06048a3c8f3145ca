/*
 * Builds the modal connection dialog: a title, an editable combo of VISA resources and a Start
 * button. The constructor lays out the widgets, then runs the load steps in order: detect whether
 * the program runs on the instrument, fill the resource list, pick the starting resource and set
 * the temporary folder. Start calls StartConnection with the combo's text, keeps its result in
 * ShowMeasWindow and accepts the dialog.
 */
#include "shell/ui/InterfaceWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/Startup.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

InterfaceWindow::InterfaceWindow(cProgramState& state, cRegistryStore& store, IMessages& messages,
                                 IReceiverAttenuation* receiver, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_state(state),
      m_store(store),
      m_messages(messages),
      m_receiver(receiver) {
    setObjectName(QStringLiteral("InterfaceWindow"));
    setWindowTitle(QStringLiteral("Interface"));
    setModal(true);

    lblTitle = new QLabel(QStringLiteral("Tarvex"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont title = lblTitle->font();
    title.setPointSizeF(title.pointSizeF() * 2.2);
    title.setBold(true);
    lblTitle->setFont(title);
    lblTitle->setAlignment(Qt::AlignCenter);

    VISAaddr = new QComboBox(this);
    VISAaddr->setObjectName(QStringLiteral("VISAaddr"));
    VISAaddr->setEditable(true);
    // Typed text is not added to the list, but currentText still returns it for Start.
    VISAaddr->setInsertPolicy(QComboBox::NoInsert);
    VISAaddr->setMinimumContentsLength(28);
    VISAaddr->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* resourceLabel = new QLabel(QStringLiteral("VISA Resource:"), this);
    resourceLabel->setBuddy(VISAaddr);

    InpGoBtn = new QPushButton(QStringLiteral("Start"), this);
    InpGoBtn->setObjectName(QStringLiteral("InpGoBtn"));
    InpGoBtn->setDefault(true);
    connect(InpGoBtn, &QPushButton::clicked, this, [this] { InpGoBtn_Click(); });

    auto* row = new QHBoxLayout;
    row->addWidget(resourceLabel);
    row->addWidget(VISAaddr, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(InpGoBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(12);
    layout->addWidget(lblTitle);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Load.
    m_state.RunsOnInstrument = DetectRunsOnInstrument(m_store);
    // Detection must come first because the resource list depends on RunsOnInstrument.
    const QStringList list = ResourceList(m_state.RunsOnInstrument);
    VISAaddr->addItems(list);
    // After addItems the combo's text is the first list entry, or empty when the list is empty.
    const QString initial = InitialResource(m_store, m_state.CommandLine, list, VISAaddr->currentText(),
                                            m_state.RunsOnInstrument);
    const int index = VISAaddr->findText(initial);
    if (index >= 0) {
        VISAaddr->setCurrentIndex(index);
    } else {
        VISAaddr->setEditText(initial);
    }
    m_state.SetTempFolder(QApplication::applicationDirPath());
}

void InterfaceWindow::InpGoBtn_Click() {
    InpGoBtn->setEnabled(false);
    // Connecting may wait for time-outs: show that the program is busy.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Repaints the cursor and disabled button before the blocking connect, without letting clicks
    // through.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ShowMeasWindow = StartConnection(m_state, m_store, m_messages, VISAaddr->currentText(), m_receiver);
    QApplication::restoreOverrideCursor();
    InpGoBtn->setEnabled(true);
    // Accepts whatever StartConnection returned; the caller reads ShowMeasWindow.
    accept();
}

}  // namespace tarvex::ui
