#pragma once
// The font engine Qt draws with, chosen before the application object is made. The program's
// own choice only where the platform needs one; a platform the user named (QT_QPA_PLATFORM,
// -platform) is always kept. The system's side is font_engine_posix.cpp or
// font_engine_win32.cpp.
namespace nivo {

void chooseFontEngine(int argc, char** argv);

}  // namespace nivo
