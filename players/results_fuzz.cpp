// Fuzz target: the reader of a game's result notes on arbitrary bytes; a
// note it takes writes back to the same note.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "players/results.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto note = players::ParseResultNote(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!note) return 0;
  if (note->results.empty() || note->results.size() > 6) std::abort();
  for (const auto& r : note->results)
    if (r.name.size() > players::kNameLength) std::abort();
  auto again = players::ParseResultNote(players::ResultNoteText(*note));
  if (!again || again->prepared != note->prepared || again->results.size() != note->results.size()) std::abort();
  for (std::size_t i = 0; i < note->results.size(); ++i)
    if (again->results[i].name != note->results[i].name || again->results[i].score != note->results[i].score)
      std::abort();
  return 0;
}
