#pragma once
// The "Traffic Monitor" window: every frame the program sent or received, decoded in this
// station's words, with the raw bytes and what became of each request. Non-modal; it reads the
// buffer the capture fills from start-up, so opening it late still shows what led to a fault.
// New records are taken from the buffer on a timer, at most every 100 ms, in one insertion each
// time, so neither a scan nor a fast poll floods the GUI thread.
// Thread: GUI thread only (the buffer it reads is thread-safe).
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui/save_folder.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace nivo {

class Popups;
class TrafficBuffer;
class TrafficModel;

class TrafficMonitorWindow final : public QWidget {
public:
    TrafficMonitorWindow(std::shared_ptr<TrafficBuffer> buffer, Popups& popups,
                         QWidget* parent = nullptr);

    // "Save…" asks this dialog, and names the file after this station.
    void setSaveOffer(SaveOffer offer) { saveOffer_ = std::move(offer); }
    // What "Save…" suggests at `now`: nivo-traffic-{station}-{time}.txt in the documents folder.
    [[nodiscard]] QString suggestedPath(const QDateTime& now) const;

    // Takes what arrived since the last batch (nothing while paused).
    void pullBatch();
    void setPaused(bool paused);
    void setErrorsOnly(bool on);
    // Empties the buffer and the table.
    void clearAll();
    // The selected rows, one line each, as saved.
    [[nodiscard]] QString selectedText() const;
    void copySelection() const;
    // Writes the rows as shown, one line each; the reason when the file can't be written.
    [[nodiscard]] std::optional<QString> saveTo(const QString& path) const;
    // The selected request and its reply with their round trip ("" when nothing is selected).
    [[nodiscard]] QString pairText() const;

    [[nodiscard]] TrafficModel& model() { return *model_; }
    [[nodiscard]] QSortFilterProxyModel& shown() { return *proxy_; }
    [[nodiscard]] QTableView& view() { return *view_; }

private:
    void save();
    void showPair();
    // "No errors since …" over an empty Errors-only view; hidden otherwise.
    void updateEmptyNote();
    [[nodiscard]] QString linesOf(const std::vector<int>& sourceRows) const;

    std::shared_ptr<TrafficBuffer> buffer_;
    Popups& popups_;
    SaveOffer saveOffer_;
    TrafficModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    QTableView* view_ = nullptr;
    QPushButton* pause_ = nullptr;
    QCheckBox* errorsOnly_ = nullptr;
    QLabel* pair_ = nullptr;
    QLabel* emptyNote_ = nullptr;
    // Since when an empty table has seen no frame (microseconds since the epoch): the window's
    // opening or the last Clear. A table with rows goes by its oldest row instead.
    int64_t shownSinceUs_ = 0;
    QTimer* timer_ = nullptr;
    uint64_t lastSeq_ = 0;  // the newest record taken from the buffer
    bool paused_ = false;
};

}  // namespace nivo
