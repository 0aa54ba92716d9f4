/*
 * Builds the window, reads the chosen recordings through a SoilingJob and shows what
 * soiling::analyse makes of them. openFiles and analyseAgain lead to start, which drops the old
 * result and begins a job; onRead keeps the daily values in read_, and summarise derives analysis_
 * from them and hands it to display. A changed plant figure goes through summarise alone and costs
 * no new read, while the longitude, irradiance and noon window wait for the next start. Saving
 * needs analysis_, and updateButtons must follow a change to the job, files, analysis or current
 * recording.
 */
#include "soiling/soiling_window.h"

#include <QBuffer>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/save_file.h"
#include "core/soiling/civil_day.h"
#include "core/soiling/output/daily_csv.h"
#include "core/soiling/output/soiling_json.h"
#include "core/soiling/output/soiling_texts.h"
#include "core/soiling/output/summary_lines.h"
#include "soiling/soiling_chart.h"
#include "soiling/soiling_job.h"
#include "ui/popups.h"
#include "ui/post_gate.h"
#include "ui/save_folder.h"
#include "ui/screen_fit.h"

namespace nivo {
namespace {

using soiling::fixed;

constexpr int kWidth = 1080;
constexpr int kHeight = 700;
// The chart and the part below it share the spare height 3 to 2; the other rows have no stretch
// and keep their own height.
constexpr int kChartStretch = 3;
constexpr int kBottomStretch = 2;
// The bar counts thousandths of the read, not bytes, because its range is an int and a file may be
// larger than an int can count.
constexpr int kProgressSteps = 1000;
constexpr double kBytesPerMib = 1024.0 * 1024.0;
constexpr double kMaxLongitude = 180.0;
constexpr int kLongitudeDecimals = 6;
constexpr int kMaxIrradiance = 1500;
constexpr int kIrradianceStep = 50;
constexpr double kLeastNoonWindowH = 0.25;
constexpr double kMostNoonWindowH = 6.0;
constexpr double kNoonWindowStepH = 0.25;
constexpr double kMsPerHour = 3600.0 * 1000.0;
constexpr int kRatioDecimals = 4;
constexpr int kRateDecimals = 3;
constexpr double kPercent = 100.0;
constexpr int kGroupGap = 16;  // between the row's groups of fields
constexpr int kFieldGap = 8;
constexpr int kInsolationDecimals = 0;
constexpr int kPlantEntryWidth = 110;
constexpr int kSummaryWidth = 430;
const char* const kTitle = "Soiling Summary";
const char* const kSaveFailedTitle = "Save failed";

QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

std::vector<QString> defaultOpenChooser(QWidget* parent) {
    const QStringList files = QFileDialog::getOpenFileNames(
        parent, QStringLiteral("Open Recordings"), defaultSaveFolder(),
        QStringLiteral("Recordings (*.csv);;All files (*)"));
    // A cancelled dialog gives an empty list, which onOpen takes as "leave things as they are".
    return {files.begin(), files.end()};
}

QString defaultSaveChooser(QWidget* parent, const QString& title, const QString& suggested,
                           const QString& filter) {
    // The dialog asks before a file is replaced.
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

// A positive number typed in a plant field, "." as the decimal point whatever the locale.
std::optional<double> positiveNumber(const QLineEdit* entry) {
    bool ok = false;
    const double v = QLocale::c().toDouble(entry->text().trimmed(), &ok);
    // Text such as "inf" or "nan" can parse as a number, so a good parse alone is not enough. Zero
    // is refused too: a figure is either above zero or absent.
    if (!ok || !std::isfinite(v) || v <= 0) return std::nullopt;
    return v;
}

// The headers fix the number of columns, so the cells given to setRow must come in the same order.
// The table starts without rows.
QTableWidget* makeTable(QWidget* parent, const QStringList& headers) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Fills a row that must already exist, since setItem adds none: callers set the row count first.
// The table owns the items. The first column, a date, stays left-aligned and the figures after it
// go right.
void setRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, c, item);
    }
}

