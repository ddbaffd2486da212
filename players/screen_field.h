// Write positions over the screen files, looked up in the screens' field
// table while compiling: a screen or field that is not in the table makes
// the `constexpr` variable that names it fail to compile.
#pragma once

#include <string_view>

#include "screens/fields.h"

namespace players {

/// Field `field` of screen `screen` (exact names).
consteval const screens::Field& ScreenField(std::string_view screen, std::string_view field) {
  for (const auto& s : screens::kScreens)
    if (s.screen == screen)
      for (const auto& f : s.fields)
        if (f.name == field) return f;
  throw "no such field in screens::kScreens";
}

/// The field's last row and last column.
constexpr int LastRow(const screens::Field& f) { return f.row + f.height - 1; }
constexpr int LastColumn(const screens::Field& f) { return f.column + f.width - 1; }

}  // namespace players
