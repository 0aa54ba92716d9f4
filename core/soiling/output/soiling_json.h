#pragma once
// The soiling summary as JSON: days, cleanings, intervals, summary and rows (as nivo-cli
// `soiling --format json` prints it and the window's Save JSON… writes it), with the method and
// settings used and the messages met while reading. Numbers are numbers, null where a figure is
// not given.
// Pure, any thread.
#include <QByteArray>

#include "core/soiling/analysis.h"

namespace nivo::soiling {

[[nodiscard]] QByteArray soilingJson(const Analysis& analysis);

}  // namespace nivo::soiling
