#pragma once
// The light appearance with blue accents, the same on every desktop.
namespace nivo {
void applyLightTheme();
}