// An absent value shows as "-", so that it can't be taken for a measured 0.
QString optionalText(const std::optional<double>& v, int decimals) {
    return v ? qt(fixed(*v, decimals)) : QStringLiteral("-");
}

}  // namespace

// The order matters at the end: display and updateButtons use the chart, tables, labels and
// buttons without testing them for null, so every build method has to run before them. The gate is
// made first and is shared with each job started later.
SoilingWindow::SoilingWindow(Popups& popups, QWidget* parent)
    : QWidget(parent, Qt::Window),
      popups_(popups),
      chooseOpen_(defaultOpenChooser),
      chooseSave_(defaultSaveChooser) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setObjectName(QStringLiteral("soilingSummary"));
    resizeInsideScreen(*this, {kWidth, kHeight});
    gate_ = PostGate::create(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildMethodRow());
    layout->addWidget(buildProgressRow());
    chart_ = new SoilingChart(this);
    layout->addWidget(chart_, kChartStretch);
    layout->addWidget(buildBottom(), kBottomStretch);
    layout->addWidget(buildSaveRow());
    display(nullptr);
    updateButtons();
}

SoilingWindow::~SoilingWindow() {
    // A reading still running delivers nothing from now on.
    job_.reset();
    // Closed after the job is cancelled and while the members still exist, as the job's callbacks
    // hold a bare `this`.
    gate_->close();
}

// None of the three method fields is connected to anything: their values are picked up by
// settingsFromFields when a read starts. Editing one therefore leaves the shown summary as it is
// until Analyse Again or another opening of files.
QWidget* SoilingWindow::buildMethodRow() {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    openButton_ = new QPushButton(QString::fromUtf8("Open Recordings\u2026"), row);
    currentButton_ = new QPushButton(QStringLiteral("Add Current Recording"), row);
    currentButton_->setToolTip(
        QStringLiteral("The recording Tools \u2192 Start Recording is "
                       "writing now, with the files shown"));
    h->addWidget(openButton_);
    h->addWidget(currentButton_);
    h->addSpacing(kGroupGap);
    h->addWidget(new QLabel(QStringLiteral("Longitude"), row));
    longitude_ = new QLineEdit(row);
    longitude_->setPlaceholderText(QStringLiteral("centre of the light"));
    longitude_->setToolTip(QStringLiteral(
        "Degrees east (west negative): solar noon from it and the equation of time. Blank: "
        "each day's noon is the irradiance-weighted centre of its samples."));
    // The validator only limits typing. Unfinished text such as a lone "-" can still stand in the
    // field, so settingsFromFields parses and checks the range again. Its locale is C to match
    // that parse, with "." as the decimal point.
    auto* validator = new QDoubleValidator(-kMaxLongitude, kMaxLongitude, kLongitudeDecimals, row);
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::StandardNotation);
    longitude_->setValidator(validator);
    h->addWidget(longitude_);
    h->addWidget(new QLabel(QString::fromUtf8("\u00B0 E"), row));
    h->addSpacing(kFieldGap);
    h->addWidget(new QLabel(QStringLiteral("Least irradiance"), row));
    minIrradiance_ = new QSpinBox(row);
    // The range has to come before the value: a new spin box stops at 99 and would cut a larger
    // default down to that.
    minIrradiance_->setRange(0, kMaxIrradiance);
    minIrradiance_->setSingleStep(kIrradianceStep);
    // The starting values of this field and the noon window come from a default DailySettings, so
    // the window shows the analysis's own defaults and holds no second copy of them.
    minIrradiance_->setValue(static_cast<int>(soiling::DailySettings{}.minIrradiance));
    minIrradiance_->setSuffix(QString::fromUtf8(" W/m\u00B2"));
    h->addWidget(minIrradiance_);
    h->addSpacing(kFieldGap);
    h->addWidget(new QLabel(QString::fromUtf8("Noon window \u00B1"), row));
    noonWindow_ = new QDoubleSpinBox(row);
    noonWindow_->setLocale(QLocale::c());
    noonWindow_->setRange(kLeastNoonWindowH, kMostNoonWindowH);
    noonWindow_->setSingleStep(kNoonWindowStepH);
    noonWindow_->setDecimals(2);
    // The setting counts milliseconds and the field shows hours: 5,400,000 ms becomes 1.5 h.
    // settingsFromFields makes the opposite conversion.
    noonWindow_->setValue(static_cast<double>(soiling::DailySettings{}.noonHalfWindow.count()) /
                          kMsPerHour);
    noonWindow_->setSuffix(QStringLiteral(" h"));
    h->addWidget(noonWindow_);
    analyseButton_ = new QPushButton(QStringLiteral("Analyse Again"), row);
    analyseButton_->setToolTip(
        QStringLiteral("Read the files shown again with the longitude, irradiance and window"));
    h->addWidget(analyseButton_);
    h->addStretch(1);
    connect(openButton_, &QPushButton::clicked, this, [this] { onOpen(); });
    connect(currentButton_, &QPushButton::clicked, this, [this] { onAddCurrent(); });
    connect(analyseButton_, &QPushButton::clicked, this, [this] { analyseAgain(); });
    return row;
}

