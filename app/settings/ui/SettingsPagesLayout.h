#pragma once
// The pieces the four settings pages are built of: options in a button
// group, captions, the page frame and its content column, the tab order.
// Shared by the SettingsPages*.cpp files only.
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <initializer_list>

namespace tarvex::ui {

inline QRadioButton* Option(const QString& caption, const QString& name, QButtonGroup* group, int id,
                            QWidget* parent) {
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(name);
    group->addButton(b, id);
    return b;
}

template <size_t N>
int CheckedIndex(const std::array<QRadioButton*, N>& options) {
    for (size_t i = 0; i < N; ++i) {
        if (options[i]->isChecked()) return static_cast<int>(i);
    }
    return -1;
}

inline QLabel* Caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// A page: its content in a column at the top left, the rest of the tab free.
inline QWidget* PageFrame(QWidget* parent, const char* name) {
    auto* page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

// The tab order follows the visual order.
inline void TabChain(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

inline QVBoxLayout* ContentColumn(QWidget* page) {
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(14, 12, 14, 12);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    outer->addLayout(column);
    outer->addStretch(1);
    return column;
}

}  // namespace tarvex::ui
