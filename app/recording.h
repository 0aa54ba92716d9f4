#pragma once
// Recording measurement reads to a CSV file from the Tools menu: "Start Recording…" asks for a
// file (the save dialog confirms replacing an existing one), every successful measurement read
// then appends one row before the values panel shows it, and "Stop Recording" closes the file. A
// red "● REC {n}" beside the title shows a recording is running. A write error stops the
// recording with a log line and a warning box; the reads go on. Rows that wait behind another
// program holding the file (Windows: a spreadsheet) are said in the log when they start to
// wait and when they are in the file; a stop while they wait is refused with a warning box, as
// closing the recording then would lose them.
// Thread: GUI thread only.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "core/readings/reading_recorder.h"
#include "ui/save_folder.h"

class QAction;
class QLabel;
class QMenu;
class QWidget;

namespace nivo {

class Log;
class MainWindow;
class Popups;
struct MeasurementRead;

class Recording : public QObject {
    Q_OBJECT
public:
    Recording(MainWindow& window, QMenu& tools, Popups& popups, std::shared_ptr<Log> log);
    ~Recording() override;

    // "Start Recording…" asks this dialog, and names the file after this station.
    void setSaveOffer(SaveOffer offer) { saveOffer_ = std::move(offer); }

    // "Start Recording…": asks for a file, then starts.
    void onStart();
    // Starts recording to `path`; a failure shows a warning box with the reason and starts
    // nothing. `existing`: whether a file already there may be replaced.
    bool start(const QString& path, ExistingFile existing);
    // "Stop Recording".
    void stop();
    // A measurement read's outcome, with the wall-clock time it came in.
    void onRead(const QDateTime& time, const MeasurementRead& read);

    [[nodiscard]] bool active() const { return recorder_ != nullptr; }
    [[nodiscard]] long long rows() const { return recorder_ ? recorder_->rows() : 0; }
    // The file being recorded to; "" when none.
    [[nodiscard]] QString path() const;
    [[nodiscard]] QAction* startAction() const { return startAction_; }
    [[nodiscard]] QAction* stopAction() const { return stopAction_; }
    [[nodiscard]] QLabel* indicator() const { return indicator_; }
    // nivo-readings-{station}-YYYYMMDD-HHMMSS.csv in the user's documents folder.
    [[nodiscard]] QString suggestedPath(const QDateTime& now) const;

signals:
    // A recording started (true) or ended (false), whatever ended it.
    void activeChanged(bool active);

private:
    void showState();
    void fail(const RecorderError& error);

    MainWindow& window_;
    Popups& popups_;
    std::shared_ptr<Log> log_;
    SaveOffer saveOffer_;
    std::unique_ptr<ReadingRecorder> recorder_;  // set while recording
    QAction* startAction_ = nullptr;
    QAction* stopAction_ = nullptr;
    QLabel* indicator_ = nullptr;
    bool shownActive_ = false;  // what activeChanged last said
};

}  // namespace nivo
