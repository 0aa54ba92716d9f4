// Port enumeration and the typed TCP numbers: the pure parts, and the trial open against real
// ptys (on Windows the COM pair).
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <string>

#include "connection/serial_ports.h"
#include "core/input/tcp_fields.h"
#include "modbus/client.h"
#include "sim/station.h"
#include "tests/support/serial_pair.h"

namespace nivo {
namespace {

// An empty list gives bare brackets, one name gets no comma, and two are joined by a comma and a
// space. The whole line is compared, so a change in quotes or spacing fails too.
TEST(PortListLogLine, BracketsAndQuotesLikeAList) {
    EXPECT_EQ(portListLogLine({}), QStringLiteral("Available COM Ports: []"));
    EXPECT_EQ(portListLogLine({QStringLiteral("/dev/pts/3")}),
              QStringLiteral("Available COM Ports: ['/dev/pts/3']"));
    EXPECT_EQ(portListLogLine({QStringLiteral("/dev/pts/3"), QStringLiteral("/dev/pts/4")}),
              QStringLiteral("Available COM Ports: ['/dev/pts/3', '/dev/pts/4']"));
}

// A run of digits compares as a number, so ttyUSB2 comes before ttyUSB10 (2 < 10), although plain
// text order would put "10" first because '1' sorts before '2'.
TEST(DeviceNameOrder, NumbersCompareByValue) {
    QStringList names{"/dev/ttyUSB10", "/dev/ttyS1", "/dev/ttyUSB2", "/dev/pts/12",
                      "/dev/ttyACM0",  "/dev/pts/3", "/dev/ttyUSB1", "/dev/ttyS10"};
    std::sort(names.begin(), names.end(), deviceNameLess);
    // The text before the digits decides first: pts, then ttyACM, ttyS and ttyUSB. Within one
    // prefix the value decides, as in pts/3 before pts/12.
    EXPECT_EQ(names, (QStringList{"/dev/pts/3", "/dev/pts/12", "/dev/ttyACM0", "/dev/ttyS1",
                                  "/dev/ttyS10", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB10"}));
    // Strict even where the numbers are equal in value.
    EXPECT_NE(deviceNameLess("/dev/tty01", "/dev/tty1"), deviceNameLess("/dev/tty1", "/dev/tty01"));
    // A name must not be less than itself: std::sort needs a strict ordering, and its behaviour is
    // undefined with a comparator that breaks this.
    EXPECT_FALSE(deviceNameLess("/dev/tty1", "/dev/tty1"));
}

TEST(HardwareId, FromVidPidAndSerialWhereKnown) {
    // The ids are printed as four hex digits with leading zeros kept, so 0x0403 becomes 0403 and
    // not 403.
    EXPECT_EQ(hardwareId(0x0403, 0x6001, "A50285BI"),
              QStringLiteral("USB VID:PID=0403:6001 SER=A50285BI"));
    // Hex letters come out in upper case (0x10c4 gives 10C4), and an empty serial number drops the
    // whole " SER=" part instead of leaving it with nothing after it.
    EXPECT_EQ(hardwareId(0x10c4, 0xea60, ""), QStringLiteral("USB VID:PID=10C4:EA60"));
    // A serial number alone isn't enough: without the vendor and product ids the result is "n/a"
    // and "X" is not shown.
    EXPECT_EQ(hardwareId(std::nullopt, std::nullopt, "X"), QStringLiteral("n/a"));
}

TEST(EnumerateUsablePorts, SortsByDeviceAndLeavesOutWhatCannotBeOpened) {
    // The fake lister returns its ports out of order, with one description shared by ttyUSB2 and
    // ttyUSB1, so both the sorting and the lookup by description have something to decide.
    const PortLister lister = [] {
        return QList<PortInfo>{{"/dev/ttyUSB10", "Adapter B", ""},
                               {"/dev/ttyUSB2", "Adapter A", ""},
                               {"/dev/ttyS0", "Busy", ""},
                               {"/dev/ttyUSB1", "Adapter A", ""}};
    };
    QStringList tried;
    // The fake trial records the order of calls. A default PortTrialOutcome has no refusal and
    // counts as opened; ttyS0 alone is refused, with EBUSY.
    const UsablePorts ports = enumerateUsablePorts(lister, [&tried](const QString& d) {
        tried.push_back(d);
        if (d != "/dev/ttyS0") return PortTrialOutcome{};
        return PortTrialOutcome{modbus::Error{modbus::ErrorKind::Connection, "busy", EBUSY}};
    });
    // The trials run in sorted order, so sorting comes before opening, and each listed port is
    // tried exactly once, the refused one included.
    EXPECT_EQ(tried, (QStringList{"/dev/ttyS0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB10"}));
    // portsCom and portsDesc run in parallel: the same index in both is the same port. A refused
    // port must be missing from both, or the later descriptions would point at the wrong devices.
    EXPECT_EQ(ports.portsCom, (QStringList{"/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB10"}));
    EXPECT_EQ(ports.portsDesc, (QStringList{"Adapter A", "Adapter A", "Adapter B"}));
    // One description for two ports: the first in sorted order.
    EXPECT_EQ(ports.deviceFor("Adapter A"), QStringLiteral("/dev/ttyUSB1"));
    // A port that was left out can't be reached through its description, and a blank text matches
    // nothing.
    EXPECT_EQ(ports.deviceFor("Busy"), std::nullopt);
    EXPECT_EQ(ports.deviceFor(""), std::nullopt);
    // This has to be an ASSERT: front() on an empty list below would be undefined.
    ASSERT_EQ(ports.leftOut.size(), 1);
    EXPECT_EQ(ports.leftOut.front().device, QStringLiteral("/dev/ttyS0"));
    // The refusal from the trial is kept with the port, error number included, since the reason
    // written to the log is chosen from that number.
    EXPECT_EQ(ports.leftOut.front().refusal.systemError, EBUSY);
}

TEST(TrialOpen, FailsForMissingPortsAndPortsHeldByAClient) {
    // Declared before the station, so it is destroyed after it and outlives the serving of the
    // pair.
    test::PairHold hold;
    sim::Station station;
    const std::string pty = test::serveOverSerial(station, hold);
    ASSERT_FALSE(pty.empty());
    EXPECT_TRUE(trialOpenPort(QString::fromStdString(pty)).opened());
    EXPECT_TRUE(trialOpenPort(QString::fromStdString(pty)).opened())
        << "the trial must close the port";
    const PortTrialOutcome missing = trialOpenPort(QString::fromUtf8(test::kMissingPort));
    // The lines after this dereference the refusal, which is there only when the open failed, so
    // the test has to stop here otherwise.
    ASSERT_FALSE(missing.opened());
    EXPECT_EQ(missing.refusal->systemError, ENOENT) << missing.refusal->message;

    modbus::SerialSettings s;
    s.port = pty;
    // The holder is a client in this same process: the port must be refused even then, not just
    // when another process has it.
    auto holder = modbus::makeSerialClient(s);
    ASSERT_TRUE(holder->open());
    const PortTrialOutcome held = trialOpenPort(QString::fromStdString(pty));
    ASSERT_FALSE(held.opened());
    // The words are compared, not the error number, because more than one number can mean a held
    // port: EBUSY and EWOULDBLOCK give the same reason in the POSIX table below.
    EXPECT_EQ(leftOutReason(*held.refusal), QStringLiteral("in use by another program"))
        << held.refusal->message;
    // Closing the holder frees the port at once; the next trial succeeds without waiting.
    holder->close();
    EXPECT_TRUE(trialOpenPort(QString::fromStdString(pty)).opened());
}

// One refusal and the log line expected for it. The error number picks the wording; the message
// shows up in the line only where the number has no wording of its own.
struct LeftOutCase {
    int systemError;
    const char* message;  // the open's own message
    const char* line;
};

// In the system's words: Linux's errno for a tty, Windows' refusals as its serial line gives them.
#if defined(_WIN32)
const LeftOutCase kLeftOutCases[] = {
    // Windows refuses a port another program holds with "Access is denied"; the serial line
    // says "port is in use".
    {EBUSY, "cannot open COM3: port is in use", "Left out COM3: in use by another program"},
    {EACCES, "cannot open COM3: Access is denied",
     "Left out COM3: access denied — the port may be reserved by its driver"},
    {ENOENT, "cannot open COM3: no such port",
     "Left out COM3: not present — is the adapter plugged in? Device Manager lists the ports "
     "under \"Ports (COM & LPT)\""},
    // Anything else: the open's own words.
    {ENOTTY, "cannot open COM3: not a serial port (Incorrect function)",
     "Left out COM3: cannot open COM3: not a serial port (Incorrect function)"},
    {0, "cannot open COM3: port cannot run at 14400 baud",
     "Left out COM3: cannot open COM3: port cannot run at 14400 baud"},
};
// Must be the device named in the rows above, since the expected lines contain it literally.
const char* const kLeftOutDevice = "COM3";
#else
// EACCES and EPERM share one piece of advice, and EBUSY and EWOULDBLOCK share one reason. The
// remaining rows, 0 among them, repeat the message after the prefix, which is why the device name
// appears twice in those lines.
const LeftOutCase kLeftOutCases[] = {
    {EACCES, "cannot open /dev/ttyUSB0: Permission denied",
     "Left out /dev/ttyUSB0: permission denied — add your user to the 'dialout' group and "
     "log in again"},
    {EPERM, "cannot open /dev/ttyUSB0: Operation not permitted",
     "Left out /dev/ttyUSB0: permission denied — add your user to the 'dialout' group and "
     "log in again"},
    // Held exclusively by another process (EBUSY), or its lock taken (EWOULDBLOCK).
    {EBUSY, "cannot open /dev/ttyUSB0: Device or resource busy",
     "Left out /dev/ttyUSB0: in use by another program"},
    {EWOULDBLOCK, "cannot open /dev/ttyUSB0: port is in use",
     "Left out /dev/ttyUSB0: in use by another program"},
    // Anything else: the open's own words.
    {ENOENT, "cannot open /dev/ttyUSB0: No such file or directory",
     "Left out /dev/ttyUSB0: cannot open /dev/ttyUSB0: No such file or directory"},
    {EIO, "cannot open /dev/ttyUSB0: not a serial port (Input/output error)",
     "Left out /dev/ttyUSB0: cannot open /dev/ttyUSB0: not a serial port (Input/output "
     "error)"},
    {0, "cannot open /dev/ttyUSB0: port cannot run at 14400 baud",
     "Left out /dev/ttyUSB0: cannot open /dev/ttyUSB0: port cannot run at 14400 baud"},
};
const char* const kLeftOutDevice = "/dev/ttyUSB0";
#endif

TEST(LeftOutLogLine, SaysWhyAPortIsNotOffered) {
    for (const auto& c : kLeftOutCases) {
        // The device comes from the constant and the rest from the row, so a line can be right
        // only if the prefix and the reason are put together from both.
        const LeftOutPort port{
            QString::fromUtf8(kLeftOutDevice),
            modbus::Error{modbus::ErrorKind::Connection, c.message, c.systemError}};
        // The expected text holds a dash outside ASCII, so it has to be decoded as UTF-8. The
        // error number in the failure output tells which row broke.
        EXPECT_EQ(leftOutLogLine(port), QString::fromUtf8(c.line)) << "errno " << c.systemError;
    }
}

// One text is judged by both checks, because they agree on what a whole number is but differ in
// range: 3601 is a valid port and too long a time-out.
struct TypedNumberCase {
    const char* text;
    FieldVerdict port;
    FieldVerdict timeout;
};

// A port box's text: a listed port by its description, or a typed device after the trial open,
// refused with the words a left-out port gets, which are the platform's own.
struct ChoicePorts {
    const char* listed;
    const char* typed;
    const char* denied;   // the user may not open it
    const char* missing;  // not there
    const char* deniedWords;
    const char* missingWords;
};
#ifdef _WIN32
// The missing port has a wording of its own here, unlike on POSIX, so the message given by the
// trial doesn't appear in the refusal.
constexpr ChoicePorts kChoicePorts{
    "COM3",
    "COM12",
    "COM4",
    "COM9",
    "access denied — the port may be reserved by its driver",
    "not present — is the adapter plugged in? Device Manager lists the ports under \"Ports (COM "
    "& LPT)\""};
#else
// ENOENT has no wording of its own here, so missingWords has to equal the message the fake trial
// builds: "cannot open " followed by the missing name.
constexpr ChoicePorts kChoicePorts{
    "/dev/ttyUSB0",
    "/dev/pts/7",
    "/dev/ttyS4",
    "/dev/nope",
    "permission denied — add your user to the 'dialout' group and log in again",
    "cannot open /dev/nope"};
#endif

TEST(ChoosePort, AListedPortOrATypedDeviceThatOpens) {
    const ChoicePorts& p = kChoicePorts;
    const auto text = [](const char* t) { return QString::fromUtf8(t); };
    // A single listed port: its description and its device sit at the same index of the two lists.
    UsablePorts listed;
    listed.portsDesc = {QStringLiteral("USB Serial")};
    listed.portsCom = {text(p.listed)};
    QStringList tried;
    // Refuses two devices and opens the rest. The message "denied" must not turn up in a refusal,
    // since EACCES is worded by the error number.
    const PortTrial trial = [&](const QString& d) {
        tried.push_back(d);
        if (d == text(p.denied))
            return PortTrialOutcome{modbus::Error{modbus::ErrorKind::Connection, "denied", EACCES}};
        if (d == text(p.missing))
            return PortTrialOutcome{modbus::Error{modbus::ErrorKind::Connection,
                                                  "cannot open " + std::string(p.missing), ENOENT}};
        return PortTrialOutcome{};
    };
    struct Case {
        QString text;
        QString device;   // "" when refused
        QString refusal;  // "" when usable
    };
    // The typed device is given with a blank on either side and expected without them, so the text
    // is trimmed before use. A text of blanks alone asks for a selection instead of naming a
    // device.
    const Case cases[] = {
        {QStringLiteral("USB Serial"), text(p.listed), {}},
        {QStringLiteral(" %1 ").arg(text(p.typed)), text(p.typed), {}},
        {text(p.denied),
         {},
         QStringLiteral("Cannot use %1: %2").arg(text(p.denied), text(p.deniedWords))},
        {text(p.missing),
         {},
         QStringLiteral("Cannot use %1: %2").arg(text(p.missing), text(p.missingWords))},
        {QStringLiteral("  "), {}, QStringLiteral("Please select a valid COM port.")},
    };
    for (const Case& c : cases) {
        const PortChoice choice = choosePort(listed, c.text, trial);
        EXPECT_EQ(choice.device, c.device) << c.text.toStdString();
        // No refusal is compared as an empty string, which matches the empty field of the usable
        // rows.
        EXPECT_EQ(choice.refusal.value_or(QString()), c.refusal) << c.text.toStdString();
    }
    // The typed device reaches the trial already trimmed, and the trials follow the order of the
    // cases.
    EXPECT_EQ(tried, (QStringList{text(p.typed), text(p.denied), text(p.missing)}))
        << "a listed port is not opened again, nor a blank";
}

TEST(TcpFields, TypedNumbers) {
    using V = FieldVerdict;
    // The form is judged before the range: an optional sign, decimal digits and blanks around them
    // make a whole number. Ports run from 1 to 65535 and time-outs from 1 to 3600. The twenty
    // nines don't fit in 64 bits, yet count as out of range and not as a malformed number.
    const TypedNumberCase cases[] = {
        {"", V::NotWholeNumber, V::NotWholeNumber},
        {"abc", V::NotWholeNumber, V::NotWholeNumber},
        {"1e2", V::NotWholeNumber, V::NotWholeNumber},
        {"5.0", V::NotWholeNumber, V::NotWholeNumber},
        {"0x1F6", V::NotWholeNumber, V::NotWholeNumber},
        {"0", V::OutOfRange, V::OutOfRange},
        {"-1", V::OutOfRange, V::OutOfRange},
        {"65536", V::OutOfRange, V::OutOfRange},
        {"99999999999999999999", V::OutOfRange, V::OutOfRange},
        {"3601", V::Valid, V::OutOfRange},
        {"3600", V::Valid, V::Valid},
        {"1", V::Valid, V::Valid},
        {" 502 ", V::Valid, V::Valid},
        {"+502", V::Valid, V::Valid},
        {"65535", V::Valid, V::OutOfRange},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkServerPort(c.text).verdict, c.port) << "port '" << c.text << "'";
        EXPECT_EQ(checkTimeoutSeconds(c.text).verdict, c.timeout) << "time-out '" << c.text << "'";
    }
    // The value is the number without the blanks, not just a verdict on the text.
    EXPECT_EQ(checkServerPort(" 502 ").value, 502);
    // A text that isn't a number ends the attempt quietly even if the other is out of range.
    EXPECT_EQ(checkTcpFields("0", "abc").verdict, V::NotWholeNumber);
    EXPECT_EQ(checkTcpFields("abc", "0").verdict, V::NotWholeNumber);
    EXPECT_EQ(checkTcpFields("0", "3").verdict, V::OutOfRange);
    // Port and time-out are filled in separately, with different values here so that a swap would
    // show.
    const CheckedTcpFields ok = checkTcpFields("1502", " 7 ");
    EXPECT_EQ(ok.verdict, V::Valid);
    EXPECT_EQ(ok.port, 1502);
    EXPECT_EQ(ok.timeoutS, 7);
}

}  // namespace
}  // namespace nivo
