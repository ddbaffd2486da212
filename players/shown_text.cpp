/*
 * Blanks control bytes one for one, so text keeps its length.
 */
#include "players/shown_text.h"

namespace players {

std::string ShownText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

}  // namespace players
