/*
 * Works out the path a save dialog starts from and remembers, by file suffix, the folder last
 * used. chooser() ties it together: it adjusts the suggestion, asks the dialog, then records the
 * answer.
 */
#include "ui/save_folder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace nivo {
namespace {

QString kindOf(const QString& path) {
    // Only the part after the last dot counts, in lower case: "A.CSV" and "b.csv" are one kind,
    // and names without a suffix share the empty kind.
    return QFileInfo(path).suffix().toLower();
}

}  // namespace

QString defaultSaveFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return folder;
}

QString suggestedSavePath(const QString& name) {
    const QString folder = defaultSaveFolder();
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

QString systemSaveDialog(QWidget* parent, const QString& title, const QString& suggested,
                         const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

QString SaveFolders::suggestionFor(const QString& suggested) const {
    const auto last = lastFolder_.constFind(kindOf(suggested));
    if (last == lastFolder_.constEnd()) return suggested;
    return QDir(*last).filePath(QFileInfo(suggested).fileName());
}

void SaveFolders::remember(const QString& suggested, const QString& chosen) {
    // A cancelled dialog leaves the remembered folder as it was.
    if (chosen.isEmpty()) return;
    // Keyed by the suggested name, as in suggestionFor(): a "csv" suggestion saved as "x.txt"
    // still counts as "csv".
    lastFolder_.insert(kindOf(suggested), QFileInfo(chosen).absolutePath());
}

SaveChooser SaveFolders::chooser() {
    return [this](QWidget* parent, const QString& title, const QString& suggested,
                  const QString& filter) {
        const QString chosen = dialog_(parent, title, suggestionFor(suggested), filter);
        remember(suggested, chosen);
        return chosen;
    };
}

}  // namespace nivo
