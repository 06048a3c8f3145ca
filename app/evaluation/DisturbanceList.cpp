/*
 * Turns the buffer's stored click list into table rows and serves them to Qt views.
 * ListDisturbances walks the buffer's entries in order. It takes each entry's position, duration,
 * type and rule code from the buffer, and reads the PK and QP peaks from the sample traces through
 * two TraceReaders, one per trace. The free functions map a row and a column to display text, JSON
 * codes and sort keys. DisturbanceTableModel holds the rows and answers through those functions,
 * and DisturbanceFilterModel sorts by their UserRole key and drops rows its DisturbanceFilter
 * rejects.
 */
#include "evaluation/DisturbanceList.h"

#include "base/Numbers.h"

#include <algorithm>
#include <cmath>

#include "base/TimeText.h"
#include "data/ResultBuffer.h"

namespace tarvex {

namespace {

// Maps the buffer's click type byte to a class: 0, 1 and 2 are the three click lengths, and every
// other value is a continuous disturbance.
DisturbanceClass ClassOf(uint8_t type) {
    switch (type) {
        case 0:
            return DisturbanceClass::Click10ms;
        case 1:
            return DisturbanceClass::Click10to20ms;
        case 2:
            return DisturbanceClass::Click20ms;
        default:
            return DisturbanceClass::Continuous;
    }
}

// Reads a trace in one block per disturbance (they are short; a continuous
// disturbance of hours is read in pieces).
class TraceReader {
public:
    // Holds a reference to the buffer, so the buffer must outlive the reader; all reads share one
    // reusable piece of kPiece floats.
    TraceReader(cResultBuffer& buffer, cResultBuffer::Trace trace) : m_buffer(buffer), m_trace(trace) {}
    // The highest level of samples [a, b); false when there are none.
    bool Max(int64_t a, int64_t b, float& high) {
        bool any = false;
        // A negative start is clamped to 0. Reading ends at b, or at the first read that returns
        // nothing, for example past the end of the file.
        for (int64_t at = std::max<int64_t>(a, 0); at < b;) {
            const int64_t n = Read(at, std::min<int64_t>(b - at, kPiece));
            if (n <= 0) break;
            const auto piece = m_piece.begin();
            const float top = *std::max_element(piece, piece + n);
            // `high` is overwritten by the first piece and only raised after that; when no sample
            // is read it keeps whatever the caller had in it.
            high = any ? std::max(high, top) : top;
            any = true;
            at += n;
        }
        return any;
    }
    // From sample `from` on while the level does not fall, never past
    // `limit` (exclusive): the last level reached.
    float Rise(int64_t from, int64_t limit, float level) {
        // Walks forward sample by sample while each sample is at least the level reached: with
        // level 40 and samples 41, 43, 42 it returns 43. Reaching the limit or the end of the data
        // returns the last level as well.
        for (int64_t at = from; at < limit;) {
            const int64_t n = Read(at, std::min<int64_t>(limit - at, kPiece));
            if (n <= 0) break;
            for (int64_t k = 0; k < n; ++k) {
                const float v = m_piece[static_cast<size_t>(k)];
                if (level > v) return level;
                level = v;
            }
            at += n;
        }
        return level;
    }

private:
    static constexpr int64_t kPiece = 1 << 16;  // the buffer below: reads are clamped to it
    // Resizing to kPiece on each call keeps the vector large enough for ReadBlock, which is never
    // asked for more than kPiece samples; the return is how many it delivered.
    int64_t Read(int64_t first, int64_t count) {
        m_piece.resize(static_cast<size_t>(kPiece));
        return m_buffer.ReadBlock(m_trace, first, m_piece.data(), std::min(count, kPiece));
    }
    cResultBuffer& m_buffer;
    cResultBuffer::Trace m_trace;
    std::vector<float> m_piece;
};

}  // namespace

// Rows come out in list order, one per entry up to kMaxClicks; a period that is zero, negative or
// NaN gives no rows.
std::vector<DisturbanceRow> ListDisturbances(cResultBuffer& buffer, double period_us) {
    std::vector<DisturbanceRow> rows;
    const double period_ms = period_us / 1000;
    if (!(period_ms > 0)) return rows;
    const cTestResults& results = buffer.m_TestResults;
    const bool haveResults = results.m_blnValid;
    const bool misrepresented = haveResults && results.m_blnMisrepresent;
    TraceReader pk(buffer, cResultBuffer::Trace::PK);
    TraceReader qp(buffer, cResultBuffer::Trace::QP);
    // A negative entry count from the buffer gives no iterations, and the max with 0 keeps reserve
    // from a negative size.
    const int32_t count = std::min<int32_t>(buffer.intClickPosCnt(), cResultBuffer::kMaxClicks);
    // The end of the stored QP data in samples, four bytes per float sample; it caps how far the
    // QP rise may run.
    const int64_t stored = buffer.FileLength(cResultBuffer::Trace::QP) / 4;
    rows.reserve(static_cast<size_t>(std::max(count, 0)));
    bool secondOfPair = false;
    for (int32_t i = 0; i < count; ++i) {
        DisturbanceRow r;
        r.number = i + 1;
        r.index = i;
        r.firstSample = buffer.lngClickPos(i);
        r.duration_ms = buffer.DurationOfClick(i);
        // Duration back to samples, at least one: 12.5 ms at a 100 µs period (0.1 ms) gives 125
        // samples.
        r.samples = std::max<int64_t>(1, std::llround(r.duration_ms / period_ms));
        // Sample 20000 at 0.1 ms starts at 20000 x 0.1 / 1000 = 2 s.
        r.start_s = static_cast<double>(r.firstSample) * period_ms / 1000;
        r.type = ClassOf(buffer.bytClickType(i));
        const int32_t code = buffer.UsedRule(i);
        // The rule code sits on the first record of a switching pair; the
        // second belongs to the pair as much.
        if (code == 2) {
            // Code 2 wins even on the second record of a pair. With codes 1, 0, 0 the rows get
            // SwitchingPair, SwitchingPair, then None or Misrepresented.
            r.rule = DisturbanceRule::Rule600ms;
        } else if (code != 0 || secondOfPair) {
            r.rule = DisturbanceRule::SwitchingPair;
        } else if (misrepresented) {
            r.rule = DisturbanceRule::Misrepresented;
        }
        // Only a code other than 0 and 2 opens a pair, so the next record, and no further one,
        // inherits it.
        secondOfPair = code != 0 && code != 2;
        const int64_t end = r.firstSample + r.samples;
        // The PK result is not checked: with no PK samples pk_dBuV stays at the row's default of
        // 0.
        pk.Max(r.firstSample, end, r.pk_dBuV);
        if (qp.Max(r.firstSample, end, r.qp_dBuV)) {
            // The rise may run up to and including the next entry's first sample (its position
            // plus 1 as the exclusive limit), and never past the stored data; the last entry may
            // run to the end of the QP data.
            const int64_t next = i + 1 < count ? buffer.lngClickPos(i + 1) + 1 : stored;
            r.qp_dBuV = qp.Rise(end, std::min(next, stored), r.qp_dBuV);
        }
        // Strictly above: a QP peak equal to Lq is not marked, and without valid test results no
        // row is.
        r.aboveLq = haveResults && static_cast<float>(results.m_dbl_Lq) < r.qp_dBuV;
        rows.push_back(r);
    }
    return rows;
}

// Continuous, and any value outside the enum, fall through to "continuous".
QString DisturbanceClassCode(DisturbanceClass type) {
    switch (type) {
        case DisturbanceClass::Click10ms:
            return QStringLiteral("click_10ms");
        case DisturbanceClass::Click10to20ms:
            return QStringLiteral("click_10_20ms");
        case DisturbanceClass::Click20ms:
            return QStringLiteral("click_20ms");
        case DisturbanceClass::Continuous:
            break;
    }
    return QStringLiteral("continuous");
}

// None gives an empty string, as does any value outside the enum.
QString DisturbanceRuleCode(DisturbanceRule rule) {
    switch (rule) {
        case DisturbanceRule::SwitchingPair:
            return QStringLiteral("switching_pair");
        case DisturbanceRule::Rule600ms:
            return QStringLiteral("rule_600ms");
        case DisturbanceRule::Misrepresented:
            return QStringLiteral("misrepresented");
        case DisturbanceRule::None:
            break;
    }
    return {};
}

// Unknown columns give an empty title.
QString DisturbanceColumnTitle(int column) {
    switch (column) {
        case kDistNumber:
            return QStringLiteral("No.");
        case kDistStart:
            return QStringLiteral("Start");
        case kDistDuration:
            return QStringLiteral("Duration [ms]");
        case kDistClass:
            return QStringLiteral("Class");
        case kDistPK:
            return QStringLiteral("PK [dBuV]");
        case kDistQP:
            return QStringLiteral("QP [dBuV]");
        case kDistAboveLq:
            return QStringLiteral("> Lq");
        case kDistRule:
            return QStringLiteral("Exception");
        default:
            return {};
    }
}

QString DisturbanceCell(const DisturbanceRow& r, int column) {
    switch (column) {
        case kDistNumber:
            return QString::number(r.number);
        case kDistStart:
            return ClockMs(r.start_s);
        // A duration of 0, as on a loaded list the analysis has not run on, shows as a dash.
        case kDistDuration:
            // Half to even, as the report's figure (FormatMs1) is rounded.
            return r.duration_ms > 0 ? FormatFixed(RoundHalfEven(r.duration_ms, 1), 1) : QStringLiteral("-");
        case kDistClass:
            switch (r.type) {
                case DisturbanceClass::Click10ms:
                    return QStringLiteral("Click <= 10 ms");
                case DisturbanceClass::Click10to20ms:
                    return QStringLiteral("Click 10-20 ms");
                case DisturbanceClass::Click20ms:
                    return QStringLiteral("Click > 20 ms");
                case DisturbanceClass::Continuous:
                    return QStringLiteral("Continuous");
            }
            return {};
        case kDistPK:
            return QString::number(r.pk_dBuV, 'f', 1);
        case kDistQP:
            return QString::number(r.qp_dBuV, 'f', 1);
        case kDistAboveLq:
            return r.aboveLq ? QStringLiteral("yes") : QStringLiteral("no");
        case kDistRule:
            switch (r.rule) {
                case DisturbanceRule::SwitchingPair:
                    return QStringLiteral("Switching pair (refrigerator rule)");
                case DisturbanceRule::Rule600ms:
                    return QStringLiteral("600 ms rule");
                case DisturbanceRule::Misrepresented:
                    return QStringLiteral("Misrepresented (overload)");
                case DisturbanceRule::None:
                    break;
            }
            return {};
        default:
            return {};
    }
}

QVariant DisturbanceSortKey(const DisturbanceRow& r, int column) {
    switch (column) {
        case kDistNumber:
        case kDistStart:
            // Start uses the number, which already runs in time order, so both columns sort the
            // same way.
            return r.number;
        case kDistDuration:
            return r.duration_ms;
        case kDistClass:
            return static_cast<int>(r.type);
        case kDistPK:
            return r.pk_dBuV;
        case kDistQP:
            return r.qp_dBuV;
        case kDistAboveLq:
            return r.aboveLq ? 1 : 0;
        case kDistRule:
            return static_cast<int>(r.rule);
        default:
            return {};
    }
}

// ---- models ----

void DisturbanceTableModel::SetRows(std::vector<DisturbanceRow> rows) {
    // The reset tells attached views and proxies that every row and index is gone, so none keeps
    // an index into the replaced vector.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int DisturbanceTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invalid root has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DisturbanceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kDistColumns;
}

QVariant DisturbanceTableModel::data(const QModelIndex& index, int role) const {
    // An index past the vector, such as a stale one after SetRows, gives an empty value.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const DisturbanceRow& r = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return DisturbanceCell(r, index.column());
        case Qt::UserRole:
            return DisturbanceSortKey(r, index.column());
        // The row's position in Rows(); a proxy asked for this role answers from its source index,
        // so a sorted or filtered view still reaches the DisturbanceRow behind a cell.
        case kRowRole:
            return index.row();
        case Qt::TextAlignmentRole:
            // Class and exception texts align left; numbers and yes/no align right.
            return static_cast<int>(index.column() == kDistClass || index.column() == kDistRule
                                        ? Qt::AlignLeft | Qt::AlignVCenter
                                        : Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant DisturbanceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display titles are given; row headers stay empty.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return DisturbanceColumnTitle(section);
}

DisturbanceFilterModel::DisturbanceFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    // Sorting uses DisturbanceSortKey rather than the display text, so a duration of 10.0 sorts
    // after 9.5 as a number.
    setSortRole(Qt::UserRole);
}

void DisturbanceFilterModel::SetFilter(const DisturbanceFilter& filter) {
    m_filter = filter;
    // invalidateFilter makes the proxy run filterAcceptsRow again over every source row.
    invalidateFilter();
}

bool DisturbanceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    // Any source other than a DisturbanceTableModel, or no source at all, rejects every row.
    const auto* model = dynamic_cast<const DisturbanceTableModel*>(sourceModel());
    if (model == nullptr || sourceRow < 0 || sourceRow >= model->rowCount()) return false;
    return m_filter.Passes(model->Rows()[static_cast<size_t>(sourceRow)]);
}

}  // namespace tarvex
