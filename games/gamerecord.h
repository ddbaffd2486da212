// One game on disk and in memory: the GameSlot record, the game record
// GAMEnnnn.DAT (one slot per player) and the travel record GAMEnnnn.TIM
// (ticket, town, date and time of every move of Mr. X).
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/base/clock.h"
#include "screens/towns.h"

namespace doorkit {
class LockedFile;
}

namespace games {

inline constexpr int kSlots = 6;
inline constexpr int kMaxGameNumber = 80;
inline constexpr int kNameLength = 24;
inline constexpr std::size_t kSlotSize = 34;
/// Where a slot's fields lie in its 34 bytes (the layout: gamerecord.cpp).
inline constexpr std::size_t kSlotNumberAt = 0;
inline constexpr std::size_t kSlotNameLengthAt = 1;  // the characters follow
inline constexpr std::size_t kSlotNameAt = 2;
inline constexpr std::size_t kSlotMoveAt = 26;
inline constexpr std::size_t kSlotTownAt = 27;
inline constexpr std::size_t kSlotTicketsAt = 28;   // plane, train, bus, ship
inline constexpr std::size_t kSlotScoreAt = 32;     // two bytes, low byte first
static_assert(kSlotNameAt == kSlotNameLengthAt + 1 && kSlotMoveAt == kSlotNameAt + kNameLength);
static_assert(kSlotTownAt == kSlotMoveAt + 1 && kSlotTicketsAt == kSlotTownAt + 1);
static_assert(kSlotScoreAt == kSlotTicketsAt + screens::kTicketKinds && kSlotSize == kSlotScoreAt + 2);
/// The move number every slot gets when the game is over.
inline constexpr int kGameOverMove = 26;

/// One player's place in a game. Slot 1 is Mr. X, 2 to 6 the detectives.
struct GameSlot {
  uint8_t slot = 0;
  std::string name;  // CP437, at most 24 characters; empty: a free slot
  int8_t move = 0;
  uint8_t town = 0;
  std::array<uint8_t, screens::kTicketKinds> tickets{};  // plane, train, bus, ship
  int16_t score = 0;

  uint8_t& Tickets(screens::TicketKind kind) { return tickets[static_cast<int>(kind)]; }
  uint8_t Tickets(screens::TicketKind kind) const { return tickets[static_cast<int>(kind)]; }
  bool operator==(const GameSlot&) const = default;
};

/// The 34 bytes of a slot as stored (a name longer than 24 is cut).
std::array<uint8_t, kSlotSize> PackSlot(const GameSlot& slot);
/// A slot from its 34 stored bytes; a length byte above 24 reads as 24.
GameSlot UnpackSlot(const uint8_t* bytes);

/// The score formula: Mr. X gains per move, a detective loses per move; both
/// gain by the tickets they hold.
int16_t SlotScore(int slot_number, const GameSlot& slot);

/// The four-digit text and the four file names of a game number.
struct GameFiles {
  int number = 0;
  std::string digits;  // "0007", "0042"
  std::string dat, log, msg, tim;
};
GameFiles FilesOf(int number);

/// The in-memory game.
struct Game {
  std::array<GameSlot, kSlots> slots{};
  int player_count = 0;
  GameFiles files;
  /// The record read was no whole game record (IsWholeGameRecord): the
  /// game is never joined or played.
  bool damaged = false;

