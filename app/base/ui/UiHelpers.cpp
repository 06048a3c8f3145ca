/*
 * Builds unit labels of a common minimum width and recolours a widget's text through its palette.
 */
#include "base/ui/UiHelpers.h"

#include <QLabel>
#include <QPalette>

namespace tarvex::ui {

QLabel* UnitLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Every unit label is at least as wide as "dBuV" plus 4 pixels, so shorter units line up.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("dBuV")) + 4);
    return label;
}

void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::WindowText, color);
    widget->setPalette(p);
}

}  // namespace tarvex::ui
