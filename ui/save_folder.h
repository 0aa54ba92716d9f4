#pragma once
// Where a save dialog opens. A new file goes to the documents folder, or the home folder for an
// account without one (a service login, a fresh system), rather than wherever the program
// happened to be started. Within one run, each kind of file is suggested in the folder where the
// last one of its kind was saved: the technician who saved a report on a stick finds the next
// one offered there. Nothing of it is kept after the program ends.
#include <QHash>
#include <QString>
#include <functional>

class QWidget;

namespace nivo {

// "" when neither folder is known. Thread: any.
[[nodiscard]] QString defaultSaveFolder();
// `name` in that folder; `name` alone when there is none. Thread: any.
[[nodiscard]] QString suggestedSavePath(const QString& name);

// Asks where to save, suggesting `suggested` (a path); "" when the user cancelled.
using SaveChooser = std::function<QString(QWidget* parent, const QString& title,
                                          const QString& suggested, const QString& filter)>;

// The system's save dialog, which asks before a file is replaced. Thread: GUI thread only.
[[nodiscard]] QString systemSaveDialog(QWidget* parent, const QString& title,
                                       const QString& suggested, const QString& filter);

// The last folder chosen for each kind of file in this run. A kind is the suggested file's
// suffix ("csv", "pdf", "json", "png", "txt"): a report's JSON and a summary's share a folder, a
// recording and a daily export too.
// Thread: GUI thread only; the choosers it makes must not outlive it.
class SaveFolders {
public:
    explicit SaveFolders(SaveChooser dialog = systemSaveDialog) : dialog_(std::move(dialog)) {}

    // `suggested`'s name in the folder where a file of its kind was last saved; `suggested` as
    // it is before the first.
    [[nodiscard]] QString suggestionFor(const QString& suggested) const;
    // A path was chosen for a file like `suggested`: its folder is suggested for that kind from
    // now on.
    void remember(const QString& suggested, const QString& chosen);
    // A chooser that asks the dialog at suggestionFor() and remembers what was chosen.
    [[nodiscard]] SaveChooser chooser();

private:
    SaveChooser dialog_;                  // GUI thread only, as the whole object
    QHash<QString, QString> lastFolder_;  // by kind
};

// How a tool window offers a save: the dialog to ask, and the station its files come from (""
// when none is connected), for the suggested name.
struct SaveOffer {
    SaveChooser choose = systemSaveDialog;
    std::function<QString()> station = [] { return QString(); };
};

}  // namespace nivo
