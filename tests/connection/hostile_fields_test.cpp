// Hostile texts in every entry of the connection dialog's TCP form: each gives its message or
// its silence, and the simulated station hears nothing the user didn't ask for.
#include <gtest/gtest.h>

#include <QPointer>
#include <map>

#include "app/connection_state.h"
#include "core/link/device_link.h"
#include "core/link/register_reads.h"
#include "measure/measurement_panel.h"
#include "sim/station.h"
#include "tests/connection/connection_test_support.h"
#include "tests/support/hostile_texts.h"
#include "ui/display_fields.h"

namespace nivo::test {
namespace {

enum class Outcome { Quiet, Box, Connected };

class HostileFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = station_.listenTcp();
        ASSERT_NE(port_, 0);
    }

    QString goodPort() const { return QString::number(port_); }

    // One attempt from a fresh dialog, as the user makes it with "Connect".
    Outcome attempt(const QString& ip, const QString& portText, const QString& timeoutText,
                    const QString& slaveId = QStringLiteral("42")) {
        app_.popups().boxes.clear();
        QPointer<ConnectionDialog> d = openConnectionDialog(app_.ctx());
        chooseType(d, kTypeTcp);
        d->ipEntry()->setText(ip);
        d->serverPortEntry()->setText(portText);
        d->timeoutEntry()->setText(timeoutText);
        d->slaveIdEntry()->setText(slaveId);
        d->doTcp();
        if (d.isNull()) return Outcome::Connected;
        const bool box = !app_.popups().boxes.empty();
        if (box) {
            EXPECT_EQ(app_.popups().boxes.size(), 1u);
            EXPECT_EQ(app_.popups().boxes[0].message,
                      QStringLiteral("Could not connect to %1:%2.").arg(ip, portText));
        }
        EXPECT_FALSE(app_.ctx().link->isOpen());
        d->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, kWaitMs));
        return box ? Outcome::Box : Outcome::Quiet;
    }

    // Each opening of the dialog logs the serial ports it found (none here); nothing else may be.
    void expectOnlyPortListsLogged() {
        for (const QString& line : app_.logLines())
            EXPECT_EQ(line, "Available COM Ports: []");
    }

    sim::Station station_;
    uint16_t port_ = 0;
    TestApp app_;
};

// The address goes to name resolution only; nothing a user types there reaches anything else,
// and none of these texts names a server.
TEST_F(HostileFieldsTest, IpAddress) {
    std::vector<QString> texts;
    for (const HostileText& h : hostileTexts())
        texts.push_back(h.text);
    texts.push_back(QStringLiteral("127.0.0.1\nx"));
    texts.push_back(QStringLiteral("127.0.0.1 ; ls"));
    texts.push_back(QString::fromUtf8("127.0.0.1\0x", 11));  // the address before a NUL
    texts.push_back(QStringLiteral("127.0.0.1:%1").arg(port_));
    for (const QString& ip : texts) {
        SCOPED_TRACE(ip.left(20).toStdString());
        EXPECT_EQ(attempt(ip, goodPort(), QStringLiteral("1")), Outcome::Box);
    }
    EXPECT_TRUE(station_.requests().empty());
    expectOnlyPortListsLogged();
    EXPECT_FALSE(app_.ctx().connection.connected());
}

// A text that isn't a whole number ends the attempt quietly; a whole number out of range fails
// like an unreachable server. The one hostile number that is a usable port has no server on it.
TEST_F(HostileFieldsTest, ServerPortAndTimeOut) {
    for (const HostileText& h : hostileTexts()) {
        SCOPED_TRACE(h.name);
        const Outcome expected = isHostileWholeNumber(h) ? Outcome::Box : Outcome::Quiet;
        SCOPED_TRACE("port");
        EXPECT_EQ(attempt(QStringLiteral("127.0.0.1"), h.text, QStringLiteral("1")), expected);
    }
    for (const HostileText& h : hostileTexts()) {
        SCOPED_TRACE(h.name);
        if (h.name == "256") continue;  // a time-out in range: below
        const Outcome expected = isHostileWholeNumber(h) ? Outcome::Box : Outcome::Quiet;
        SCOPED_TRACE("time-out");
        EXPECT_EQ(attempt(QStringLiteral("127.0.0.1"), goodPort(), h.text), expected);
    }
    EXPECT_TRUE(station_.requests().empty());
    expectOnlyPortListsLogged();
    EXPECT_FALSE(app_.ctx().connection.connected());

    // Blanks around a number are fine, and 256 s is a time-out like any other.
    const QString blanked = QStringLiteral(" %1 ").arg(port_);
    EXPECT_EQ(attempt(QStringLiteral("127.0.0.1"), blanked, QStringLiteral(" 256 ")),
              Outcome::Connected);
    EXPECT_TRUE(app_.ctx().connection.connected());
    EXPECT_TRUE(station_.requests().empty());  // connecting sends nothing
}

// The slave ID isn't checked when connecting; every read then fails before anything is sent,
// with one log line that shows the text safely whatever it holds.
TEST_F(HostileFieldsTest, SlaveIdMakesEveryReadFailWithoutTraffic) {
    MeasurementPanel& panel = app_.app().measurement();
    int failures = 0;
    for (const HostileText& h : hostileTexts()) {
        SCOPED_TRACE(h.name);
        const qsizetype lines = app_.logLines().size();
        ASSERT_EQ(attempt(QStringLiteral("127.0.0.1"), goodPort(), QStringLiteral("1"), h.text),
                  Outcome::Connected);
        EXPECT_EQ(app_.ctx().link->slaveId(), h.text.toStdString());  // kept exactly as typed

        panel.onUpdateOnce();
        ++failures;
        EXPECT_EQ(app_.ctx().fields.get(Field::failures), QString::number(failures));
        EXPECT_EQ(app_.ctx().reader.lamp(), Lamp::Red);
        EXPECT_FALSE(app_.ctx().link->isOpen());

        // exactly three new lines: the port list, the connection and the failure, whatever the
        // text held
        const QStringList log = app_.logLines();
        ASSERT_EQ(log.size(), lines + 3);
        const QString kind = isHostileWholeNumber(h) ? QStringLiteral("InvalidUnitId")
                                                     : QStringLiteral("InvalidSlaveId");
        EXPECT_TRUE(log.back().startsWith("Failed - Modbus exception: " + kind + ": "))
            << log.back().toStdString();
        for (const QString& line : log.mid(lines + 1)) {
            EXPECT_LT(line.size(), 200);
            EXPECT_FALSE(line.contains(QChar(0x202E)));
        }
    }
    EXPECT_TRUE(station_.requests().empty());
}

}  // namespace
}  // namespace nivo::test
