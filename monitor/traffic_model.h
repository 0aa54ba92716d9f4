#pragma once
// The traffic table's rows: the records taken from the buffer, appended in batches, never more
// than the buffer keeps. Texts are made from a record when a cell is drawn.
// Thread: GUI thread only.
#include <QAbstractTableModel>
#include <deque>
#include <vector>

#include "core/traffic/traffic_buffer.h"

namespace nivo {

class TrafficModel final : public QAbstractTableModel {
public:
    enum Column { Time, Origin, Direction, Unit, Function, Summary, Bytes, Outcome, ColumnCount };
    static constexpr int kFailedRole = Qt::UserRole + 1;  // bool: the row's outcome is a fault

    explicit TrafficModel(size_t capacity, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

    // One insertion for the whole batch; the oldest rows go when the model would exceed its
    // capacity.
    void append(std::vector<TrafficRecordPtr> batch);
    void clear();
    [[nodiscard]] const TrafficRecord& record(int row) const {
        return *rows_[static_cast<size_t>(row)];
    }

private:
    size_t capacity_;
    std::deque<TrafficRecordPtr> rows_;
};

}  // namespace nivo
