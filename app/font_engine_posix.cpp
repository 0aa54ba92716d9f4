// Linux: Qt's own choice (fontconfig and FreeType) is the one to keep.
#include "app/font_engine.h"

namespace nivo {

void chooseFontEngine(int /*argc*/, char** /*argv*/) {}

}  // namespace nivo
