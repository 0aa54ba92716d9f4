#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "app/connection_state.h"
#include "app/widgets.h"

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
const char* const kVersionText = "  v0.2.1";

QWidget* buildTitleRow(QWidget* parent) {
    auto* row = make_plain_frame(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QString::fromUtf8(kToolTitle), row);
    title->setFont(helvetica(14, true));
    auto* version = new QLabel(QString::fromUtf8(kVersionText), row);
    version->setFont(helvetica(9, true));
    h->addWidget(title, 0, Qt::AlignLeft);
    h->addWidget(version, 0, Qt::AlignLeft);
    h->addStretch(1);
    return row;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromUtf8(kTitle));
    // Where the desktop's fonts make the panels need more room than this, the window opens as
    // large as they need rather than cutting values off.
    resize(kMainWidth, kMainHeight);

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setTearOffEnabled(false);
    actConnect = file->addAction(QStringLiteral("Connect"));
    actReconnect = file->addAction(QStringLiteral("Reconnect"));
    actReconnect->setEnabled(false);
    actDisconnect = file->addAction(QStringLiteral("Disconnect"));
    actDisconnect->setEnabled(false);
    file->addSeparator();
    actExit = file->addAction(QStringLiteral("Exit"));
    connect(actExit, &QAction::triggered, this, &QWidget::close);

    auto* central = new QWidget(this);
    auto* outer = new QGridLayout(central);
    outer->setContentsMargins(kOuterSpacing, kOuterSpacing, kOuterSpacing, kOuterSpacing);
    auto* body = make_plain_frame(central);
    outer->addWidget(body, 0, 0);
    outer->setRowStretch(0, 1);
    outer->setColumnStretch(0, 1);
    setCentralWidget(central);

    grid_ = new QGridLayout(body);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    grid_->setColumnStretch(0, 1);
    grid_->setColumnMinimumWidth(0, kLeftMinWidth);
    grid_->setColumnStretch(1, 1);
    grid_->setRowStretch(2, 0);
    grid_->setRowMinimumHeight(2, kRow2MinHeight);
    grid_->setRowStretch(3, 1);

    auto* titleCell = new QWidget(body);
    auto* titleLayout = new QVBoxLayout(titleCell);
    titleLayout->setContentsMargins(0, 0, 0, 2);
    titleLayout->addWidget(buildTitleRow(titleCell), 0, Qt::AlignLeft);
    grid_->addWidget(titleCell, 0, 0, 1, 2);

    // Splash strip
    auto* splashCell = new QWidget(body);
    auto* splashCellLayout = new QVBoxLayout(splashCell);
    splashCellLayout->setContentsMargins(0, 0, 0, 6);
    splash = new QFrame(splashCell);
    splash->setObjectName(QStringLiteral("splash"));
    splash->setAttribute(Qt::WA_StyledBackground, true);
    splash->setStyleSheet(QStringLiteral("QFrame#splash { background-color: #ddeeff; "
                                         "border-radius: %1px; }")
                              .arg(kSplashRadius));
    auto* splashGrid = new QGridLayout(splash);
    splashGrid->setContentsMargins(kSplashPadX, kSplashPadY, kSplashPadX, kSplashPadY);
    splashGrid->setHorizontalSpacing(2 * kSplashPadX);
    splashLabel = new QLabel(kSplashStart, splash);
    splashLabel->setFont(FONT_NORM());
    setTextColor(splashLabel, kGray);
    splashButton = new QPushButton(QStringLiteral("  Connect to Device  "), splash);
    splashGrid->addWidget(splashLabel, 0, 0, Qt::AlignLeft);
    splashGrid->addWidget(splashButton, 0, 1);
    splashGrid->setColumnStretch(0, 1);
    splashCellLayout->addWidget(splash);
    grid_->addWidget(splashCell, 1, 0, 1, 2);

    // Left column: scrollable stack of the four left panels.
    leftScroll = new QScrollArea(body);
    leftScroll->setFrameShape(QFrame::NoFrame);
    leftScroll->setWidgetResizable(true);
    // Fonts differ between desktops; where a panel ends up wider than the column, it scrolls
    // rather than clipping its buttons.
    leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    leftScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    leftScroll->setContentsMargins(PAD());
    leftContent = new QWidget(leftScroll);
    left_grid_ = new QGridLayout(leftContent);
    left_grid_->setContentsMargins(0, 0, 0, 0);
    left_grid_->setVerticalSpacing(0);
    left_grid_->setColumnStretch(0, 1);
    left_grid_->setRowStretch(4, 1);  // spare room stays below the panels
    leftScroll->setWidget(leftContent);
    auto* leftCell = new QWidget(body);
    auto* leftCellLayout = new QVBoxLayout(leftCell);
    leftCellLayout->setContentsMargins(PAD());
    leftCellLayout->addWidget(leftScroll);
    grid_->addWidget(leftCell, 2, 0, 2, 1);
    leftScroll->installEventFilter(this);
    leftContent->installEventFilter(this);

    // Output log panel
    auto* logPanel = make_panel_frame(body);
    auto* logGrid = new QGridLayout(logPanel);
    logGrid->setContentsMargins(0, 0, 0, 0);
    logGrid->setRowStretch(1, 1);
    logGrid->setColumnStretch(0, 1);
    auto* caption = new QLabel(QStringLiteral("Output Log"), logPanel);
    caption->setFont(FONT_TITLE());
    auto* captionCell = new QWidget(logPanel);
    auto* captionLayout = new QVBoxLayout(captionCell);
    captionLayout->setContentsMargins(kLogPad, kLogPad, kLogPad, kLogCaptionBelow);
    captionLayout->addWidget(caption, 0, Qt::AlignLeft);
    logGrid->addWidget(captionCell, 0, 0);
    logBox = new QPlainTextEdit(logPanel);
    logBox->setReadOnly(true);
    logBox->setFont(courier(10));
    logBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* boxCell = new QWidget(logPanel);
    auto* boxLayout = new QVBoxLayout(boxCell);
    boxLayout->setContentsMargins(kLogPad, 0, kLogPad, kLogPad);
    boxLayout->addWidget(logBox);
    logGrid->addWidget(boxCell, 1, 0);
    auto* logCell = new QWidget(body);
    auto* logCellLayout = new QVBoxLayout(logCell);
    logCellLayout->setContentsMargins(PAD());
    logCellLayout->addWidget(logPanel);
    grid_->addWidget(logCell, 3, 1);

    constexpr int kFirstScrollbarCheckMs = 200;
    QTimer::singleShot(kFirstScrollbarCheckMs, this, [this] { _autohide_left_scrollbar(); });
}

