#pragma once
// The whole program connected to a simulated station whose answers count up, for the recording
// tests: what the values panel showed, read by read, the Tools menu's entries, and the save
// dialog answered with the test's file.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <vector>

#include "app/main_window.h"
#include "app/recording.h"
#include "measure/measurement_panel.h"
#include "sim/station.h"
#include "tests/record/record_support.h"
#include "tests/support/app_fixture.h"
#include "ui/display_fields.h"

namespace nivo::test {

inline constexpr int kWaitMs = 10000;
inline constexpr const char* kInterval = "0.1";
inline constexpr std::size_t kReadsToSee = 25;
// Registers 1..10 pinned to known words, so each row's words can be told to be the station's.
inline constexpr std::array<uint16_t, 10> kPinned = {790,   8123, 7890, 65436, 9726,
                                                     65533, 3,    2534, 2500,  12345};

using Snapshot = std::array<QString, 12>;

class RecordingTest : public ::testing::Test {
protected:
    RecordingTest() : station_(sim::StationConfig{.sequenceMode = true}) {}

    void SetUp() override {
        for (std::size_t i = 0; i < kPinned.size(); ++i)
            station_.setReg(static_cast<uint16_t>(i + 1), kPinned[i]);
        port_ = station_.listenTcp();
        ASSERT_NE(port_, 0);
        ASSERT_TRUE(t_.connectTcp(port_));
        csv_ = dir_.filePath(QStringLiteral("readings.csv"));
        // Each read the panel shows: every answer has a new register 0, so a new clean value;
        // the whole panel is read once the read that set it is over.
        QObject::connect(&t_.ctx().fields, &DisplayFields::changed,
                         [this](Field key, const QString&) {
                             if (key != Field::gC) return;
                             QTimer::singleShot(0, &t_.app().window(),
                                                [this] { shown_.push_back(panelTexts()); });
                         });
    }

    Snapshot panelTexts() {
        Snapshot s;
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = t_.ctx().fields.get(kValueColumnFields[i]);
        return s;
    }
    Recording& recording() { return t_.app().recording(); }
    MeasurementPanel& panel() { return t_.app().measurement(); }
    QAction* toolsAction(const QString& text) {
        for (QAction* a : t_.app().window().toolsMenu()->actions())
            if (a->text() == text) return a;
        ADD_FAILURE() << "no Tools action " << text.toStdString();
        return nullptr;
    }
    void startFromMenu() {
        recording().setSaveOffer(
            {[this](QWidget*, const QString&, const QString& suggested, const QString&) {
                suggested_ = suggested;
                return csv_;
            }});
        toolsAction(QString::fromUtf8("Start Recording\u2026"))->trigger();
    }
    bool waitForShown(std::size_t n) {
        return QTest::qWaitFor([&] { return shown_.size() >= n; }, kWaitMs);
    }
    bool logHas(const QString& line) {
        return QTest::qWaitFor([&] { return t_.logLines().contains(line); }, kWaitMs);
    }

    QTemporaryDir dir_;
    sim::Station station_;
    uint16_t port_ = 0;
    TestApp t_;
    QString csv_;
    QString suggested_;
    std::vector<Snapshot> shown_;
};

}  // namespace nivo::test
