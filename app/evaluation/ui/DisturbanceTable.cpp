/*
 * Builds the disturbance page: a channel combo box and two filter check boxes sit above a table
 * view. The view shows a DisturbanceTableModel through a DisturbanceFilterModel proxy, so sorting
 * and filtering happen in the proxy while the model holds every row of the channel. Changing the
 * channel reads the rows again from that channel's result buffer, while toggling a check box only
 * resets the proxy's filter; both end by updating the count label. Selection and activation are
 * mapped back through the proxy to the model's row and passed to rowSelected or rowOpened when
 * that callback is set.
 */
#include "evaluation/ui/DisturbanceTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "data/MeasurementData.h"

namespace tarvex::ui {

DisturbanceTable::DisturbanceTable(cMeasurementData& measurement, QWidget* parent)
    : QWidget(parent), m_data(measurement) {
    setObjectName(QStringLiteral("disturbanceTable"));
    m_channel = new QComboBox(this);
    m_channel->setObjectName(QStringLiteral("cboDisturbanceChannel"));
    auto* channelLabel = new QLabel(QStringLiteral("&Channel:"), this);
    channelLabel->setBuddy(m_channel);
    m_exceptionsOnly = new QCheckBox(QStringLiteral("&Exceptions only"), this);
    m_exceptionsOnly->setObjectName(QStringLiteral("chkExceptionsOnly"));
    m_exceptionsOnly->setToolTip(QStringLiteral("Only disturbances an exception rule was used for"));
    m_aboveLqOnly = new QCheckBox(QStringLiteral("&Above Lq"), this);
    m_aboveLqOnly->setObjectName(QStringLiteral("chkAboveLq"));
    m_aboveLqOnly->setToolTip(QStringLiteral("Only disturbances whose QP peak lies above Lq"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblDisturbanceCount"));

    m_model = new DisturbanceTableModel(this);
    m_filter = new DisturbanceFilterModel(this);
    m_filter->setSourceModel(m_model);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("tblDisturbances"));
    m_view->setModel(m_filter);
    m_view->setSortingEnabled(true);
    // Rows start ordered by disturbance number; clicking a header re-sorts the proxy, never the
    // model's own rows.
    m_view->sortByColumn(kDistNumber, Qt::AscendingOrder);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->hide();
    // Row height follows the font: its line height plus 6 pixels.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setToolTip(
        QStringLiteral("Select a disturbance to zoom the graph to it; double-click for its detail"));

    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(0, 0, 0, 0);
    filters->addWidget(channelLabel);
    filters->addWidget(m_channel);
    filters->addSpacing(16);
    filters->addWidget(m_exceptionsOnly);
    filters->addWidget(m_aboveLqOnly);
    filters->addStretch();
    filters->addWidget(m_count);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(filters);
    layout->addWidget(m_view, 1);

    // Refresh fills the combo under a signal blocker, so this reacts only to user choices and
    // SelectChannel; Refresh reads the rows itself.
    connect(m_channel, &QComboBox::currentIndexChanged, this, [this] { ReadRows(); });
    connect(m_exceptionsOnly, &QCheckBox::toggled, this, [this] { FilterChanged(); });
    connect(m_aboveLqOnly, &QCheckBox::toggled, this, [this] { FilterChanged(); });
    // Fires for keyboard moves as well as clicks; nothing is sent when the callback is empty or
    // the index maps to no row.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (const DisturbanceRow* row = RowAt(current); row != nullptr && rowSelected)
                    rowSelected(Channel(), *row);
            });
    // A double click or Enter (or a single click where the platform opens
    // items so).
    connect(m_view, &QTableView::activated, this, [this](const QModelIndex& index) {
        if (const DisturbanceRow* row = RowAt(index); row != nullptr && rowOpened) rowOpened(Channel(), *row);
    });
    // The combo is still empty here, so Channel() returns 1 and Refresh selects channel 1 if it is
    // listed, else the first entry.
    Refresh();
}

void DisturbanceTable::Refresh() {
    const int32_t keep = Channel();
    // Without the blocker, clear and each addItem could emit currentIndexChanged and read the rows
    // several times; ReadRows runs once below instead.
    const QSignalBlocker block(m_channel);
    m_channel->clear();
    const cMeasSettings& s = m_data.g_MeasSettings;
    // At most four channels are offered, the same 1..4 range ReadRows accepts; each item's data is
    // its channel number and its label the number plus the channel's frequency text.
    for (int32_t n = 1; n <= std::min(s.ChannelCount(), 4); ++n)
        m_channel->addItem(QStringLiteral("%1: %2").arg(n).arg(s.GetChannelMeasSetting(n).Frequency_String()),
                           n);
    // Keeps the previous channel if it is still listed; findData gives -1 otherwise, and std::max
    // turns that into the first entry.
    m_channel->setCurrentIndex(std::max(0, m_channel->findData(keep)));
    ReadRows();
}

int32_t DisturbanceTable::Channel() const {
    // With no entries (no channels configured) the index is -1 and channel 1 is reported.
    return m_channel->currentIndex() >= 0 ? m_channel->currentData().toInt() : 1;
}

void DisturbanceTable::SelectChannel(int32_t channel) {
    const int index = m_channel->findData(channel);
    if (index >= 0) m_channel->setCurrentIndex(index);
}

void DisturbanceTable::ReadRows() {
    const int32_t n = Channel();
    // Result buffers are indexed by the channel number itself; a channel outside 1..4 or an unset
    // buffer yields an empty table rather than an error.
    cResultBuffer* buffer = n >= 1 && n <= 4 ? m_data.g_ResultBuffer[static_cast<size_t>(n)].get() : nullptr;
    m_model->SetRows(buffer != nullptr ? ListDisturbances(*buffer, m_data.g_MeasSettings.ExactMeasTime_us())
                                       : std::vector<DisturbanceRow>{});
    ShowCount();
}

void DisturbanceTable::FilterChanged() {
    m_filter->SetFilter({m_exceptionsOnly->isChecked(), m_aboveLqOnly->isChecked()});
    ShowCount();
}

void DisturbanceTable::ShowCount() {
    const int all = m_model->rowCount();
    const int shown = m_filter->rowCount();
    // For example 40 rows with 12 passing the filter show "12 of 40 disturbances"; with nothing
    // filtered out, "40 disturbances".
    m_count->setText(shown == all ? QStringLiteral("%1 disturbances").arg(all)
                                  : QStringLiteral("%1 of %2 disturbances").arg(shown).arg(all));
}

const DisturbanceRow* DisturbanceTable::RowAt(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    // Proxy rows differ from model rows once sorted or filtered, so the index is mapped before the
    // model's rows are indexed.
    const QModelIndex source = m_filter->mapToSource(index);
    // Rejects a mapping that lands beyond the model's current row count, so the indexing below
    // stays in range.
    if (!source.isValid() || source.row() >= m_model->rowCount()) return nullptr;
    return &m_model->Rows()[static_cast<size_t>(source.row())];
}

QList<QStringList> DisturbanceTable::ShownTexts() const {
    QList<QStringList> rows;
    // Walks the proxy, so the texts follow the current sort order and leave out filtered rows;
    // each cell is its column's display text.
    for (int r = 0; r < m_filter->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < kDistColumns; ++c)
            cells << m_filter->index(r, c).data().toString();
        rows << cells;
    }
    return rows;
}

}  // namespace tarvex::ui
