#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "app/connection_state.h"
#include "app/program_icon.h"
#include "core/version.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int kOuterSpacing = 4;
constexpr int kLeftMinWidth = 520;
constexpr int kRow2MinHeight = 360;
constexpr int kLeftPanelGapBelow = 4;
constexpr int kSplashRadius = 6;
constexpr int kSplashPadX = 8;
constexpr int kSplashPadY = 3;
constexpr int kLogPad = 6;
constexpr int kLogCaptionBelow = 2;

const char* const kTitle = "NIVO Configurator";
const char* const kToolTitle = "NIVO Modbus Test and Configurator Tool";
const char* const kVersionPrefix = "  v";

// A scroll area that asks for room for all of its content. A plain one caps its size hint at
// a few dozen text lines, so a window sized from the hints would open too narrow for the panels
// and scroll them sideways.
class FullHintScrollArea final : public QScrollArea {
public:
    // `keepBarRoom`: the vertical scrollbar comes and goes with the height; keeping its room
    // in the hint means it never pushes the content under a horizontal scrollbar.
    FullHintScrollArea(QWidget* parent, bool keepBarRoom)
        : QScrollArea(parent), keepBarRoom_(keepBarRoom) {}

    [[nodiscard]] QSize sizeHint() const override {
        if (widget() == nullptr) return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        const int bar = keepBarRoom_ ? verticalScrollBar()->sizeHint().width() : 0;
        return widget()->sizeHint() + QSize(frame + bar, frame);
    }

    // A scroll area learns of its content's new size only when it is resized itself; content
    // that grew (a wider value) must not stay squeezed until then.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            // After the content's own layout has handled the request.
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    bool keepBarRoom_;
};

// A column cell never narrower than its content asks to be, also when that grows later (a
// wider value): a window narrower than the panels scrolls as a whole rather than cutting
// values or buttons off.
void keepHintWidth(QWidget* cell) {
    cell->setSizePolicy(QSizePolicy::Minimum, cell->sizePolicy().verticalPolicy());
}

QWidget* buildTitleRow(QWidget* parent) {
    auto* row = makePlainFrame(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QString::fromUtf8(kToolTitle), row);
    title->setFont(helvetica(14, true));
    auto* version =
        new QLabel(QString::fromUtf8(kVersionPrefix) + QString::fromUtf8(kProgramVersion), row);
    version->setFont(helvetica(9, true));
    h->addWidget(title, 0, Qt::AlignLeft);
    h->addWidget(version, 0, Qt::AlignLeft);
    h->addStretch(1);
    return row;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setWindowIcon(programIcon());
    // The floor of the opening size; fitOpeningSize() grows it to what the panels need.
    resize(kMainWidth, kMainHeight);

    buildMenus();
    QWidget* body = buildBody();
    buildGrid(body);
    grid_->addWidget(buildTitleCell(body), 0, 0, 1, 2);
    grid_->addWidget(buildSplashCell(body), 1, 0, 1, 2);
    grid_->addWidget(buildLeftColumn(body), 2, 0, 2, 1);
    grid_->addWidget(buildLogCell(body), 3, 1);

    constexpr int kFirstScrollbarCheckMs = 200;
    QTimer::singleShot(kFirstScrollbarCheckMs, this, [this] { autohideLeftScrollbar(); });
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setTearOffEnabled(false);
    actConnect_ = file->addAction(QStringLiteral("Connect"));
    actReconnect_ = file->addAction(QStringLiteral("Reconnect"));
    actReconnect_->setEnabled(false);
    actDisconnect_ = file->addAction(QStringLiteral("Disconnect"));
    actDisconnect_->setEnabled(false);
    file->addSeparator();
    actExit_ = file->addAction(QStringLiteral("Exit"));
    connect(actExit_, &QAction::triggered, this, &QWidget::close);
    // The program's own windows beyond the station's panels; the composition root fills it.
    tools_ = menuBar()->addMenu(QStringLiteral("Tools"));
    tools_->setTearOffEnabled(false);
}

QWidget* MainWindow::buildBody() {
    // On a screen too small even for the panels' minimum sizes (a large scale factor on a
    // small screen) the whole window content scrolls instead of being cut off at the edges;
    // anywhere else this scroll area shows no scrollbar and takes no room.
    auto* whole = new FullHintScrollArea(this, false);
    whole->setFrameShape(QFrame::NoFrame);
    whole->setWidgetResizable(true);
    auto* central = new QWidget(whole);
    auto* outer = new QGridLayout(central);
    outer->setContentsMargins(kOuterSpacing, kOuterSpacing, kOuterSpacing, kOuterSpacing);
    auto* body = makePlainFrame(central);
    outer->addWidget(body, 0, 0);
    outer->setRowStretch(0, 1);
    outer->setColumnStretch(0, 1);
    whole->setWidget(central);
    setCentralWidget(whole);
    return body;
}

