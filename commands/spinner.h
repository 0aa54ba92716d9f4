#pragma once
// The spinner's frames, shown in order, one per step. Pure.
#include <QString>
#include <array>

namespace nivo {

inline constexpr std::array<char16_t, 10> kSpinnerFrames{u'\u280B', u'\u2819', u'\u2839', u'\u2838',
                                                         u'\u283C', u'\u2834', u'\u2826', u'\u2827',
                                                         u'\u2807', u'\u280F'};

[[nodiscard]] inline QString spinnerFrame(unsigned step) {
    return QString(QChar(kSpinnerFrames[step % kSpinnerFrames.size()]));
}

}  // namespace nivo
