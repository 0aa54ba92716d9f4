#pragma once
// Texts a technician might type, paste or fumble into any entry field. Each field's table says
// what the field makes of every one of them, by name; a name the table doesn't mention gets the
// field's usual answer to text that isn't a number.
#include <QString>
#include <set>
#include <string>
#include <vector>

namespace nivo::test {

inline constexpr int kHostileLongTextChars = 10 * 1024;

struct HostileText {
    std::string name;
    QString text;
};

inline const std::vector<HostileText>& hostileTexts() {
    static const std::vector<HostileText> texts{
        {"empty", QString()},
        {"blanks", QStringLiteral("   ")},
        {"plus", QStringLiteral("+")},
        {"minus", QStringLiteral("-")},
        {"zero", QStringLiteral("0")},
        {"minus one", QStringLiteral("-1")},
        {"256", QStringLiteral("256")},
        {"65536", QStringLiteral("65536")},
        {"twenty digits", QStringLiteral("99999999999999999999")},
        {"exponent", QStringLiteral("1e2")},
        {"hex", QStringLiteral("0x1F")},
        {"decimal comma", QStringLiteral("1,5")},
        {"nan", QStringLiteral("nan")},
        {"arabic-indic three", QStringLiteral("\u0663")},
        {"fullwidth twelve", QStringLiteral("\uFF11\uFF12")},
        {"right-to-left override", QStringLiteral("\u202E12")},
        {"10 kB of digits", QString(kHostileLongTextChars, QLatin1Char('7'))},
        {"10 kB of letters", QString(kHostileLongTextChars, QLatin1Char('x'))},
        {"newline", QStringLiteral("1\n2")},
    };
    return texts;
}

// The hostile texts that are whole numbers, all outside every range this program accepts.
inline const std::set<std::string>& hostileWholeNumbers() {
    static const std::set<std::string> names{"zero",  "minus one",     "256",
                                             "65536", "twenty digits", "10 kB of digits"};
    return names;
}

inline bool isHostileWholeNumber(const HostileText& h) {
    return hostileWholeNumbers().count(h.name) != 0;
}

}  // namespace nivo::test
