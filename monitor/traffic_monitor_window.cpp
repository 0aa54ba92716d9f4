/*
 * Shows the captured traffic in a table that a timer keeps filling, with a line below it for the
 * selected frame and its partner. Records go from the shared buffer to the model, and a proxy over
 * the model hides the rows without a fault when only errors are wanted. The view and its selection
 * speak in proxy rows, while the model, the pairing and the text lines speak in source rows, so
 * each row number is mapped before it crosses over. The last sequence number taken marks where the
 * next pull starts.
 */
#include "monitor/traffic_monitor_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "core/save_file.h"
#include "core/traffic/traffic_buffer.h"
#include "core/traffic/traffic_summary.h"
#include "monitor/traffic_model.h"
#include "monitor/traffic_pair.h"
#include "ui/popups.h"
#include "ui/save_name.h"
#include "ui/screen_fit.h"

namespace nivo {
namespace {

constexpr int kBatchIntervalMs = 100;
constexpr int64_t kMicrosPerMilli = 1000;
constexpr int kWidth = 1280;
constexpr int kHeight = 600;
const QString kSuffix = QStringLiteral(".txt");  // what Save… writes
const QString kFilter = QStringLiteral("Text files (*.txt)");
// Column widths in pixels: the origin fits a command's name, the outcome an exception's text.
// The summary and the bytes, the longest texts, share whatever width is left (-1).
constexpr int kStretch = -1;
// One entry for each column, in the order of TrafficModel::Column. The fixed ones add up to 605
// pixels, so at a width of 1280 the two stretched columns share about 675, less margins and the
// scroll bar.
constexpr int kColumnWidths[] = {95, 130, 70, 45, 65, kStretch, kStretch, 200};

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// The widgets, both models and the timer become children of the window, which deletes them, so the
// raw pointers need no cleanup. The popups are held by reference and must outlive the window.
TrafficMonitorWindow::TrafficMonitorWindow(std::shared_ptr<TrafficBuffer> buffer, Popups& popups,
                                           QWidget* parent)
    : QWidget(parent, Qt::Window), buffer_(std::move(buffer)), popups_(popups) {
    setWindowTitle(QStringLiteral("Traffic Monitor"));
    shownSinceUs_ = QDateTime::currentMSecsSinceEpoch() * kMicrosPerMilli;
    setObjectName(QStringLiteral("trafficMonitor"));
    resizeInsideScreen(*this, {kWidth, kHeight});

    // Given the buffer's own capacity, so the table can hold everything a pull may bring from a
    // full buffer.
    model_ = new TrafficModel(buffer_->capacity(), this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    // The filter then matches against the fault flag, which Qt reads as the text "true" or
    // "false", and not against what the cells show.
    proxy_->setFilterRole(TrafficModel::kFailedRole);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    pause_ = new QPushButton(QStringLiteral("Pause"), this);
    pause_->setObjectName(QStringLiteral("pause"));
    pause_->setCheckable(true);
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("clear"));
    errorsOnly_ = new QCheckBox(QStringLiteral("Errors only"), this);
    errorsOnly_->setObjectName(QStringLiteral("errorsOnly"));
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("copy"));
    auto* saveButton = new QPushButton(QStringLiteral("Save\u2026"), this);
    saveButton->setObjectName(QStringLiteral("save"));
    bar->addWidget(pause_);
    bar->addWidget(clear);
    bar->addWidget(errorsOnly_);
    bar->addStretch(1);
    bar->addWidget(copy);
    bar->addWidget(saveButton);
    layout->addLayout(bar);

    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("trafficTable"));
    view_->setModel(proxy_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setWordWrap(false);
    // Each batch scrolls new rows into view, so every paint lays out fresh text. The table's texts
    // are plain Latin, digits and arrows that need no shaping; skipping it makes that paint
    // several times cheaper.
    QFont plain = view_->font();
    plain.setStyleStrategy(QFont::PreferNoShaping);
    view_->setFont(plain);
    view_->verticalHeader()->setVisible(false);
    // Uniform rows: the view never measures a row's contents, however many there are.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Otherwise the outcome, as the last column, would take up spare width in place of its own 200
    // pixels.
    view_->horizontalHeader()->setStretchLastSection(false);
    for (int c = 0; c < static_cast<int>(std::size(kColumnWidths)); ++c) {
        if (kColumnWidths[c] == kStretch) {
            view_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            view_->setColumnWidth(c, kColumnWidths[c]);
        }
    }
    emptyNote_ = new QLabel(this);
    emptyNote_->setObjectName(QStringLiteral("emptyNote"));
    emptyNote_->hide();
    layout->addWidget(emptyNote_);
    layout->addWidget(view_, 1);

    pair_ = new QLabel(this);
    pair_->setObjectName(QStringLiteral("pair"));
    pair_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long frame wraps rather than widening the window past the screen.
    pair_->setWordWrap(true);
    pair_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(pair_);

    connect(pause_, &QPushButton::toggled, this, [this](bool on) { setPaused(on); });
    connect(clear, &QPushButton::clicked, this, [this] { clearAll(); });
    connect(errorsOnly_, &QCheckBox::toggled, this, [this](bool on) { setErrorsOnly(on); });
    connect(copy, &QPushButton::clicked, this, [this] { copySelection(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close),
                                    QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* closeKey = new QShortcut(key, this);
        connect(closeKey, &QShortcut::activated, this, [this] { close(); });
    }
    auto* copyKey = new QShortcut(QKeySequence::Copy, view_);
    connect(copyKey, &QShortcut::activated, this, [this] { copySelection(); });
    // Must come after setModel, which gives the view a new selection model. A connection made
    // earlier would be to the old one.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { showPair(); });

    timer_ = new QTimer(this);
    timer_->setInterval(kBatchIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] { pullBatch(); });
    timer_->start();
    // Fills the table at once with what the buffer already holds, without waiting for the first
    // tick.
    pullBatch();
    updateEmptyNote();
}

// Asks the buffer for what came after lastSeq_, so a record is taken once. Runs on each tick, at
// opening and on a change of the pause state. While paused it leaves lastSeq_ alone, and resuming
// picks up from there whatever the buffer still holds.
void TrafficMonitorWindow::pullBatch() {
    if (paused_) return;
    std::vector<TrafficRecordPtr> batch = buffer_->after(lastSeq_);
    if (batch.empty()) return;
    // Read before the batch is moved into the model, since it must not be used afterwards.
    lastSeq_ = batch.back()->seq;
    model_->append(std::move(batch));
    // A selected row stays in view while it is looked at; otherwise the newest rows are shown.
    const QModelIndex current = view_->selectionModel()->currentIndex();
    // The current index can outlive its selection, for instance after a Ctrl+click that deselects
    // the row, so both are checked.
    if (current.isValid() && view_->selectionModel()->isSelected(current)) {
        view_->scrollTo(current);
    } else {
        view_->scrollToBottom();
    }
    updateEmptyNote();
}

// Works from the button and from code alike. setChecked emits toggled, which calls this again with
// the same value, and there the button already agrees, so it goes no deeper.
void TrafficMonitorWindow::setPaused(bool paused) {
    paused_ = paused;
    if (pause_->isChecked() != paused) pause_->setChecked(paused);
    // On resuming, shows what was missed without waiting for the tick. On pausing, it returns at
    // once.
    pullBatch();
}

// Keeps the check box in step as setPaused does its button, with the same single nested call.
void TrafficMonitorWindow::setErrorsOnly(bool on) {
    if (errorsOnly_->isChecked() != on) errorsOnly_->setChecked(on);
    // An empty pattern matches every row, so it switches the filter off.
    proxy_->setFilterFixedString(on ? QStringLiteral("true") : QString());
    showPair();  // a selection the filter hid takes its frames with it
    updateEmptyNote();
}

void TrafficMonitorWindow::updateEmptyNote() {
    // Counts the proxy's rows, not the model's: the table may be full of good frames while no
    // fault is shown.
    const bool empty = errorsOnly_->isChecked() && proxy_->rowCount() == 0;
    if (empty) {
        // Since the oldest frame the table holds; with none, since it was last emptied.
        const int64_t sinceUs = model_->rowCount() > 0 ? model_->record(0).wallUs : shownSinceUs_;
        emptyNote_->setText(QStringLiteral("No errors since %1.")
                                .arg(QDateTime::fromMSecsSinceEpoch(sinceUs / kMicrosPerMilli)
                                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    }
    emptyNote_->setVisible(empty);
}

// Frames waiting in the buffer during a pause are dropped along with the rows. lastSeq_ stays as
// it is, so the next pull still asks only for records after the last one taken.
void TrafficMonitorWindow::clearAll() {
    buffer_->clear();
    model_->clear();
    pair_->clear();
    shownSinceUs_ = QDateTime::currentMSecsSinceEpoch() * kMicrosPerMilli;
    updateEmptyNote();
}

// Takes rows of the model, not of the proxy, and writes them in the order given, each ended by a
// line feed. No rows give an empty text.
QString TrafficMonitorWindow::linesOf(const std::vector<int>& sourceRows) const {
    QString out;
    for (int row : sourceRows) {
        out += text(lineText(model_->record(row)));
        out += QLatin1Char('\n');
    }
    return out;
}

QString TrafficMonitorWindow::selectedText() const {
    std::vector<int> rows;
    for (const QModelIndex& i : view_->selectionModel()->selectedRows())
        rows.push_back(proxy_->mapToSource(i).row());
    // The selection model lists rows in no set order, such as that of the clicks. Sorting the
    // source rows puts the lines back in the order the records were appended.
    std::sort(rows.begin(), rows.end());
    return linesOf(rows);
}

void TrafficMonitorWindow::copySelection() const {
    const QString t = selectedText();
    // With nothing selected, the clipboard keeps what it had.
    if (!t.isEmpty()) QApplication::clipboard()->setText(t);
}

// Walks the proxy, so with "Errors only" on just the faults are written. The selection plays no
// part, and with no rows shown the content is empty.
std::optional<QString> TrafficMonitorWindow::saveTo(const QString& path) const {
    std::vector<int> rows;
    for (int i = 0; i < proxy_->rowCount(); ++i)
        rows.push_back(proxy_->mapToSource(proxy_->index(i, 0)).row());
    return saveWholeFile(path, linesOf(rows).toUtf8());
}

QString TrafficMonitorWindow::suggestedPath(const QDateTime& now) const {
    return suggestedSavePath(
        stampedFileName(QStringLiteral("nivo-traffic"), saveOffer_.station(), now, kSuffix));
}

void TrafficMonitorWindow::save() {
    const QString path = saveOffer_.choose(this, QStringLiteral("Save traffic"),
                                           suggestedPath(QDateTime::currentDateTime()), kFilter);
    // No path chosen: nothing is written and no message appears.
    if (path.isEmpty()) return;
    if (auto failed = saveTo(path)) {
        popups_.showWarning(this, QStringLiteral("Save failed"),
                            QStringLiteral("Cannot write %1: %2").arg(path, *failed));
    }
}

// A frame without a partner, such as a request still waiting for its reply, gives its own line
// alone.
QString TrafficMonitorWindow::pairText() const {
    const QModelIndex current = view_->selectionModel()->currentIndex();
    if (!current.isValid() || !view_->selectionModel()->isSelected(current)) return {};
    const int row = proxy_->mapToSource(current).row();
    // Searched in the model and not in the proxy, so a failed reply still finds its request when
    // the filter hides it.
    const std::optional<int> other = partnerRow(*model_, row);
    if (!other) return text(lineText(model_->record(row)));
    // The request is always recorded above its reply, as partnerRow searches down from one and up
    // from the other. The lower row number is therefore the request, whichever of the two was
    // selected.
    const TrafficRecord& a = model_->record(std::min(row, *other));
    const TrafficRecord& b = model_->record(std::max(row, *other));
    // The round trip is written with three decimals, so 12.5 ms reads "12.500".
    return QStringLiteral("Request: %1\nReply: %2\nRound trip: %3 ms")
        .arg(text(lineText(a)), text(lineText(b)))
        .arg(roundTripMs(a, b), 0, 'f', 3);
}

void TrafficMonitorWindow::showPair() {
    pair_->setText(pairText());
}

}  // namespace nivo