void MainWindow::buildGrid(QWidget* body) {
    grid_ = new QGridLayout(body);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    grid_->setColumnStretch(0, 1);
    grid_->setColumnMinimumWidth(0, kLeftMinWidth);
    grid_->setColumnStretch(1, 1);
    grid_->setRowStretch(2, 0);
    grid_->setRowMinimumHeight(2, kRow2MinHeight);
    grid_->setRowStretch(3, 1);
}

QWidget* MainWindow::buildTitleCell(QWidget* body) {
    auto* titleCell = new QWidget(body);
    auto* titleLayout = new QVBoxLayout(titleCell);
    titleLayout->setContentsMargins(0, 0, 0, 2);
    titleRow_ = buildTitleRow(titleCell);
    titleLayout->addWidget(titleRow_, 0, Qt::AlignLeft);
    return titleCell;
}

QWidget* MainWindow::buildSplashCell(QWidget* body) {
    auto* splashCell = new QWidget(body);
    auto* splashCellLayout = new QVBoxLayout(splashCell);
    splashCellLayout->setContentsMargins(0, 0, 0, 6);
    splash_ = new QFrame(splashCell);
    splash_->setObjectName(QStringLiteral("splash"));
    splash_->setAttribute(Qt::WA_StyledBackground, true);
    splash_->setStyleSheet(QStringLiteral("QFrame#splash { background-color: #ddeeff; "
                                          "border-radius: %1px; }")
                               .arg(kSplashRadius));
    auto* splashGrid = new QGridLayout(splash_);
    splashGrid->setContentsMargins(kSplashPadX, kSplashPadY, kSplashPadX, kSplashPadY);
    splashGrid->setHorizontalSpacing(2 * kSplashPadX);
    splashLabel_ = new QLabel(kSplashStart, splash_);
    splashLabel_->setFont(fontNorm());
    setTextColor(splashLabel_, kGray);
    splashButton_ = new QPushButton(QStringLiteral("  Connect to Device  "), splash_);
    splashGrid->addWidget(splashLabel_, 0, 0, Qt::AlignLeft);
    splashGrid->addWidget(splashButton_, 0, 1);
    splashGrid->setColumnStretch(0, 1);
    splashCellLayout->addWidget(splash_);
    return splashCell;
}

// The scrollable stack of the four left panels; setLeftPanel() fills it.
QWidget* MainWindow::buildLeftColumn(QWidget* body) {
    leftScroll_ = new FullHintScrollArea(body, true);
    leftScroll_->setFrameShape(QFrame::NoFrame);
    leftScroll_->setWidgetResizable(true);
    // Fonts differ between desktops; where a panel ends up wider than the column, it scrolls
    // rather than clipping its buttons.
    leftScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    leftScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    leftScroll_->setContentsMargins(pad());
    leftContent_ = new QWidget(leftScroll_);
    leftGrid_ = new QGridLayout(leftContent_);
    leftGrid_->setContentsMargins(0, 0, 0, 0);
    leftGrid_->setVerticalSpacing(0);
    leftGrid_->setColumnStretch(0, 1);
    leftGrid_->setRowStretch(4, 1);  // spare room stays below the panels
    leftScroll_->setWidget(leftContent_);
    auto* leftCell = new QWidget(body);
    auto* leftCellLayout = new QVBoxLayout(leftCell);
    leftCellLayout->setContentsMargins(pad());
    leftCellLayout->addWidget(leftScroll_);
    keepHintWidth(leftCell);
    leftScroll_->installEventFilter(this);
    leftContent_->installEventFilter(this);
    return leftCell;
}

QWidget* MainWindow::buildLogCell(QWidget* body) {
    auto* logPanel = makePanelFrame(body);
    auto* logGrid = new QGridLayout(logPanel);
    logGrid->setContentsMargins(0, 0, 0, 0);
    logGrid->setRowStretch(1, 1);
    logGrid->setColumnStretch(0, 1);
    auto* caption = new QLabel(QStringLiteral("Output Log"), logPanel);
    caption->setFont(fontTitle());
    auto* captionCell = new QWidget(logPanel);
    auto* captionLayout = new QVBoxLayout(captionCell);
    captionLayout->setContentsMargins(kLogPad, kLogPad, kLogPad, kLogCaptionBelow);
    captionLayout->addWidget(caption, 0, Qt::AlignLeft);
    logGrid->addWidget(captionCell, 0, 0);
    logBox_ = new QPlainTextEdit(logPanel);
    logBox_->setReadOnly(true);
    logBox_->setFont(courier(10));
    logBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* boxCell = new QWidget(logPanel);
    auto* boxLayout = new QVBoxLayout(boxCell);
    boxLayout->setContentsMargins(kLogPad, 0, kLogPad, kLogPad);
    boxLayout->addWidget(logBox_);
    logGrid->addWidget(boxCell, 1, 0);
    auto* logCell = new QWidget(body);
    auto* logCellLayout = new QVBoxLayout(logCell);
    logCellLayout->setContentsMargins(pad());
    logCellLayout->addWidget(logPanel);
    keepHintWidth(logCell);
    return logCell;
}

