#pragma once
// The "Commissioning Report" window: the technician's fields, a check run with a progress bar and
// Cancel, the report on screen, and Save PDF… and Save JSON…. The run's reads go through the
// window's own reader on the GUI thread, one request per timer tick, so the window and the
// program stay responsive between reads. A report stays until the next run finishes: a failed
// save or a closed window loses nothing. Non-modal; closing it cancels a run.
// Thread: GUI thread only.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/report/check_run.h"
#include "core/report/report_data.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTextBrowser;
class QTimer;

namespace nivo {

struct AppContext;
class ChartWidget;
class CommandHistory;
class TrafficBuffer;

// What the report needs besides the panels' context: the capture's frames and command history.
struct ReportSources {
    std::shared_ptr<const TrafficBuffer> traffic;
    std::shared_ptr<const CommandHistory> commands;
    Seconds readInterval = report::kDefaultReadInterval;
};

class ReportWindow final : public QWidget {
public:
    // Asks where to save; "" when the user cancelled.
    using PathChooser = std::function<QString(QWidget* parent, const QString& title,
                                              const QString& suggested, const QString& filter)>;

    ReportWindow(AppContext& ctx, ReportSources sources, QWidget* parent = nullptr);
    ~ReportWindow() override;

    // Run needs a connection; losing it cancels a run.
    void setConnected(bool connected);
    void startRun();
    void cancelRun();
    [[nodiscard]] bool running() const { return run_ != nullptr; }
    // The last finished run's report, with the fields as they stand now.
    [[nodiscard]] std::optional<report::Report> currentReport() const;

    // Write the report; false (and a warning box) when it can't be written.
    bool savePdf(const QString& path);
    bool saveJson(const QString& path);
    void setPathChooser(PathChooser chooser) { choosePath_ = std::move(chooser); }

    [[nodiscard]] QLineEdit* siteEntry() const { return site_; }
    [[nodiscard]] QLineEdit* stationEntry() const { return station_; }
    [[nodiscard]] QLineEdit* technicianEntry() const { return technician_; }
    [[nodiscard]] QPlainTextEdit* notesEntry() const { return notes_; }
    [[nodiscard]] QSpinBox* readsBox() const { return reads_; }
    [[nodiscard]] QPushButton* runButton() const { return runButton_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancelButton_; }
    [[nodiscard]] QPushButton* savePdfButton() const { return savePdfButton_; }
    [[nodiscard]] QPushButton* saveJsonButton() const { return saveJsonButton_; }
    [[nodiscard]] QProgressBar* progress() const { return progress_; }
    [[nodiscard]] QLabel* status() const { return status_; }
    [[nodiscard]] QTextBrowser* resultView() const { return result_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildFields();
    QWidget* buildRunRow();
    void scheduleStep();
    void doStep();
    void finishRun();
    void showReport();
    void updateButtons();
    void onSavePdf();
    void onSaveJson();
    bool write(const QString& path, const QByteArray& bytes, const QString& what);
    [[nodiscard]] QString suggestedName(const QString& suffix) const;
    [[nodiscard]] report::ReportFields fields() const;

    AppContext& ctx_;
    ReportSources sources_;
    PathChooser choosePath_;
    bool connected_ = false;
    std::unique_ptr<report::CheckRun> run_;
    std::optional<report::Report> report_;

    QLineEdit* site_ = nullptr;
    QLineEdit* station_ = nullptr;
    QLineEdit* technician_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QSpinBox* reads_ = nullptr;
    QPushButton* runButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QTextBrowser* result_ = nullptr;
    ChartWidget* chart_ = nullptr;
    QPushButton* savePdfButton_ = nullptr;
    QPushButton* saveJsonButton_ = nullptr;
    QTimer* stepTimer_ = nullptr;
};

}  // namespace nivo
