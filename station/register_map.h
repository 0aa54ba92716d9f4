#pragma once
// The station's holding registers, command codes, result codes and serial settings.
// Plain constant data, readable from every thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nivo::station {

inline constexpr int kDefaultSlaveId = 42;

// Measurement block: kMeasBlockCount registers from kMeasBlockStart, always read as one request.
inline constexpr uint16_t kMeasBlockStart = 0;
inline constexpr uint16_t kMeasBlockCount = 11;
inline constexpr uint16_t kRegIrradianceClean = 0;
inline constexpr uint16_t kRegIrradianceSoiled = 1;
inline constexpr uint16_t kRegCurrentClean = 2;
inline constexpr uint16_t kRegCurrentSoiled = 3;
inline constexpr uint16_t kRegSoilingLoss = 4;
inline constexpr uint16_t kRegSoilingRatio = 5;
inline constexpr uint16_t kRegNormClean = 6;
inline constexpr uint16_t kRegNormSoiled = 7;
inline constexpr uint16_t kRegTempCell = 8;
inline constexpr uint16_t kRegTempPcb = 9;
inline constexpr uint16_t kRegLtoVoltage = 10;

// Single registers.
inline constexpr uint16_t kRegSlaveAddress = 40;
inline constexpr uint16_t kRegBaudRate = 41;
inline constexpr uint16_t kRegFrameCode = 42;
inline constexpr uint16_t kRegCommMode = 43;
inline constexpr uint16_t kRegCommand = 44;
inline constexpr uint16_t kRegAutoNormResult = 46;
inline constexpr uint16_t kRegNightSleep = 48;
inline constexpr uint16_t kRegFirmwareVersion = 51;

inline constexpr uint16_t kCommModeModbusOnly = 100;
inline constexpr uint16_t kCommModeCellularOnly = 1;
inline constexpr uint16_t kNightSleepOn = 1;
inline constexpr uint16_t kNightSleepOff = 0;
inline constexpr uint16_t kFirstFirmwareWithVersionRegister = 37;

// Command codes written to the command register. Station constants; they must stay distinct.
inline constexpr uint16_t kModeApplyCode = 0xA5C1;
inline constexpr uint16_t kConfigApplyCode = 0xA5C2;
inline constexpr uint16_t kAutoNormCode = 0xA5C3;
inline constexpr uint16_t kManualNormCode = 0xA5C4;

// Manual normalization value range.
inline constexpr int kManualNormMin = -30;
inline constexpr int kManualNormMax = 30;

// Frame codes written to register 42.
inline constexpr uint16_t kFrameCode8N1 = 0;
inline constexpr uint16_t kFrameCode8E1 = 4;

// Auto-normalization result codes (register 46).
struct AutoNormOutcome {
    std::string_view title;
    std::string_view message;
};
inline constexpr uint16_t kAutoNormSuccess = 1;
inline constexpr uint16_t kAutoNormFailedFinalTest = 2;
inline constexpr uint16_t kAutoNormFailedSunlight = 3;
inline constexpr uint16_t kAutoNormNotRequired = 4;

constexpr AutoNormOutcome autoNormOutcome(uint16_t code) {
    switch (code) {
        case kAutoNormSuccess:
            return {"Success", "Normalization success! Update values to see new readings."};
        case kAutoNormFailedFinalTest:
            return {"Failed",
                    "Normalization failed \u2013 did not pass final test. Check for shadows or "
                    "soiling."};
        case kAutoNormFailedSunlight:
            return {"Failed", "Normalization failed \u2013 not enough sunlight."};
        case kAutoNormNotRequired:
            return {"Not Required", "Normalization not required (cells already matched)."};
        default:
            return {"Failed", "Normalization failed \u2013 unknown error."};
    }
}

// Which command a run sends. Code that treats one command apart (the auto-normalization's wait
// for its outcome) asks the id; the name is only shown.
enum class CommandId : uint8_t {
    ModbusOnly,
    CellularOnly,
    NightSleepOn,
    NightSleepOff,
    AutoNormalization,
    ModbusConfig,  // built at send time from the user's settings
};