  /// Slot k, 1-6.
  GameSlot& Slot(int k) { return slots[static_cast<std::size_t>(k - 1)]; }
  const GameSlot& Slot(int k) const { return slots[static_cast<std::size_t>(k - 1)]; }
  int number() const { return files.number; }
  /// The last slot whose name is `name` exactly, or 0; an empty name matches none.
  int SlotOf(std::string_view name) const;
  /// Mr. X's move number is 26.
  bool Over() const { return Slot(1).move >= kGameOverMove; }
};

/// Empties all six slots (names, moves, towns, tickets, scores).
void Clear(Game& game);

/// Whether `bytes` are a whole game record: one to six slots of 34 bytes,
/// slot k numbered k, each name at most 24 characters long. Anything else
/// (a record torn by a crash, a file that is no game record) is damaged.
bool IsWholeGameRecord(std::string_view bytes);

/// What keeps bytes from being a whole game record (nothing for a whole one).
struct RecordDamage {
  std::size_t slots = 0;        // whole 34-byte records, also beyond the sixth
  std::size_t stray_bytes = 0;  // after the last whole record
  int misnumbered = 0;          // the first of slots 1-6 not numbered by its place; 0: none
  int long_name = 0;            // the first of slots 1-6 whose name length is above 24; 0: none
};
RecordDamage DamageOf(std::string_view bytes);
/// The damage in a few English words for the kit's log: "7 slots, 3 stray
/// bytes, slot 2 numbered 5, slot 4's name too long" (as far as they apply;
/// "no slot" for a record without one).
std::string DamageText(std::string_view bytes);

/// Fills the slots from the bytes of a game record (after Clear). Whole
/// records go into slots 1, 2, ...; records beyond the sixth and a trailing
/// partial record are ignored. The player count is the number of whole
/// records read, at most 6. `damaged` tells whether the bytes were no
/// whole game record.
void ParseGameRecord(std::string_view bytes, Game& game);

/// Scores the six slots of `game` anew (in `game` itself) and gives the
/// bytes of the full game record they make.
std::string RescoredRecordBytes(Game& game);

/// Reads GAMEnnnn.DAT of `number` into `game` (Clear first). Returns false
/// when the file cannot be opened or read; `game` is then cleared, its files
/// set, and `*err` says why: ENOENT when there is no such record, anything
/// else (EIO, ESTALE, ENOTCONN from a network file system) when it is there
/// but cannot be read just now. A record whose name is a link or no plain
/// file throws doorkit::NotPlainFile.
bool Load(Game& game, int number, int* err = nullptr);

/// Whether an errno of a failed open or read of a game file means there is
/// no such file (rather than one that cannot be read just now).
bool IsMissing(int err);

/// Recomputes the six scores and rewrites the game record atomically.
/// Returns false, silently, when the file cannot be written.
bool Save(Game& game);

/// The bytes of six slots as they are, scores included (a game's end, whose
/// scores hold their bonuses, and the sysop's editor write these).
std::string SlotBytes(const Game& game);
/// The same for the slots of those who joined (the first player_count): the
/// record as the door writes it.
std::string JoinedSlotBytes(const Game& game);

/// One game held under its record's lock for one change: reloaded, checked
/// against what the caller may do, changed, saved, while no other node can
/// change it. Locks are taken in one order everywhere: the directory
/// (starts and joins), then a game record, then its logbook, message book or
/// travel record. Never hold one while waiting for a key.
class LockedGame {
 public:
  /// Locks and reads game `number`, after completing a step that a killed
  /// door left half done. Returns nullopt when its record cannot be opened
  /// (errno in `*err`); a link or no plain file throws doorkit::NotPlainFile.
  /// The game may be damaged (game().damaged).
  static std::optional<LockedGame> Open(int number, int* err = nullptr);

  Game& game() { return game_; }
  const Game& game() const { return game_; }
  /// The record's bytes as read under the lock.
  const std::string& bytes() const { return bytes_; }
  /// What the opening did about a step a killed door had left half done
  /// (games/journal.h), for the log; empty when there was none.
  const std::string& completed_step() const { return completed_step_; }
  /// Recomputes the six scores and rewrites the record atomically; an I/O
  /// error throws doorkit::RuntimeError and leaves the old record.
  void Save();
  /// Rewrites the six slots as they are, scores included.
  void SaveAsIs();
  /// Rewrites the record with exactly these bytes.
  void Rewrite(std::string_view bytes);

 private:
  LockedGame(doorkit::LockedFile file, Game game, std::string bytes);
  std::unique_ptr<doorkit::LockedFile> file_;
  Game game_;
  std::string bytes_;
  std::string completed_step_;
};

// ---- the travel record ------------------------------------------------------

/// The nine lines of one move of Mr. X: move number, ticket word, town,
/// day, month, year, hour, minute, day of the week.
using TravelBlock = std::array<std::string, 9>;

/// The word a ticket kind is recorded with: "FLUG", "BAHN", "BUS", "BONUS".
std::string_view TicketWord(screens::TicketKind kind);

/// The blocks of a travel record's text: nine lines at a time while any
/// text is left; lines missing at the end read as empty; each line is cut
/// to 255 characters.
std::vector<TravelBlock> ParseTravelRecord(std::string_view text);

/// Reads the travel record of a game; nullopt when it cannot be opened.
std::optional<std::vector<TravelBlock>> ReadTravelRecord(const GameFiles& files);

/// The text of one block, CR LF after each line.
std::string TravelBlockText(int move, screens::TicketKind ticket, int town, const doorkit::DateTime& when);

/// Appends the block of one move of Mr. X. Returns false, silently, when
/// the file cannot be opened.
bool AppendTravelRecord(const GameFiles& files, int move, screens::TicketKind ticket, int town,
                        const doorkit::DateTime& when);

/// The text of a new game's travel record: one blank, no line end.
inline constexpr std::string_view kNewTravelRecord = " ";

}  // namespace games