// The bar and Cancel are hidden except during a read: start shows them, and onRead and cancel hide
// them again. The status text stays visible throughout and takes two parts of the width to the
// bar's one.
QWidget* SoilingWindow::buildProgressRow() {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar(row);
    progress_->setRange(0, kProgressSteps);
    progress_->hide();
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), row);
    cancelButton_->hide();
    status_ = new QLabel(QStringLiteral("Open one or more recordings to see how fast the site "
                                        "soils and when cleaning pays."),
                         row);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setWordWrap(true);
    h->addWidget(progress_, 1);
    h->addWidget(cancelButton_);
    h->addWidget(status_, 2);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    return row;
}

QWidget* SoilingWindow::buildBottom() {
    auto* bottom = new QWidget(this);
    auto* h = new QHBoxLayout(bottom);
    h->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(bottom);
    intervals_ =
        makeTable(tabs_, {QStringLiteral("Start"), QStringLiteral("End"),
                          QStringLiteral("Valid days"), QStringLiteral("Rate (% a day)"),
                          QStringLiteral("95 % confidence interval"), QStringLiteral("Fitted")});
    days_ = makeTable(tabs_, {QStringLiteral("Date"), QStringLiteral("Soiling ratio"),
                              QString::fromUtf8("Insolation (Wh/m\u00B2)"), QStringLiteral("Kept"),
                              QStringLiteral("Dark"), QStringLiteral("Outside window"),
                              QStringLiteral("Unstable"), QStringLiteral("Current ratio"),
                              QStringLiteral("Valid")});
    notes_ = new QPlainTextEdit(tabs_);
    notes_->setReadOnly(true);
    notes_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The order of the tabs is relied on elsewhere: display renames the Notes tab by its index, 2,
    // so a tab put in before it means changing that index as well.
    tabs_->addTab(intervals_, QStringLiteral("Intervals"));
    tabs_->addTab(days_, QStringLiteral("Days"));
    tabs_->addTab(notes_, QStringLiteral("Notes"));
    h->addWidget(tabs_, 1);
    h->addWidget(buildSummaryBox());
    return bottom;
}

