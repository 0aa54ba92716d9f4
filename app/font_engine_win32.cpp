// Windows: Qt's default font engine (DirectWrite and GDI) on a real Windows machine, which has
// its own emoji font. Under Wine that engine crashes drawing an emoji (a page fault in Qt's
// UTF-16 conversion of the font's names), and the title row and captions hold emoji; Qt's
// FreeType engine draws them cleanly there. Wine is told apart by the function its ntdll
// exports and Windows' never does, wine_get_version.
#include <windows.h>

#include <QByteArray>
#include <QtGlobal>
#include <cstring>

#include "app/font_engine.h"

namespace nivo {
namespace {

bool underWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool platformNamed(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

}  // namespace

void chooseFontEngine(int argc, char** argv) {
    if (!underWine() || platformNamed(argc, argv)) return;
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("windows:fontengine=freetype"));
}

}  // namespace nivo
