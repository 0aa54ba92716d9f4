// The one JSON string escaping: what it escapes, and its UTF-8 repair byte for byte as Qt's
// decoder makes it (which the readings' JSON used before), over hostile bytes and random ones.
#include "station/json_string.h"

#include <gtest/gtest.h>

#include <QString>
#include <random>
#include <string>
#include <vector>

namespace nivo {
namespace {

// What a text becomes through Qt: each byte that starts no well-formed character is U+FFFD.
std::string qtRepaired(const std::string& text) {
    const QByteArray valid =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    return std::string(valid.constData(), static_cast<size_t>(valid.size()));
}

// jsonString's text between its quotes with the escapes undone.
std::string unescaped(const std::string& json) {
    EXPECT_GE(json.size(), 2U);
    std::string out;
    for (size_t i = 1; i + 1 < json.size(); ++i) {
        if (json[i] != '\\') {
            out += json[i];
            continue;
        }
        const char e = json[++i];
        if (e == 'n') {
            out += '\n';
        } else if (e == 'u') {
            out += static_cast<char>(std::stoi(json.substr(i + 1, 4), nullptr, 16));
            i += 4;
        } else {
            out += e;
        }
    }
    return out;
}

TEST(JsonString, EscapesQuotesBackslashesAndControlCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nnext", "\"line\\nnext\""},
        {std::string("nul\0tab\t\x1f", 9), "\"nul\\u0000tab\\u0009\\u001f\""},
        {"W/m\xC2\xB2 \xE2\x82\xAC \xF0\x9F\x8C\x99",
         "\"W/m\xC2\xB2 \xE2\x82\xAC \xF0\x9F\x8C\x99\""},
        {"\x7F", "\"\x7F\""},
    };
    for (const auto& [text, json] : cases)
        EXPECT_EQ(jsonString(text), json) << json;
}

TEST(JsonString, RepairsBrokenUtf8AsQtDoes) {
    const std::vector<std::string> broken = {
        "\xFF",
        "\xC0\xAF",
        "\xC1\xBF",
        "\xE0\x80\xAF",
        "\xE0\x9F\xBF",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80",
        "\x80",
        "\xBF\x80",
        "\xE2\x82",
        "\xF0\x9F\x8C",
        "ok\xC3",
        "\xC3(",
        "x\xEF\xBB\xBF",
        "\xEF\xBF\xBE",
        "\xEF\xBF\xBF",
        "\xF4\x8F\xBF\xBF",
        "/dev/tty\xE9",
        "\xE2\x80\xAE",
    };
    for (const std::string& text : broken)
        EXPECT_EQ(unescaped(jsonString(text)), qtRepaired(text)) << jsonString(text);
    // One difference on purpose: Qt's decoder drops a byte-order mark at the start; a JSON
    // string keeps U+FEFF as the character it is.
    EXPECT_EQ(jsonString("\xEF\xBB\xBF"
                         "bom"),
              "\"\xEF\xBB\xBF"
              "bom\"");

    // Random bytes, biased to the lead and trail bytes where the rules live.
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> pick(0, 7);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> highByte(0x80, 0xFF);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = 1 + round % 9;
        for (int k = 0; k < length; ++k)
            text += static_cast<char>(pick(random) < 5 ? highByte(random) : anyByte(random));
        ASSERT_EQ(unescaped(jsonString(text)), qtRepaired(text)) << jsonString(text);
    }
}

}  // namespace
}  // namespace nivo