// Command table: id, name shown, the words that name it on a command line (nivo-cli's command
// and its argument), start register, words.
struct CommandRow {
    CommandId id;
    std::string_view name;
    std::string_view shellWord;
    std::string_view shellArgument;  // empty: the command word takes none
    uint16_t start;
    std::array<uint16_t, 2> words;
    uint8_t wordCount;
};
inline constexpr std::string_view kCmdModbusOnly = "Modbus Only";
inline constexpr std::string_view kCmdCellularOnly = "Cellular Only";
inline constexpr std::string_view kCmdNightSleepOn = "Night Sleep ON";
inline constexpr std::string_view kCmdNightSleepOff = "Night Sleep OFF";
inline constexpr std::string_view kCmdAutoNormalization = "Auto Normalization";
inline constexpr std::string_view kCmdModbusConfig = "Modbus Config";

inline constexpr std::array<CommandRow, 5> mbWrites{{
    {CommandId::ModbusOnly,
     kCmdModbusOnly,
     "mode",
     "modbus",
     kRegCommMode,
     {kCommModeModbusOnly, kModeApplyCode},
     2},
    {CommandId::CellularOnly,
     kCmdCellularOnly,
     "mode",
     "cellular",
     kRegCommMode,
     {kCommModeCellularOnly, kModeApplyCode},
     2},
    {CommandId::NightSleepOn,
     kCmdNightSleepOn,
     "night-sleep",
     "on",
     kRegNightSleep,
     {kNightSleepOn, 0},
     1},
    {CommandId::NightSleepOff,
     kCmdNightSleepOff,
     "night-sleep",
     "off",
     kRegNightSleep,
     {kNightSleepOff, 0},
     1},
    {CommandId::AutoNormalization,
     kCmdAutoNormalization,
     "auto-normalize",
     "",
     kRegCommand,
     {kAutoNormCode, 0},
     1},
}};

// A command as sent: built from a table row or assembled at send time ("Modbus Config").
struct Command {
    CommandId id = CommandId::ModbusOnly;
    std::string name;
    uint16_t start = 0;
    std::vector<uint16_t> words;
};

inline Command commandOf(const CommandRow& row) {
    return {row.id, std::string(row.name), row.start,
            std::vector<uint16_t>(row.words.begin(), row.words.begin() + row.wordCount)};
}

// The table row of that id; the id must be one of the table's.
inline Command command(CommandId id) {
    for (const CommandRow& row : mbWrites) {
        if (row.id == id) return commandOf(row);
    }
    return {};
}

// The block of registers 40..44; its fourth word lands on the communication-mode register.
inline Command modbusConfigCommand(uint16_t slaveAddress, uint16_t baud, uint16_t frameCode) {
    return {CommandId::ModbusConfig,
            std::string(kCmdModbusConfig),
            kRegSlaveAddress,
            {slaveAddress, baud, frameCode, kCommModeModbusOnly, kConfigApplyCode}};
}

// Serial settings.
inline constexpr std::array<int, 7> baudrates{1200, 2400, 4800, 9600, 14400, 19200, 38400};
inline constexpr int kDefaultBaud = 19200;
inline constexpr std::string_view kFrame8N1 = "8-N-1";
inline constexpr std::string_view kFrame8E1 = "8-E-1";
inline constexpr std::array<std::string_view, 2> frameconfigs{kFrame8N1, kFrame8E1};
inline constexpr std::string_view kDefaultFrame = kFrame8E1;

// Any text other than "8-N-1" counts as "8-E-1".
constexpr char parityLetter(std::string_view frame) {
    return frame == kFrame8N1 ? 'N' : 'E';
}
constexpr uint16_t frameCode(std::string_view frame) {
    return frame == kFrame8N1 ? kFrameCode8N1 : kFrameCode8E1;
}

}  // namespace nivo::station
