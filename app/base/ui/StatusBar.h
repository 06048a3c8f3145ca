#pragma once
// A status bar whose message never runs under its permanent fields: a
// message too long for the room left of them ends in an ellipsis there, and
// the whole message is the bar's tool tip.
#include <QStatusBar>

namespace tarvex::ui {

class StatusBar final : public QStatusBar {
public:
    explicit StatusBar(QWidget* parent = nullptr);

    // Where the message is drawn: left of the first shown permanent field.
    QRect MessageRect() const;
    // The message as it is drawn (elided to MessageRect()).
    QString ShownMessage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarvex::ui
