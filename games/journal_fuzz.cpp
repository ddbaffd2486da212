// Fuzz target: the game journal's reader on arbitrary bytes; what it takes
// for a journal writes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "games/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto journal = games::ParseJournal(bytes);
  if (!journal) return 0;
  for (const auto& [name, contents] : journal->step.notes)
    if (name.empty() || name.find('/') != std::string::npos) std::abort();
  // Written in the order the writer uses, it reads back the same.
  auto again = games::ParseJournal(games::JournalText(journal->step, journal->start));
  if (!again || again->step.record != journal->step.record || again->step.logbook != journal->step.logbook ||
      again->step.travel != journal->step.travel || again->step.messages != journal->step.messages ||
      again->step.notes != journal->step.notes)
    std::abort();
  return 0;
}