QWidget* SoilingWindow::buildSummaryBox() {
    auto* box = new QGroupBox(QStringLiteral("Summary"), this);
    box->setFixedWidth(kSummaryWidth);
    auto* v = new QVBoxLayout(box);
    summary_ = new QLabel(box);
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    v->addWidget(summary_, 1);
    auto* form = new QFormLayout();
    // Makes one plant field with its unit beside it and returns both: the field is kept as a
    // member to be read later, the cell goes into the form. The lambda captures locals by
    // reference but is used only within this method; the slot it connects captures just `this`.
    const auto entry = [&](const QString& unit, const QString& tip) {
        auto* e = new QLineEdit(box);
        e->setFixedWidth(kPlantEntryWidth);
        e->setToolTip(tip);
        auto* cell = new QWidget(box);
        auto* h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(e);
        h->addWidget(new QLabel(unit, cell));
        h->addStretch(1);
        // Runs at every keystroke. Before a read has finished summarise returns at once, and after
        // that it works on the daily values already in memory.
        connect(e, &QLineEdit::textChanged, this, [this] { summarise(); });
        return std::pair{e, cell};
    };
    const QString optional = QStringLiteral(
        "Optional: with all three figures the summary gives "
        "the cleaning interval that costs least");
    auto [yield, yieldCell] = entry(QStringLiteral("kWh a day"), optional);
    auto [price, priceCell] = entry(QStringLiteral("a kWh"), optional);
    auto [cost, costCell] = entry(QStringLiteral("a cleaning"), optional);
    dailyYield_ = yield;
    price_ = price;
    cleaningCost_ = cost;
    form->addRow(QStringLiteral("Plant's daily yield"), yieldCell);
    form->addRow(QStringLiteral("Price of energy"), priceCell);
    form->addRow(QStringLiteral("Cost of one cleaning"), costCell);
    v->addLayout(form);
    return box;
}

// The three buttons share onSave and differ in the title, the ending of the suggested name, the
// filter and the method that writes. updateButtons keeps them disabled while there is no analysis.
QWidget* SoilingWindow::buildSaveRow() {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    saveImageButton_ = new QPushButton(QString::fromUtf8("Save Image\u2026"), row);
    exportCsvButton_ = new QPushButton(QString::fromUtf8("Export Daily CSV\u2026"), row);
    saveJsonButton_ = new QPushButton(QString::fromUtf8("Save JSON\u2026"), row);
    for (QPushButton* b : {saveImageButton_, exportCsvButton_, saveJsonButton_})
        h->addWidget(b);
    connect(saveImageButton_, &QPushButton::clicked, this, [this] {
        onSave(QStringLiteral("Save Image"), QStringLiteral(".png"),
               QStringLiteral("PNG images (*.png)"), &SoilingWindow::saveImage);
    });
    connect(exportCsvButton_, &QPushButton::clicked, this, [this] {
        onSave(QStringLiteral("Export Daily CSV"), QStringLiteral("-daily.csv"),
               QStringLiteral("CSV files (*.csv)"), &SoilingWindow::exportDailyCsv);
    });
    connect(saveJsonButton_, &QPushButton::clicked, this, [this] {
        onSave(QStringLiteral("Save JSON"), QStringLiteral(".json"),
               QStringLiteral("JSON files (*.json)"), &SoilingWindow::saveJson);
    });
    return row;
}

void SoilingWindow::setCurrentRecording(const QString& path) {
    currentRecording_ = path;
    updateButtons();
}

void SoilingWindow::onOpen() {
    std::vector<QString> paths = chooseOpen_(this);
    if (!paths.empty()) openFiles(std::move(paths));
}

void SoilingWindow::onAddCurrent() {
    if (currentRecording_.isEmpty()) return;
    // A copy, because openFiles replaces files_. If the recording is already in the list it is not
    // added twice, but the whole list is still read again, which takes in what has been written to
    // it since.
    std::vector<QString> paths = files_;
    if (std::find(paths.begin(), paths.end(), currentRecording_) == paths.end())
        paths.push_back(currentRecording_);
    openFiles(std::move(paths));
}

void SoilingWindow::openFiles(std::vector<QString> paths) {
    files_ = std::move(paths);
    start();
}

// Also works after a cancelled or failed read, as files_ is kept in both cases.
void SoilingWindow::analyseAgain() {
    if (!files_.empty()) start();
}

