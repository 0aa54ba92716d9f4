#pragma once
// Manual normalization (`write_norm_manual`): checks the typed value, then writes it behind the
// command dialog.
// Thread: GUI thread only.
#include <QString>
#include <cstdint>

namespace nivo {

struct AppContext;
class CommandDialog;
enum class Field;

// `target_register` 6 with field normCUpdate or 7 with normDUpdate. Returns the open dialog,
// or nullptr after an input warning (nothing sent).
CommandDialog* write_norm_manual(AppContext& ctx, uint16_t target_register, Field field);

}  // namespace nivo
