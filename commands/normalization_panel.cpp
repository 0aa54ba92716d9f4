/*
 * Builds the two halves of the panel on one grid and connects each to its sender. The automatic
 * half sends a fixed command through sendCommand and listens to the returned dialog to record the
 * outcome. The manual half has two rows whose buttons call writeNormManual. The display fields are
 * the shared state: each entry is bound to a key, and a click reads the typed text back by that
 * key.
 */
#include "commands/normalization_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/command_dialog.h"
#include "commands/command_writer.h"
#include "commands/manual_norm.h"
#include "commands/panel_labels.h"
#include "core/commands/result_rules.h"
#include "ui/app_context.h"
#include "ui/button_groups.h"
#include "ui/display_fields.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int kSpareColumn = 3;  // right of the last used column
constexpr int kNormResultWidth = 160;
constexpr int kManualLabelWidth = 175;
constexpr int kManualEntryWidth = 80;
constexpr int kUpdateButtonWidth = 80;

constexpr CellSpacing kLabelSpacing = spacing(8, 0);
constexpr CellSpacing kFieldSpacing = spacing(4, 2);

QLineEdit* makeEntry(QWidget* parent, DisplayFields& fields, Field key) {
    auto* entry = new QLineEdit(parent);
    entry->setFixedSize(kManualEntryWidth, kEntryHeight);
    entry->setFont(fontNorm());
    fields.bind(entry, key);
    return entry;
}

// The pointers do not own the widgets; both belong to their Qt parents.
struct ManualRow {
    QLineEdit* entry;
    QPushButton* button;
};

// One cell's row: caption, value entry and "Update", which writes the value to `target`.
ManualRow addManualRow(AppContext& ctx, QGridLayout* grid, int row, const QString& caption,
                       uint16_t target, Field key, CellSpacing buttonSpacing) {
    QWidget* frame = grid->parentWidget();
    placeInGrid(grid, makeFieldLabel(frame, caption, kManualLabelWidth), row, 0, kLabelSpacing,
                Qt::AlignLeft);
    QLineEdit* entry = makeEntry(frame, ctx.fields, key);
    placeInGrid(grid, entry, row, 1, kFieldSpacing, Qt::AlignCenter);
    // The handler runs long after this function has returned, so target and key are copied, while
    // ctx is held by reference and must outlive the button. The two must belong together: the
    // clean row pairs kRegNormClean with normCUpdate, and a mixed pair would write one cell's
    // value to the other's register.
    QPushButton* button = makeButton(
        frame, QStringLiteral("Update"),
        [&ctx, target, key] { (void)writeNormManual(ctx, target, key); }, kUpdateButtonWidth);
    ctx.groups.addSettings(button, kThemeBlue, kThemeBlueHover);
    placeInGrid(grid, button, row, 2, buttonSpacing, Qt::AlignCenter);
    return {entry, button};
}

}  // namespace

NormalizationPanel::NormalizationPanel(AppContext& ctx, QWidget* parent)
    : QFrame(parent), ctx_(ctx) {
    QGridLayout* grid = makePanelGrid(this, kSpareColumn);
    QWidget* frame = grid->parentWidget();

    // Upper half: auto-normalization.
    placeInGrid(grid, makeCaption(frame, QStringLiteral("Auto-Normalization")), 0, 0,
                kCaptionSpacing, Qt::AlignLeft, {1, 3});
    // The strip puts the button and the result entry into a single grid cell across three columns,
    // so their widths do not dictate the column widths of the manual rows below.
    QFrame* strip = makePlainFrame(frame);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    autoNormButton_ = makeButton(strip, QStringLiteral("Run Auto-Normalize Now"),
                                 [this] { (void)onAutoNormalize(); });
    ctx_.groups.addSettings(autoNormButton_, kThemeBlue, kThemeBlueHover);
    normResultEntry_ = makeRoEntry(strip, ctx_.fields, Field::normResult, kNormResultWidth);
    stripLayout->addSpacing(4);
    stripLayout->addWidget(autoNormButton_);
    stripLayout->addSpacing(8);
    stripLayout->addWidget(normResultEntry_);
    stripLayout->addSpacing(4);
    placeInGrid(grid, strip, 1, 0, CellSpacing{4, 4, 0, 6}, Qt::AlignLeft, {1, 3});

    // Lower half: manual normalization.
    placeInGrid(grid, makeCaption(frame, QStringLiteral("Manual Normalization")), 2, 0,
                CellSpacing{8, 8, 4, 4}, Qt::AlignLeft, {1, 3});
    const ManualRow clean = addManualRow(ctx_, grid, 3, QStringLiteral("Set Norm. Value (Clean)"),
                                         station::kRegNormClean, Field::normCUpdate, kFieldSpacing);
    normCEntry_ = clean.entry;
    updateCButton_ = clean.button;
    // Same as the clean row, but as the last row of the panel its button gets 8 px below.
    const ManualRow soiled =
        addManualRow(ctx_, grid, 4, QStringLiteral("Set Norm. Value (Soiled)"),
                     station::kRegNormSoiled, Field::normDUpdate, CellSpacing{4, 4, 2, 8});
    normDEntry_ = soiled.entry;
    updateDButton_ = soiled.button;
}

// Clears the two displayed values before sending, so that old numbers do not stand beside a new
// run. The typed values under normCUpdate and normDUpdate are other keys and stay as they are.
CommandDialog* NormalizationPanel::onAutoNormalize() {
    ctx_.fields.set(Field::normC, QString());
    ctx_.fields.set(Field::normD, QString());
    // Connecting after the send misses no signal: the first done-check is only scheduled, 100 ms
    // ahead, and this function returns to the event loop before it can run. The dialog needs no
    // null test, since startCommandRun returns the one it has just created.
    CommandDialog* dialog =
        sendCommand(ctx_, station::command(station::CommandId::AutoNormalization));
    // normResult keeps the outcome of the last run: the result view's title, or "Cancelled"
    // for a dialog closed during the run.
    connect(dialog, &CommandDialog::resultShown, this,
            [this](const QString& title) { ctx_.fields.set(Field::normResult, title); });
    // A dialog closed during the run shows no result view, so this case needs its own connection.
    // Passing this as the context makes Qt drop the connection when the panel is destroyed, so the
    // handler cannot touch a dead panel.
    connect(dialog, &CommandDialog::closedDuringRun, this,
            [this] { ctx_.fields.set(Field::normResult, kTitleCancelled); });
    return dialog;
}

}  // namespace nivo
