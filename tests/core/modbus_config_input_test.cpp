// The checks of the Modbus configuration form's input, and the block of words it becomes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input/modbus_config_input.h"

namespace nivo {
namespace {

// One row of the table: both texts as typed and the exact message they must give. The parity text
// is the same for every row, so only the two numbers decide the outcome.
struct ConfigCase {
    const char* slave;
    const char* baud;
    const char* message;  // nullptr: accepted
};

TEST(ModbusConfigInput, ChecksInOrderWithExactMessages) {
    // The rows pin the order of the checks: address is a number, baud is a number, address range,
    // supported baud. So "0" with "abc" gives the baud message, but "0" with "12345" gives the
    // range message. Twenty nines still count as a number and come back digit for digit in the
    // message.
    const ConfigCase cases[] = {
        {"", "19200", "Slave Address must be a number."},
        {"abc", "19200", "Slave Address must be a number."},
        {"1e2", "19200", "Slave Address must be a number."},
        {"0x11", "19200", "Slave Address must be a number."},
        {"\u0663", "19200", "Slave Address must be a number."},  // Arabic-Indic three
        {"abc", "", "Slave Address must be a number."},          // the address is checked first
        {"0", "19200", "Slave Address must be between 1 and 255."},
        {"256", "19200", "Slave Address must be between 1 and 255."},
        {"-1", "19200", "Slave Address must be between 1 and 255."},
        {"0", "abc", "Invalid baud rate."},  // both numbers before any range
        {"17", "", "Invalid baud rate."},
        {"17", "9600.0", "Invalid baud rate."},
        {"17", "12345", "Baud rate 12345 is not compatible."},
        {"17", " +0019200x", "Invalid baud rate."},
        {"17", "99999999999999999999", "Baud rate 99999999999999999999 is not compatible."},
        {"0", "12345", "Slave Address must be between 1 and 255."},
        {" 17 ", "19200", nullptr},
        {"+17", "14400", nullptr},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(std::string(c.slave) + " / " + c.baud);
        const auto r = modbusConfigFromInput(QString::fromUtf8(c.slave), QString::fromUtf8(c.baud),
                                             QStringLiteral("8-E-1"));
        // The ASSERTs in both branches come before std::get, which throws on the wrong
        // alternative. A failed one ends the whole test, so the trace names the row.
        if (c.message == nullptr) {
            ASSERT_TRUE(std::holds_alternative<station::Command>(r));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<InputError>(r));
        EXPECT_EQ(std::get<InputError>(r).title, "Input Error");
        EXPECT_EQ(std::get<InputError>(r).message, QString::fromUtf8(c.message));
    }
}

TEST(ModbusConfigInput, BuildsTheFiveWordBlock) {
    const auto even = modbusConfigFromInput(" 17 ", "14400", "8-E-1");
    ASSERT_TRUE(std::holds_alternative<station::Command>(even));
    const auto& cmd = std::get<station::Command>(even);
    EXPECT_EQ(cmd.name, "Modbus Config");
    EXPECT_EQ(cmd.start, 40);
    // The order is the contract: address, baud, parity word, 100, apply code. The padded " 17 "
    // arrives as plain 17, and "8-E-1" becomes 4.
    EXPECT_EQ(cmd.words, (std::vector<uint16_t>{17, 14400, 4, 100, station::kConfigApplyCode}));

    // 255 is the highest address accepted, and "8-N-1" turns only the third word to 0.
    const auto none = modbusConfigFromInput("255", "1200", "8-N-1");
    ASSERT_TRUE(std::holds_alternative<station::Command>(none));
    EXPECT_EQ(std::get<station::Command>(none).words,
              (std::vector<uint16_t>{255, 1200, 0, 100, station::kConfigApplyCode}));
}

}  // namespace
}  // namespace nivo