// Gives the settings for a read, or nullopt after putting the reason in the status line. The plant
// figures are left out here, since summarise adds them from their fields each time. A blank
// longitude leaves the setting at its default.
std::optional<soiling::Settings> SoilingWindow::settingsFromFields() {
    soiling::Settings s;
    const QString lon = longitude_->text().trimmed();
    if (!lon.isEmpty()) {
        bool ok = false;
        const double v = QLocale::c().toDouble(lon, &ok);
        // Written as "not within" rather than "greater than" so that NaN is refused too: every
        // comparison with NaN is false, and `v > 180` would let it pass.
        if (!ok || !(std::fabs(v) <= kMaxLongitude)) {
            status_->setText(
                QStringLiteral("The longitude is degrees east, from -180 to 180 "
                               "(west negative), or blank."));
            return std::nullopt;
        }
        s.daily.longitude = v;
    }
    s.daily.minIrradiance = minIrradiance_->value();
    // Rounded, not truncated, so that a product a hair under a whole number doesn't lose a
    // millisecond. For example, 1.25 h gives 4,500,000 ms.
    s.daily.noonHalfWindow =
        std::chrono::milliseconds(std::llround(noonWindow_->value() * kMsPerHour));
    return s;
}

// The fields are checked before anything is dropped, so a bad longitude leaves a running read and
// the shown analysis in place. After that the old job goes first, then its results, then the
// display.
void SoilingWindow::start() {
    const auto settings = settingsFromFields();
    if (!settings) return;
    // Cancels the earlier read before a new one begins. Without this its outcome, perhaps already
    // posted, could arrive later and replace the newer result.
    job_.reset();
    read_.reset();
    analysis_.reset();
    display(nullptr);
    // The range is set again at each start because a read of unknown size leaves it at 0 to 0, the
    // bar's busy state.
    progress_->setRange(0, kProgressSteps);
    progress_->setValue(0);
    progress_->show();
    cancelButton_->show();
    status_->setText(files_.size() == 1
                         ? QStringLiteral("Reading %1\u2026").arg(files_.front())
                         : QStringLiteral("Reading %1 recordings\u2026").arg(files_.size()));
    // Kept for summarise, so that later changes to the plant figures are analysed with the
    // settings these days were read with, even if the method fields have been edited meanwhile.
    settings_ = *settings;
    // The callbacks capture `this` without owning it. That holds because the destructor cancels
    // the job, and a cancelled job calls neither of them.
    job_ = SoilingJob::start(
        files_, settings_, gate_, [this](int64_t done, int64_t total) { onProgress(done, total); },
        [this](std::variant<soiling::DailyRead, soiling::ReadError> result) {
            onRead(std::move(result));
        });
    updateButtons();
}

// Does nothing when no read is running. The earlier analysis was already dropped by start, so the
// window stays empty, but files_ remains and Analyse Again can be used.
void SoilingWindow::cancel() {
    if (!job_) return;
    job_.reset();
    progress_->hide();
    cancelButton_->hide();
    status_->setText(QStringLiteral("Cancelled: nothing analysed."));
    updateButtons();
}

void SoilingWindow::onProgress(int64_t done, int64_t total) {
    const double doneMib = static_cast<double>(done) / kBytesPerMib;
    if (total <= 0) {
        progress_->setRange(0, 0);  // a pipe: how much is to come is not known
        status_->setText(QStringLiteral("Read %1 MiB\u2026").arg(doneMib, 0, 'f', 1));
        return;
    }
    // Capped at the total, so a file that grows while it is read can't push the bar past its end.
    // The multiplication comes before the integer division, which would otherwise give 0 until the
    // last byte: 262,144,000 of 1,048,576,000 bytes gives step 250 of 1000.
    progress_->setValue(static_cast<int>(std::min<int64_t>(done, total) * kProgressSteps / total));
    status_->setText(QStringLiteral("Read %1 of %2 MiB\u2026")
                         .arg(doneMib, 0, 'f', 1)
                         .arg(static_cast<double>(total) / kBytesPerMib, 0, 'f', 1));
}

