#pragma once
// One option of nivo-cli's command line as a row: its name, whether it takes a value, and what
// it does to the invocation; and the makers of the common kinds (a text kept as typed, a switch,
// a duration, a whole number), each into a field of one command's options struct. Pure.
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/options.h"

namespace nivo::cli {

// What the connection's options collect before the serial target can be built: the device,
// and its baud rate and frame, given in any order.
struct PendingSerial {
    std::optional<std::string> device;
    std::optional<std::string> baud;
    std::optional<std::string> frame;
};

using OptionError = std::optional<UsageError>;
using ApplyOption = std::function<OptionError(Invocation&, PendingSerial&, const std::string&)>;

struct OptionRow {
    std::string name;  // without the leading --
    bool takesValue = true;
    ApplyOption apply;
};
using OptionRows = std::vector<OptionRow>;

[[nodiscard]] inline UsageError usage(const std::string& text) {
    return UsageError{text};
}

// A duration above 0 and at most `max`, or the usage message naming `option`.
[[nodiscard]] std::variant<Seconds, UsageError> durationSeconds(
    const std::string& option, const std::string& text, Seconds max = Seconds(kMaxDurationSeconds));

template <class Options>
[[nodiscard]] Options& optionsOf(Invocation& inv) {
    return std::get<Options>(inv.options);
}

// An option whose value is kept as typed.
template <class Options>
[[nodiscard]] OptionRow textOption(std::string name, std::string Options::*field) {
    return {std::move(name), true,
            [field](Invocation& inv, PendingSerial&, const std::string& v) -> OptionError {
                optionsOf<Options>(inv).*field = v;
                return {};
            }};
}

// A switch without a value.
template <class Options>
[[nodiscard]] OptionRow flagOption(std::string name, bool Options::*field) {
    return {std::move(name), false,
            [field](Invocation& inv, PendingSerial&, const std::string&) -> OptionError {
                optionsOf<Options>(inv).*field = true;
                return {};
            }};
}

// A duration in seconds, checked by durationSeconds().
template <class Options>
[[nodiscard]] OptionRow durationOption(std::string name, std::optional<Seconds> Options::*field,
                                       Seconds max = Seconds(kMaxDurationSeconds)) {
    const std::string option = "--" + name;
    return {
        std::move(name), true,
        [option, field, max](Invocation& inv, PendingSerial&, const std::string& v) -> OptionError {
            auto s = durationSeconds(option, v, max);
            if (auto* e = std::get_if<UsageError>(&s)) return std::move(*e);
            optionsOf<Options>(inv).*field = std::get<Seconds>(s);
            return {};
        }};
}

// A whole number within [lo, hi]; `refusal` is the message otherwise.
template <class Options, class Number>
[[nodiscard]] OptionRow wholeOption(std::string name, Number Options::*field, int64_t lo,
                                    int64_t hi, std::string refusal) {
    return {std::move(name), true,
            [field, lo, hi, refusal](Invocation& inv, PendingSerial&,
                                     const std::string& v) -> OptionError {
                const auto n = wholeWithin(v, lo, hi);
                if (!n) return usage(refusal);
                optionsOf<Options>(inv).*field = static_cast<Number>(*n);
                return {};
            }};
}

}  // namespace nivo::cli
