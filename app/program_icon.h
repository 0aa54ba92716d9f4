#pragma once
// The program's icon for its windows: the same artwork the desktop menu shows, rendered by the
// build at the sizes the package installs and embedded in the program.
// Thread: GUI thread only (QIcon).
#include <QIcon>

namespace nivo {

[[nodiscard]] QIcon programIcon();

}  // namespace nivo