void SoilingWindow::onRead(std::variant<soiling::DailyRead, soiling::ReadError> result) {
    // Done first, so that reading() is false when the buttons are updated. It is allowed within
    // the job's own callback because the posted closure still holds the Shared block, and with it
    // the callback being run. It also sets the cancelled flag, so no late progress can follow.
    job_.reset();
    progress_->hide();
    cancelButton_->hide();
    if (auto* error = std::get_if<soiling::ReadError>(&result)) {
        const QString text = qt(error->text());
        status_->setText(QStringLiteral("Not analysed: %1").arg(text));
        popups_.showWarning(this, QString::fromUtf8(kTitle),
                            QStringLiteral("The recordings could not be analysed:\n%1").arg(text));
        updateButtons();
        return;
    }
    // Stored before summarise is called, which does nothing while read_ is empty and which also
    // updates the buttons on this path.
    read_ = std::move(std::get<soiling::DailyRead>(result));
    status_->setText(QStringLiteral("%1 %2: %3")
                         .arg(read_->files.size())
                         .arg(read_->files.size() == 1 ? QStringLiteral("recording")
                                                       : QStringLiteral("recordings"))
                         .arg(qt(soiling::rowsText(read_->rows))));
    summarise();
}

// Derives the analysis anew from the daily values in read_, on a copy of settings_ with the plant
// figures as typed now. A blank or unusable figure becomes nullopt and does not stop the rest of
// the summary.
void SoilingWindow::summarise() {
    if (!read_) return;
    soiling::Settings s = settings_;
    s.plant = {positiveNumber(dailyYield_), positiveNumber(price_), positiveNumber(cleaningCost_)};
    analysis_ = soiling::analyse(*read_, s);
    display(&*analysis_);
    updateButtons();
}

// Shows the analysis in every part of the window, or empties them all when given nullptr. It only
// draws what it is handed: callers set or reset analysis_ themselves and then call updateButtons.
void SoilingWindow::display(const soiling::Analysis* a) {
    chart_->draw(a);
    fillIntervals(a);
    fillDays(a);
    notes_->clear();
    if (a == nullptr) {
        summary_->clear();
        tabs_->setTabText(2, QStringLiteral("Notes"));
        return;
    }
    QStringList lines;
    for (const std::string& line : soiling::summaryLines(*a))
        lines << qt(line);
    // A plant figure typed but not usable is said, not silently left out.
    for (const auto& [entry, name] :
         {std::pair{dailyYield_, "daily yield"}, std::pair{price_, "price"},
          std::pair{cleaningCost_, "cleaning cost"}}) {
        // A blank field is left unmentioned because the figures are optional; "abc", "0" or "-5"
        // adds a line to the summary.
        if (!entry->text().trimmed().isEmpty() && !positiveNumber(entry)) {
            lines << QStringLiteral("The %1 is not a positive number (use \".\" for decimals).")
                         .arg(QString::fromUtf8(name));
        }
    }
    summary_->setText(lines.join(u'\n'));
    QStringList notes;
    for (const std::string& n : a->read.notes)
        notes << qt(n);
    notes_->setPlainText(notes.join(u'\n'));
    tabs_->setTabText(2, QStringLiteral("Notes (%1)").arg(a->read.notes.size()));
}

void SoilingWindow::fillIntervals(const soiling::Analysis* a) {
    // Going to zero rows first discards the old items, so nothing of an earlier analysis is left
    // when the new one is null or shorter. fillDays does the same.
    intervals_->setRowCount(0);
    if (a == nullptr) return;
    intervals_->setRowCount(static_cast<int>(a->intervals.size()));
    int row = 0;
    for (const soiling::SoilingInterval& i : a->intervals) {
        setRow(intervals_, row++,
               {qt(soiling::dateText(i.start)), qt(soiling::dateText(i.end)),
                QString::number(i.validDays),
                i.fitted ? qt(fixed(i.slopePerDay * kPercent, kRateDecimals)) : QStringLiteral("-"),
                i.fitted ? qt(fixed(i.slopeLow * kPercent, kRateDecimals) + " to " +
                              fixed(i.slopeHigh * kPercent, kRateDecimals))
                         : QStringLiteral("-"),
                i.fitted ? QStringLiteral("yes")
                         : QStringLiteral("no: fewer than %1 valid days")
                               .arg(a->settings.intervals.minValidDays)});
    }
}

