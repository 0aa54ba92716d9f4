#pragma once
// The "Soiling Summary" window: one or more recordings (the one being recorded now among them)
// read on a worker thread with a progress bar and Cancel, the chart of daily soiling ratios with
// the fitted intervals and the cleanings, the intervals and days as tables, the summary with
// the plant's three figures as optional inputs, and Save Image…, Export Daily CSV… and Save
// JSON…. A failed save says why and keeps the summary. Non-modal.
// Thread: GUI thread only.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/soiling/analysis.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QDoubleSpinBox;
class QTableWidget;
class QTabWidget;

namespace nivo {

class Popups;
class PostGate;
class SoilingChart;
class SoilingJob;

class SoilingWindow final : public QWidget {
    Q_OBJECT
public:
    // Asks which recordings to open; empty when the user cancelled.
    using OpenChooser = std::function<std::vector<QString>(QWidget* parent)>;
    // Asks where to save; "" when the user cancelled.
    using SaveChooser = std::function<QString(QWidget* parent, const QString& title,
                                              const QString& suggested, const QString& filter)>;

    SoilingWindow(Popups& popups, QWidget* parent = nullptr);
    ~SoilingWindow() override;

    // Reads `paths` and shows their summary; a reading still running is cancelled first.
    void openFiles(std::vector<QString> paths);
    // Reads the files shown again, with the method's fields as they stand now.
    void analyseAgain();
    void cancel();
    [[nodiscard]] bool reading() const { return job_ != nullptr; }
    // The recording being written now ("" when none): offered by "Add Current Recording".
    void setCurrentRecording(const QString& path);

    // The summary shown, with the plant figures as they stand now.
    [[nodiscard]] const std::optional<soiling::Analysis>& analysis() const { return analysis_; }

    // Write what is shown; false (and a warning box) when it can't be written.
    bool saveImage(const QString& path);
    bool exportDailyCsv(const QString& path);
    bool saveJson(const QString& path);
    void setOpenChooser(OpenChooser chooser) { chooseOpen_ = std::move(chooser); }
    void setSaveChooser(SaveChooser chooser) { chooseSave_ = std::move(chooser); }

    [[nodiscard]] QPushButton* openButton() const { return openButton_; }
    [[nodiscard]] QPushButton* currentButton() const { return currentButton_; }
    [[nodiscard]] QPushButton* analyseButton() const { return analyseButton_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancelButton_; }
    [[nodiscard]] QLineEdit* longitudeEntry() const { return longitude_; }
    [[nodiscard]] QSpinBox* minIrradianceBox() const { return minIrradiance_; }
    [[nodiscard]] QDoubleSpinBox* noonWindowBox() const { return noonWindow_; }
    [[nodiscard]] QLineEdit* dailyYieldEntry() const { return dailyYield_; }
    [[nodiscard]] QLineEdit* priceEntry() const { return price_; }
    [[nodiscard]] QLineEdit* cleaningCostEntry() const { return cleaningCost_; }
    [[nodiscard]] QProgressBar* progress() const { return progress_; }
    [[nodiscard]] QLabel* status() const { return status_; }
    [[nodiscard]] SoilingChart* chart() const { return chart_; }
    [[nodiscard]] QTableWidget* intervalTable() const { return intervals_; }
    [[nodiscard]] QTableWidget* dayTable() const { return days_; }
    [[nodiscard]] QPlainTextEdit* notesView() const { return notes_; }
    [[nodiscard]] QLabel* summaryLabel() const { return summary_; }
    [[nodiscard]] QPushButton* saveImageButton() const { return saveImageButton_; }
    [[nodiscard]] QPushButton* exportCsvButton() const { return exportCsvButton_; }
    [[nodiscard]] QPushButton* saveJsonButton() const { return saveJsonButton_; }

private:
    QWidget* buildMethodRow();
    QWidget* buildProgressRow();
    QWidget* buildBottom();
    QWidget* buildSummaryBox();
    QWidget* buildSaveRow();
    void onOpen();
    void onAddCurrent();
    void start();
    void onProgress(int64_t done, int64_t total);
    void onRead(std::variant<soiling::DailyRead, soiling::ReadError> result);
    void summarise();
    void display(const soiling::Analysis* a);
    void fillIntervals(const soiling::Analysis* a);
    void fillDays(const soiling::Analysis* a);
    void updateButtons();
    [[nodiscard]] std::optional<soiling::Settings> settingsFromFields();
    bool write(const QString& path, const QByteArray& bytes, const QString& what);
    void onSave(const QString& title, const QString& suffix, const QString& filter,
                bool (SoilingWindow::*save)(const QString&));

    Popups& popups_;
    std::shared_ptr<PostGate> gate_;
    OpenChooser chooseOpen_;
    SaveChooser chooseSave_;
    std::unique_ptr<SoilingJob> job_;
    std::vector<QString> files_;  // the files shown, or being read
    soiling::Settings settings_;  // as read; the plant figures follow the fields
    std::optional<soiling::DailyRead> read_;
    std::optional<soiling::Analysis> analysis_;
    QString currentRecording_;

    QPushButton* openButton_ = nullptr;
    QPushButton* currentButton_ = nullptr;
    QPushButton* analyseButton_ = nullptr;
    QLineEdit* longitude_ = nullptr;
    QSpinBox* minIrradiance_ = nullptr;
    QDoubleSpinBox* noonWindow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* status_ = nullptr;
    SoilingChart* chart_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* intervals_ = nullptr;
    QTableWidget* days_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QLabel* summary_ = nullptr;
    QLineEdit* dailyYield_ = nullptr;
    QLineEdit* price_ = nullptr;
    QLineEdit* cleaningCost_ = nullptr;
    QPushButton* saveImageButton_ = nullptr;
    QPushButton* exportCsvButton_ = nullptr;
    QPushButton* saveJsonButton_ = nullptr;
};

}  // namespace nivo
