// Fuzz target: the fields a player types into in a game, each with its own
// characters: the message for the message book (CP437 32-255, 72 at most,
// typed as bytes or UTF-8) and the travel agency's menu with its town
// field (digits), over a running game of six whose calling player and
// his town come from the input; and the readers of the logbook and the
// message book over books of any bytes, paged with the keys of the input.
//
// Checks: a message goes into the book as one header line and one line of
// at most 72 characters without a control byte, and the detectives' reader
// shows the book; a move takes the player only to a town his ticket kinds
// serve from where he stood, and leaves the record whole.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/fuzz_dir.h"
#include "games/gamerecord.h"
#include "play/logbook_view.h"
#include "play/travel.h"
#include "players/best_lists.h"
#include "players/player_record.h"
#include "screens/towns.h"

using doorkit::testing::WriteBytes;

namespace {

const std::string kNames[6] = {"Otto Wal", "Eva Hai", "Uwe Ast", "Ina Bach", "Kai Dorn", "Lea Eck"};
constexpr doorkit::DateTime kNow{2026, 3, 14, 6, 18, 7, 0, 0};

/// Game 1 after Mr. X's first move (in 15, by bus from 16), no detective
/// moved yet; the calling player stands in `town`.
games::Game LayDownGame(int caller_slot, int town) {
  games::Game game;
  game.files = games::FilesOf(1);
  game.player_count = 6;
  const int towns[6] = {15, 14, 24, 64, 177, 128};
  for (int k = 1; k <= 6; ++k) {
    games::GameSlot& s = game.Slot(k);
    s.slot = static_cast<uint8_t>(k);
    s.name = kNames[k - 1];
    s.move = static_cast<int8_t>(k == 1 ? 1 : 0);
    s.town = static_cast<uint8_t>(k == caller_slot ? town : towns[k - 1]);
    s.tickets = k == 1 ? std::array<uint8_t, 4>{4, 7, 11, 2} : std::array<uint8_t, 4>{4, 9, 12, 0};
    s.score = games::SlotScore(k, s);
  }
  WriteBytes(game.files.dat, games::SlotBytes(game));
  WriteBytes(game.files.log, "Fahrtenbuch\r\n");
  WriteBytes(game.files.msg, "Messagebuch\r\n");
  WriteBytes(game.files.tim,
             std::string(games::kNewTravelRecord) + games::TravelBlockText(1, screens::TicketKind::kBus, 15, kNow));
  // The player file and the best lists change only at a game's end, and
  // nothing here looks at them: laid down once.
  static const bool lists = [] {
    std::vector<players::PlayerRecord> records(6);
    for (int k = 0; k < 6; ++k) {
      records[static_cast<size_t>(k)].number = static_cast<int16_t>(k + 1);
      records[static_cast<size_t>(k)].SetName(kNames[k]);
    }
    WriteBytes(players::kPlayerFileName, players::SerializePlayerFile(records));
    const std::vector<players::BestListEntry> old(10, {"Alt", "-5000"});
    WriteBytes(players::kMysListName, players::SerializeBestList(old));
    WriteBytes(players::kDetListName, players::SerializeBestList(old));
    return true;
  }();
  (void)lists;
  return game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!doorkit::testing::InOwnTempDir("vemo-message-travel-fuzz") || size < 2) return 0;
  if (data[0] % 3 != 2 && size > 1024) return 0;  // a few fields' worth of keys
  // The first byte: what is done (0 travel, 1 the message, 2 the books'
  // readers) and the calling slot; the second: the caller's town (0: where
  // his slot stands). For the readers the rest is the logbook, up to a
  // byte 0xFF, then the message book; the keys page through them.
  const int mode = data[0] % 3;
  const bool message = mode == 1;
  const int slot = (data[0] / 3) % 6 + 1;
  const int town = data[1] == 0 || data[1] > screens::kTownCount ? 0 : data[1];
  const games::Game game = LayDownGame(slot, town == 0 ? (slot == 1 ? 15 : 14) : town);
  const std::string& caller = kNames[slot - 1];

  // The keys: bursts of bytes and silences of up to 1.27 s.
  // A caller without ANSI: the fields are the same, and the door then
  // draws no frame at every key.
  doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
  info.ansi = false;
  doorkit::testing::DoorHarness h(info);
  if (mode == 2) {
    const std::string_view books(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t cut = std::min(books.find('\xff'), books.size());
    WriteBytes(game.files.log, books.substr(0, cut));
    WriteBytes(game.files.msg, books.substr(std::min(cut + 1, books.size())));
    for (const char* key : {" ", "\x1b[B", " ", "x", " ", " ", " ", "\r", " ", " ", "q"}) h.Type(key);
    try {
      play::ReadLogbook(h.door(), game);
      play::ReadMessageBook(h.door(), game, caller);
    } catch (const doorkit::CallEnded&) {
    }
    return 0;
  }
  for (size_t pos = 2; pos < size;) {
    const uint8_t control = data[pos++];
    if (control & 0x80) {
      h.Silence((control & 0x7F) * 10);
      continue;
    }
    const size_t len = std::min<size_t>(control, size - pos);
    h.Type(std::string(reinterpret_cast<const char*>(data) + pos, len));
    pos += len;
  }
  h.Type("\r");
  try {
    if (message) {
      play::WriteMessage(h.door(), game, caller);
      play::ReadMessageBook(h.door(), game, kNames[1]);
    } else {
      play::TravelMenu(h.door(), game, slot, caller);
    }
  } catch (const doorkit::CallEnded&) {
  }

  if (message) {
    const std::string book = doorkit::ReadWholeFile(game.files.msg).value_or("");
    if (book.rfind("Messagebuch\r\n", 0) != 0) std::abort();
    const std::string added = book.substr(13);
    if (added.empty()) return 0;
    const std::string header = caller + " teilt Euch am ";
    const size_t header_end = added.find("\r\n");
    if (added.rfind(header, 0) != 0 || header_end == std::string::npos) std::abort();
    const std::string text = added.substr(header_end + 2);
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0 || text.size() - 2 > 72) std::abort();
    for (size_t i = 0; i + 2 < text.size(); ++i)
      if (static_cast<unsigned char>(text[i]) < 32) std::abort();
    return 0;
  }
  const auto record = doorkit::ReadWholeFile(game.files.dat);
  if (!record || !games::IsWholeGameRecord(*record)) std::abort();
  games::Game now;
  games::ParseGameRecord(*record, now);
  const int from = game.Slot(slot).town, to = now.Slot(slot).town;
  if (to == from) return 0;
  const screens::DestinationBlock block = screens::Destinations(from);
  bool served = false;
  for (int kind = 0; kind < screens::kTicketKinds; ++kind)
    served = served || block.IsDestination(static_cast<screens::TicketKind>(kind), to);
  if (!served) std::abort();
  return 0;
}
