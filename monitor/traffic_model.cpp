/*
 * Serves captured traffic records to a Qt table view, one row per record with the oldest at row 0.
 * Records arrive through append, which drops rows from the front to stay within the capacity, and
 * each change is announced to the views around the moment it happens. Cell texts, fault colours
 * and tooltips are worked out from the record whenever a view asks, so nothing but the records
 * themselves is stored.
 */
#include "monitor/traffic_model.h"

#include <QBrush>
#include <QColor>

#include "core/traffic/traffic_summary.h"

namespace nivo {
namespace {

// Faults stand out: a pale red row with dark red text.
const QColor kFaultBackground(0xFD, 0xE2, 0xE1);
const QColor kFaultText(0x9B, 0x1C, 0x1C);

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The column numbers are those of TrafficModel::Column. A column outside them gives an empty text.
QString cellText(const TrafficRecord& r, int column) {
    switch (column) {
        case TrafficModel::Time:
            return text(timeText(r.wallUs, false));
        case TrafficModel::Origin:
            return text(r.origin);
        case TrafficModel::Direction:
            return text(directionText(r.kind));
        case TrafficModel::Unit:
            return text(unitText(r));
        case TrafficModel::Function:
            return text(functionText(r));
        case TrafficModel::Summary:
            return text(summarize(r));
        case TrafficModel::Bytes:
            return text(hexText(r.bytes));
        case TrafficModel::Outcome:
            return text(r.outcome);
        default:
            return {};
    }
}

// Where the frame went or came from, and which try of its request it belongs to.
QString peerText(const TrafficRecord& r) {
    const QString transport =
        r.transport == modbus::Transport::Rtu ? QStringLiteral("RTU") : QStringLiteral("TCP");
    return QStringLiteral("%1 %2, try %3").arg(transport, text(r.peer)).arg(r.attempt);
}

}  // namespace

TrafficModel::TrafficModel(size_t capacity, QObject* parent)
    : QAbstractTableModel(parent), capacity_(capacity) {}

int TrafficModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent, which is a cell, must report none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
    // Checked before record(), which indexes the deque without a bounds check of its own.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TrafficRecord& r = record(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return cellText(r, index.column());
        case Qt::BackgroundRole:
            // An empty QVariant leaves the view its default colour.
            return r.failed ? QVariant(QBrush(kFaultBackground)) : QVariant();
        case Qt::ForegroundRole:
            return r.failed ? QVariant(QBrush(kFaultText)) : QVariant();
        case Qt::ToolTipRole:
            return peerText(r);
        // The same for each column of the row, so a filter on this role works whichever column it
        // looks at.
        case kFailedRole:
            return r.failed;
        default:
            return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // In the order of the Column enum, which indexes this array. A new column needs its title at
    // the same place.
    static const char* const kTitles[ColumnCount] = {"Time",     "Origin",  "Direction", "Unit",
                                                     "Function", "Summary", "Bytes",     "Outcome"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kTitles[section])
                                                 : QVariant();
}

void TrafficModel::append(std::vector<TrafficRecordPtr> batch) {
    // An empty batch would announce an insertion whose last row lies before its first.
    if (batch.empty()) return;
    // A batch larger than the model keeps only its newest rows.
    if (batch.size() > capacity_)
        batch.erase(batch.begin(), batch.end() - static_cast<std::ptrdiff_t>(capacity_));
    // With a capacity of 1000, 990 rows and a batch of 30, the overflow is 20: rows 0 to 19 go,
    // 970 remain, and the batch becomes rows 970 to 999.
    const size_t overflow =
        rows_.size() + batch.size() > capacity_ ? rows_.size() + batch.size() - capacity_ : 0;
    if (overflow > 0) {
        beginRemoveRows({}, 0, static_cast<int>(overflow) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(overflow));
        endRemoveRows();
    }
    // Taken after the removal, which has shifted the row numbers.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
    for (TrafficRecordPtr& r : batch)
        rows_.push_back(std::move(r));
    endInsertRows();
}

void TrafficModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

}  // namespace nivo
