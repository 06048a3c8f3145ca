#pragma once
// The disturbances of a channel's final analysis as rows of a table: when
// each started and how long it lasted, its class, the PK and QP peak read
// from the sample files, whether the QP peak lies above Lq and which
// exception touched it. The window's "Disturbances" page and `tarvex-cli
// list` show the same rows with the same texts.
#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <cstdint>
#include <vector>

namespace tarvex {

class cResultBuffer;

enum class DisturbanceClass { Click10ms, Click10to20ms, Click20ms, Continuous };
enum class DisturbanceRule { None, SwitchingPair, Rule600ms, Misrepresented };

struct DisturbanceRow {
    int32_t number = 0;       // 1-based, in time order
    int32_t index = 0;        // the entry of the buffer's list (0-based)
    int64_t firstSample = 0;  // 0-based
    int64_t samples = 1;      // how many the disturbance lasted (at least 1)
    double start_s = 0;
    double duration_ms = 0;  // 0 for a loaded list the analysis has not run on
    DisturbanceClass type = DisturbanceClass::Click10ms;
    float pk_dBuV = 0;
    float qp_dBuV = 0;
    bool aboveLq = false;
    DisturbanceRule rule = DisturbanceRule::None;
    bool IsException() const { return rule != DisturbanceRule::None; }
    double end_s(double period_s) const { return start_s + static_cast<double>(samples) * period_s; }
};

// The rows of `buffer`'s list. `period_us`: the sample period. Lq and
// misrepresentation come from the buffer's test results, when it holds any.
// The QP peak is the highest QP level from the start to the end of the
// disturbance and on along a rising QP curve, never past the next start.
std::vector<DisturbanceRow> ListDisturbances(cResultBuffer& buffer, double period_us);

struct DisturbanceFilter {
    bool exceptionsOnly = false;
    bool aboveLqOnly = false;
    bool Passes(const DisturbanceRow& row) const {
        return (!exceptionsOnly || row.IsException()) && (!aboveLqOnly || row.aboveLq);
    }
};

// The columns and their texts.
enum DisturbanceColumn {
    kDistNumber,
    kDistStart,
    kDistDuration,
    kDistClass,
    kDistPK,
    kDistQP,
    kDistAboveLq,
    kDistRule,
    kDistColumns
};
QString DisturbanceColumnTitle(int column);
QString DisturbanceCell(const DisturbanceRow& row, int column);
// What a column sorts by (numbers as numbers, texts as texts).
QVariant DisturbanceSortKey(const DisturbanceRow& row, int column);
// A short code of the class and the rule, for JSON.
QString DisturbanceClassCode(DisturbanceClass type);
QString DisturbanceRuleCode(DisturbanceRule rule);

// The rows as a table for views: display texts, numbers sorting as numbers
// (Qt::UserRole), and the row itself behind every cell (kRowRole, its
// position in Rows()).
class DisturbanceTableModel final : public QAbstractTableModel {
public:
    static constexpr int kRowRole = Qt::UserRole + 1;
    explicit DisturbanceTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void SetRows(std::vector<DisturbanceRow> rows);
    const std::vector<DisturbanceRow>& Rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<DisturbanceRow> m_rows;
};

// The rows a filter lets through, sorted by the sort key of a column.
class DisturbanceFilterModel final : public QSortFilterProxyModel {
public:
    explicit DisturbanceFilterModel(QObject* parent = nullptr);
    void SetFilter(const DisturbanceFilter& filter);
    const DisturbanceFilter& Filter() const { return m_filter; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    DisturbanceFilter m_filter;
};

}  // namespace tarvex
