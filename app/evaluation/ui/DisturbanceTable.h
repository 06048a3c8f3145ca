#pragma once
// The "Disturbances" page: the disturbances of one channel's final analysis
// in a sortable table, filtered to the exceptions or to those above Lq.
// Selecting a row and double-clicking it are handed to the window, which
// zooms the end graph and opens the detail view.
#include <QWidget>
#include <cstdint>
#include <functional>

#include "evaluation/DisturbanceList.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableView;

namespace tarvex {
class cMeasurementData;
}

namespace tarvex::ui {

class DisturbanceTable final : public QWidget {
public:
    explicit DisturbanceTable(cMeasurementData& measurement, QWidget* parent = nullptr);

    // Lists the configured channels and reads the selected one's rows again
    // (after an analysis, a load, a new run).
    void Refresh();
    int32_t Channel() const;
    void SelectChannel(int32_t channel);
    // The rows shown, in the order shown, as their texts.
    QList<QStringList> ShownTexts() const;
    const DisturbanceTableModel& Model() const { return *m_model; }
    QTableView* View() const { return m_view; }
    QCheckBox* ExceptionsOnly() const { return m_exceptionsOnly; }
    QCheckBox* AboveLqOnly() const { return m_aboveLqOnly; }

    // A row selected, a row opened (double click or Enter).
    std::function<void(int32_t channel, const DisturbanceRow& row)> rowSelected;
    std::function<void(int32_t channel, const DisturbanceRow& row)> rowOpened;

private:
    void ReadRows();
    void FilterChanged();
    const DisturbanceRow* RowAt(const QModelIndex& index) const;
    void ShowCount();

    cMeasurementData& m_data;
    QComboBox* m_channel = nullptr;
    QCheckBox* m_exceptionsOnly = nullptr;
    QCheckBox* m_aboveLqOnly = nullptr;
    QLabel* m_count = nullptr;
    QTableView* m_view = nullptr;
    DisturbanceTableModel* m_model = nullptr;
    DisturbanceFilterModel* m_filter = nullptr;
};

}  // namespace tarvex::ui