void MainWindow::setLeftPanel(int row, QWidget* panel) {
    auto* cell = new QWidget(leftContent_);
    auto* v = new QVBoxLayout(cell);
    v->setContentsMargins(0, 0, 0, kLeftPanelGapBelow);
    panel->setParent(cell);
    v->addWidget(panel);
    leftGrid_->addWidget(cell, row, 0);
}

void MainWindow::setValuesPanel(QWidget* panel) {
    auto* cell = new QWidget(grid_->parentWidget());
    auto* v = new QVBoxLayout(cell);
    v->setContentsMargins(pad());
    panel->setParent(cell);
    v->addWidget(panel);
    keepHintWidth(cell);
    grid_->addWidget(cell, 2, 1);
}

void MainWindow::addBesideTitle(QWidget* widget) {
    auto* row = static_cast<QHBoxLayout*>(titleRow_->layout());
    widget->setParent(titleRow_);
    row->insertWidget(row->count() - 1, widget, 0, Qt::AlignLeft);  // before the stretch
}

int MainWindow::cellWidthHint(int row, int column) const {
    const QLayoutItem* item = grid_->itemAtPosition(row, column);
    return item != nullptr ? item->sizeHint().width() : 0;
}

void MainWindow::fitOpeningSize() {
    // The panels arrived after the layouts last asked for hints, and the news of it is still
    // queued (a scroll area hears nothing of its content's changes at all): drop every cached
    // hint between the left column's content and the window, so they are asked afresh.
    for (QWidget* w = leftContent_; w != nullptr && w != this; w = w->parentWidget()) {
        w->updateGeometry();
    }
    const int left = std::max(cellWidthHint(2, 0), kLeftMinWidth);
    const int right = std::max(cellWidthHint(2, 1), cellWidthHint(3, 1));
    QSize wanted = sizeHint().expandedTo(QSize(kMainWidth, kMainHeight));
    // The two columns have equal weights, and the grid shares its width between them in that
    // proportion, not after giving each what it asks for: the body must be twice as wide as
    // the wider column for both to get all they need.
    const int widest = std::max(left, right);
    const QWidget* body = grid_->parentWidget();
    const int chrome = sizeHint().width() - body->sizeHint().width();
    wanted.setWidth(std::max(wanted.width(), 2 * widest + chrome));

    if (const QScreen* s = screen()) wanted = wanted.boundedTo(s->availableGeometry().size());
    resize(wanted);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (placedOnScreen_) return;
    placedOnScreen_ = true;
    // The window manager's frame is known only now: keep frame and all inside the screen.
    const QScreen* s = screen();
    if (s == nullptr) return;
    const QRect available = s->availableGeometry();
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    const QSize fitted = size().boundedTo(available.size() - frameExtra);
    if (fitted != size()) resize(fitted);
    QRect frame = frameGeometry();
    if (!available.contains(frame)) {
        frame.moveLeft(
            std::clamp(frame.left(), available.left(),
                       std::max(available.left(), available.right() - frame.width() + 1)));
        frame.moveTop(
            std::clamp(frame.top(), available.top(),
                       std::max(available.top(), available.bottom() - frame.height() + 1)));
        move(frame.topLeft());
    }
}

void MainWindow::autohideLeftScrollbar() {
    if (leftContent_->layout() == nullptr) return;
    leftContent_->layout()->activate();
    const QRect content = leftContent_->childrenRect();
    if (content.isNull()) return;
    const int contentHeight = content.bottom() - content.top();
    const int visibleHeight = leftScroll_->viewport()->height();
    leftScroll_->setVerticalScrollBarPolicy(contentHeight <= visibleHeight ? Qt::ScrollBarAlwaysOff
                                                                           : Qt::ScrollBarAlwaysOn);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == leftScroll_ || watched == leftContent_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        autohideLeftScrollbar();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    emit closed();
    QMainWindow::closeEvent(event);
}

}  // namespace nivo
