// What a save dialog suggests within one run: each kind of file in the folder where the last one
// of its kind was saved, and names that carry the station and the time.
#include "ui/save_folder.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <vector>

#include "ui/save_name.h"

namespace nivo {
namespace {

// A dialog that records what it was offered and answers what the test says.
struct FakeDialog {
    std::vector<QString> offered;
    QString answer;

    SaveChooser chooser() {
        return [this](QWidget*, const QString&, const QString& suggested, const QString&) {
            offered.push_back(suggested);
            return answer;
        };
    }
};

// The folders a technician saves in, in the platform's own form: Windows' dialog gives a path
// with its drive, and a folder without one is on whatever drive the program runs from.
struct Folders {
    const char* documents;
    const char* stick;
    const char* other;
};
#ifdef _WIN32
constexpr Folders kFolders{"C:/Users/t/Documents", "E:/visit", "D:/other"};
#else
constexpr Folders kFolders{"/home/t/Documents", "/media/stick/visit", "/tmp/other"};
#endif

QString in(const char* folder, const char* name) {
    return QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(name);
}

TEST(SaveFolders, EachKindIsSuggestedWhereTheLastOfItsKindWasSaved) {
    FakeDialog dialog;
    SaveFolders folders(dialog.chooser());
    SaveChooser choose = folders.chooser();
    const auto documents = [](const char* name) { return in(kFolders.documents, name); };
    const auto stick = [](const char* name) { return in(kFolders.stick, name); };

    // Before anything was saved, the suggestion stands as the window made it.
    dialog.answer = stick("report-S7.pdf");
    EXPECT_EQ(choose(nullptr, {}, documents("report-S8.pdf"), {}), dialog.answer);
    EXPECT_EQ(dialog.offered.back(), documents("report-S8.pdf"));

    // The next PDF is offered on the stick under its own new name; other kinds are not moved.
    dialog.answer = QString();  // cancelled: nothing remembered
    (void)choose(nullptr, {}, documents("report-S9.pdf"), {});
    EXPECT_EQ(dialog.offered.back(), stick("report-S9.pdf"));
    (void)choose(nullptr, {}, documents("report-S9.json"), {});
    EXPECT_EQ(dialog.offered.back(), documents("report-S9.json"));
    (void)choose(nullptr, {}, documents("report-S9.PDF"), {});
    EXPECT_EQ(dialog.offered.back(), stick("report-S9.PDF")) << "a kind is its suffix in any case";

    // A cancelled dialog kept the folder; a new choice moves it.
    dialog.answer = in(kFolders.other, "x.pdf");
    (void)choose(nullptr, {}, documents("a.pdf"), {});
    (void)choose(nullptr, {}, documents("b.pdf"), {});
    EXPECT_EQ(dialog.offered.back(), in(kFolders.other, "b.pdf"));

    // A second owner (another run of the program) starts afresh.
    SaveFolders fresh(dialog.chooser());
    EXPECT_EQ(fresh.suggestionFor(documents("b.pdf")), documents("b.pdf"));
}

TEST(SaveNames, StationAndTimeInNamesAFileCanCarry) {
    const QDateTime when(QDate(2026, 12, 19), QTime(21, 5, 9), QTimeZone::utc());
    struct Case {
        const char* name;
        ClientSettings settings;
        std::string slaveId;
        const char* tag;
    };
    modbus::TcpSettings tcp;
    tcp.host = "127.0.0.1";
    tcp.port = 1502;
    modbus::TcpSettings v6;
    v6.host = "fe80::1";
    v6.port = 502;
    modbus::SerialSettings serial;
    serial.port = "/dev/ttyUSB0";
    modbus::SerialSettings windows;
    windows.port = "COM5";
    const Case cases[] = {
        {"TCP", tcp, "42", "127.0.0.1-1502-id42"},
        {"IPv6: no colons", v6, "1", "fe80_1-502-id1"},
        {"serial: the device without its folder", serial, "247", "ttyUSB0-id247"},
        {"a COM port", windows, "7", "COM5-id7"},
        {"a slave ID typed with spaces and a slash", tcp, " 4/2 ", "127.0.0.1-1502-id4_2"},
        {"unknown settings", std::monostate{}, "42", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stationFileTag(c.settings, c.slaveId), QString::fromUtf8(c.tag)) << c.name;
    }
    EXPECT_EQ(stampedFileName(QStringLiteral("nivo-traffic"), QStringLiteral("ttyUSB0-id7"), when,
                              QStringLiteral(".txt")),
              QStringLiteral("nivo-traffic-ttyUSB0-id7-20261219-210509.txt"));
    EXPECT_EQ(
        stampedFileName(QStringLiteral("nivo-trend"), QString(), when, QStringLiteral(".png")),
        QStringLiteral("nivo-trend-20261219-210509.png"));
    EXPECT_EQ(fileSafe(QStringLiteral(" ../Nord feld/é ")), QStringLiteral(".._Nord_feld_"));
}

}  // namespace
}  // namespace nivo
