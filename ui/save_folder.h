#pragma once
// Where a save dialog suggests a new file: the documents folder, or the home folder for an
// account without one (a service login, a fresh system), rather than wherever the program
// happened to be started. "" when neither is known.
// Thread: any.
#include <QString>

namespace nivo {

[[nodiscard]] QString defaultSaveFolder();
// `name` in that folder; `name` alone when there is none.
[[nodiscard]] QString suggestedSavePath(const QString& name);

}  // namespace nivo