void MainWindow::setLeftPanel(int row, QWidget* panel) {
    auto* cell = new QWidget(leftContent);
    auto* v = new QVBoxLayout(cell);
    v->setContentsMargins(0, 0, 0, kLeftPanelGapBelow);
    panel->setParent(cell);
    v->addWidget(panel);
    left_grid_->addWidget(cell, row, 0);
}

void MainWindow::setValuesPanel(QWidget* panel) {
    auto* cell = new QWidget(centralWidget());
    auto* v = new QVBoxLayout(cell);
    v->setContentsMargins(PAD());
    panel->setParent(cell);
    v->addWidget(panel);
    grid_->addWidget(cell, 2, 1);
}

void MainWindow::_autohide_left_scrollbar() {
    if (leftContent->layout() == nullptr) return;
    leftContent->layout()->activate();
    const QRect content = leftContent->childrenRect();
    if (content.isNull()) return;
    const int contentHeight = content.bottom() - content.top();
    const int visibleHeight = leftScroll->viewport()->height();
    leftScroll->setVerticalScrollBarPolicy(contentHeight <= visibleHeight
                                               ? Qt::ScrollBarAlwaysOff
                                               : Qt::ScrollBarAlwaysOn);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == leftScroll || watched == leftContent) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        _autohide_left_scrollbar();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    emit closed();
    QMainWindow::closeEvent(event);
}

}  // namespace nivo
