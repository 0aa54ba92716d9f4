#pragma once
// The main window's shell: title row, splash strip, the scrollable left column, the values area
// and the output log. Panels are built elsewhere and placed into the slots here.
// Thread: GUI thread only.
#include <QMainWindow>

class QAction;
class QFrame;
class QGridLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace nivo {

inline constexpr int kMainWidth = 860;
inline constexpr int kMainHeight = 680;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Left column rows: 0 measurement, 1 device settings, 2 Modbus configuration,
    // 3 normalization.
    void setLeftPanel(int row, QWidget* panel);
    void setValuesPanel(QWidget* panel);
    // A small widget beside the title (after the version), e.g. a status indicator.
    void addBesideTitle(QWidget* widget);

    // Once every panel is in place: opens as large as the panels need, so no control is cut off
    // or hidden behind a scrollbar, but never below 860 × 680 and never beyond the screen's
    // available area. On a screen too small for that the window fills it and the left column
    // scrolls.
    void fitOpeningSize();

    // Shows the left column's scrollbar only while its content is taller than what is visible.
    void autohideLeftScrollbar();

    [[nodiscard]] QAction* actConnect() const { return actConnect_; }
    [[nodiscard]] QAction* actReconnect() const { return actReconnect_; }
    [[nodiscard]] QAction* actDisconnect() const { return actDisconnect_; }
    [[nodiscard]] QAction* actExit() const { return actExit_; }
    [[nodiscard]] QMenu* toolsMenu() const { return tools_; }
    [[nodiscard]] QFrame* splash() const { return splash_; }
    [[nodiscard]] QLabel* splashLabel() const { return splashLabel_; }
    [[nodiscard]] QPushButton* splashButton() const { return splashButton_; }
    [[nodiscard]] QScrollArea* leftScroll() const { return leftScroll_; }
    [[nodiscard]] QWidget* leftContent() const { return leftContent_; }
    [[nodiscard]] QPlainTextEdit* logBox() const { return logBox_; }

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The constructor's parts, in the order it builds them.
    void buildMenus();
    QWidget* buildBody();  // the scrollable frame that holds the grid
    void buildGrid(QWidget* body);
    QWidget* buildTitleCell(QWidget* body);
    QWidget* buildSplashCell(QWidget* body);
    QWidget* buildLeftColumn(QWidget* body);
    QWidget* buildLogCell(QWidget* body);

    QAction* actConnect_ = nullptr;
    QAction* actReconnect_ = nullptr;
    QAction* actDisconnect_ = nullptr;
    QAction* actExit_ = nullptr;
    QMenu* tools_ = nullptr;
    QFrame* splash_ = nullptr;
    QLabel* splashLabel_ = nullptr;
    QPushButton* splashButton_ = nullptr;
    QScrollArea* leftScroll_ = nullptr;
    QWidget* leftContent_ = nullptr;
    QPlainTextEdit* logBox_ = nullptr;
    [[nodiscard]] int cellWidthHint(int row, int column) const;

    QGridLayout* grid_ = nullptr;
    QWidget* titleRow_ = nullptr;
    QGridLayout* leftGrid_ = nullptr;
    bool placedOnScreen_ = false;  // the first show has fitted the frame into the screen
};

}  // namespace nivo
