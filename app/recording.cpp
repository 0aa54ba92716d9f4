#include "app/recording.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "app/main_window.h"
#include "core/link/measurement_read.h"
#include "core/log.h"
#include "ui/popups.h"
#include "ui/save_folder.h"
#include "ui/save_name.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int kIndicatorPoints = 10;
const QColor kIndicatorColor = paletteColor(palette::kFailureRed);
const char* const kBoxTitle = "Recording";
const QString kCsvFilter = QStringLiteral("CSV files (*.csv)");

QString textOf(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

Recording::Recording(MainWindow& window, QMenu& tools, Popups& popups, std::shared_ptr<Log> log)
    : QObject(&window), window_(window), popups_(popups), log_(std::move(log)) {
    startAction_ = tools.addAction(QString::fromUtf8("Start Recording\u2026"));
    stopAction_ = tools.addAction(QStringLiteral("Stop Recording"));
    connect(startAction_, &QAction::triggered, this, [this] { onStart(); });
    connect(stopAction_, &QAction::triggered, this, [this] { stop(); });

    indicator_ = new QLabel();
    indicator_->setFont(helvetica(kIndicatorPoints, true));
    setTextColor(indicator_, kIndicatorColor);
    window_.addBesideTitle(indicator_);
    showState();
}

Recording::~Recording() = default;

QString Recording::suggestedPath(const QDateTime& now) const {
    return suggestedSavePath(stampedFileName(QStringLiteral("nivo-readings"), saveOffer_.station(),
                                             now, QStringLiteral(".csv")));
}

void Recording::onStart() {
    if (active()) return;
    // The dialog asks before a file is replaced; the recording then replaces it.
    const QString path = saveOffer_.choose(&window_, QStringLiteral("Start Recording"),
                                           suggestedPath(QDateTime::currentDateTime()), kCsvFilter);
    if (path.isEmpty()) return;
    (void)start(path, ExistingFile::Replace);
}

bool Recording::start(const QString& path, ExistingFile existing) {
    if (active()) return false;
    auto opened = ReadingRecorder::open(path.toStdString(), existing);
    if (auto* error = std::get_if<RecorderError>(&opened)) {
        popups_.showWarning(
            &window_, QString::fromUtf8(kBoxTitle),
            QStringLiteral("Cannot record to %1:\n%2").arg(path, textOf(error->message)));
        return false;
    }
    recorder_ = std::move(std::get<std::unique_ptr<ReadingRecorder>>(opened));
    log_->write(QStringLiteral("Recording readings to %1").arg(path));
    showState();
    return true;
}

void Recording::stop() {
    if (!active()) return;
    // A close that fails may have lost rows the system had taken: that is no clean stop.
    if (auto error = recorder_->close()) {
        // Rows still kept from the file by another program: nothing is lost yet, so the
        // recording goes on until the user has closed the file there.
        if (recorder_->rowsWaiting() > 0) {
            popups_.showWarning(&window_, QString::fromUtf8(kBoxTitle),
                                QStringLiteral("Cannot stop recording to %1 yet: %2 rows are "
                                               "not in the file:\n%3")
                                    .arg(textOf(recorder_->path()))
                                    .arg(recorder_->rowsWaiting())
                                    .arg(textOf(error->message)));
            return;
        }
        fail(*error);
        return;
    }
    const long long rows = recorder_->rows();
    const QString path = textOf(recorder_->path());
    recorder_.reset();
    log_->write(QStringLiteral("Recording stopped: %1 rows in %2").arg(rows).arg(path));
    showState();
}

void Recording::onRead(const QDateTime& time, const MeasurementRead& read) {
    // A failed read adds no row; nor does an answer shorter than the block (the client checks
    // the byte count, so it never hands one over).
    if (!active()) return;
    const std::optional<ReadingRecord> record = readingRecordOf(time, read);
    if (!record) return;
    const bool wasWaiting = recorder_->rowsWaiting() > 0;
    if (auto error = recorder_->append(*record)) {
        fail(*error);
        return;
    }
    // Said once when rows start to wait, and once when they are in the file.
    const bool waiting = recorder_->rowsWaiting() > 0;
    if (waiting && !wasWaiting) {
        log_->write(QStringLiteral("Recording to %1 waits: %2")
                        .arg(textOf(recorder_->path()), textOf(recorder_->waitReason())));
    } else if (wasWaiting && !waiting) {
        log_->write(QStringLiteral("Recording to %1 goes on: every waiting row is in the file")
                        .arg(textOf(recorder_->path())));
    }
    showState();
}

void Recording::fail(const RecorderError& error) {
    const long long rows = recorder_->rows();
    const QString path = textOf(recorder_->path());
    QString reason = textOf(error.message);
    // After a write error the file is closed too; should that fail as well, it is said.
    if (auto closeError = recorder_->close()) {
        reason += QStringLiteral("; closing the file: %1").arg(textOf(closeError->message));
    }
    recorder_.reset();
    showState();
    log_->write(QStringLiteral("Recording failed: %1: %2; %3 rows saved in %4")
                    .arg(QString::fromUtf8(faultName(error.kind)), reason)
                    .arg(rows)
                    .arg(path));
    // After the read that met the error, so the box's wait never holds a read up.
    QTimer::singleShot(0, this, [this, reason, rows, path] {
        popups_.showWarning(&window_, QString::fromUtf8(kBoxTitle),
                            QStringLiteral("Recording stopped: %1\n%2 rows saved in %3")
                                .arg(reason)
                                .arg(rows)
                                .arg(path));
    });
}

QString Recording::path() const {
    return recorder_ ? textOf(recorder_->path()) : QString();
}

void Recording::showState() {
    if (active() != shownActive_) {
        shownActive_ = active();
        emit activeChanged(shownActive_);
    }
    startAction_->setEnabled(!active());
    stopAction_->setEnabled(active());
    indicator_->setVisible(active());
    if (active()) indicator_->setText(QString::fromUtf8("\u25CF REC %1").arg(rows()));
}

}  // namespace nivo