void SoilingWindow::fillDays(const soiling::Analysis* a) {
    days_->setRowCount(0);
    if (a == nullptr) return;
    days_->setRowCount(static_cast<int>(a->read.days.size()));
    int row = 0;
    for (const soiling::DayValue& d : a->read.days) {
        setRow(days_, row++,
               {qt(soiling::dateText(d.day)), optionalText(d.soilingRatio, kRatioDecimals),
                qt(fixed(d.insolationWhM2, kInsolationDecimals)), QString::number(d.samples),
                QString::number(d.dark), QString::number(d.outsideWindow),
                QString::number(d.unstable), optionalText(d.currentRatio, kRatioDecimals),
                d.valid ? QStringLiteral("yes") : QStringLiteral("no")});
    }
}

void SoilingWindow::updateButtons() {
    const bool shown = analysis_.has_value();
    for (QPushButton* b : {saveImageButton_, exportCsvButton_, saveJsonButton_})
        b->setEnabled(shown);
    // Analyse Again waits for a running read to end. Add Current Recording is open during one as
    // well, since starting a read cancels the one before it.
    analyseButton_->setEnabled(!files_.empty() && !reading());
    currentButton_->setEnabled(!currentRecording_.isEmpty());
}

// saveWholeFile returns nothing on success and the reason on failure. The three texts go into one
// arg call, which fills all places in a single pass, so a "%1" within a path is not taken for a
// placeholder.
bool SoilingWindow::write(const QString& path, const QByteArray& bytes, const QString& what) {
    const std::optional<QString> failed = saveWholeFile(path, bytes);
    if (!failed) return true;
    popups_.showWarning(this, QString::fromUtf8(kSaveFailedTitle),
                        QStringLiteral("The %1 could not be written to %2:\n%3\n\nThe summary is "
                                       "still here: save it somewhere else.")
                            .arg(what, path, *failed));
    return false;
}

// Saves the chart as it looks now, so the picture's size follows the window's. It is encoded in
// memory first: a failure to make the image and a failure to write the file then get separate
// warnings. The format is PNG whatever the path ends in.
bool SoilingWindow::saveImage(const QString& path) {
    if (!analysis_) return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !chart_->grab().save(&buffer, "PNG")) {
        popups_.showWarning(this, QString::fromUtf8(kSaveFailedTitle),
                            QStringLiteral("The image could not be made."));
        return false;
    }
    return write(path, bytes, QStringLiteral("image"));
}

bool SoilingWindow::exportDailyCsv(const QString& path) {
    if (!analysis_) return false;
    return write(path, QByteArray::fromStdString(soiling::dailyCsv(*analysis_)),
                 QStringLiteral("daily CSV"));
}

bool SoilingWindow::saveJson(const QString& path) {
    if (!analysis_) return false;
    return write(path, soiling::soilingJson(*analysis_), QStringLiteral("JSON file"));
}

// Suggests a name from the first and last day, asks for the path and passes it to the given
// method. For days D1 to D2, "-daily.csv" gives "soiling-D1-to-D2-daily.csv"; without days it
// gives "soiling-summary-daily.csv". This takes the days to be in date order.
void SoilingWindow::onSave(const QString& title, const QString& suffix, const QString& filter,
                           bool (SoilingWindow::*save)(const QString&)) {
    if (!analysis_) return;
    const auto& days = analysis_->read.days;
    const QString name = days.empty() ? QStringLiteral("soiling-summary") + suffix
                                      : QStringLiteral("soiling-%1-to-%2%3")
                                            .arg(qt(soiling::dateText(days.front().day)),
                                                 qt(soiling::dateText(days.back().day)), suffix);
    // Events can still run while a dialog is open. The name is already complete and `days`, which
    // refers into analysis_, is not used after this; the save method tests analysis_ again.
    const QString path = chooseSave_(this, title, suggestedSavePath(name), filter);
    // The result can be dropped because the save methods show their own warning when making or
    // writing the file fails.
    if (!path.isEmpty()) (void)(this->*save)(path);
}

}  // namespace nivo
