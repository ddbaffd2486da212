// League packets: what a board sends its hub (the board's whole standing)
// and what the hub sends each board back (the league), and the league
// files kept between runs.
//
// A packet is a text of LF-ended lines whose fields are separated by one
// TAB; its last line is the MAC over every byte before it:
//
//     VEMOLIGA<TAB>1<TAB>B              magic, format version, kind (B board, L league)
//     LEAGUE<TAB>ELBE                   the league's id
//     BOARD<TAB>VEMOBOX                 B: the sender; L: the board it is for
//     SEQ<TAB>17                        the sender's sequence number, 1 to 4294967295
//     TIME<TAB>1798790400               when it was written (seconds since 1970, UTC)
//   kind B:
//     NAME<TAB>Vemo-Box                 the board's name as callers see it
//     P<TAB>name<TAB>10 numbers         one player: Mr. X games, sum, highest,
//                                       lowest, average, then the same as detective
//     M<TAB>name<TAB>score              the Mr. X best list, best first
//     D<TAB>name<TAB>score              the detectives' best list, best first
//   kind L:
//     B<TAB>id<TAB>seq<TAB>time<TAB>accepted<TAB>players<TAB>name
//                                       one board of the league and its last packet
//     P<TAB>board<TAB>name<TAB>10 numbers   the players that the rankings show
//     M<TAB>board<TAB>name<TAB>score    the league's best lists, best first
//     D<TAB>board<TAB>name<TAB>score
//   both:
//     END
//     MAC<TAB>64 hex digits             HMAC-SHA-256 of the bytes before this line,
//                                       under the key the hub gave the board
//
// Ids of leagues and boards are 1 to 8 of A-Z and 0-9, so a board's
// packet file name "<board>.VLP" and the hub's "<board>.VLL" are DOS 8.3
// names. Numbers are decimal, a '-' may lead, nothing else. Names are
// data: a byte below 32, DEL (127) or the backtick (which starts a display
// code) is taken out, blanks at either end are cut, and what is left is
// cut to 24 characters (board names to 20); a name with nothing left
// makes the line refused. A packet is at most kMaxPacketBytes; a line more
// than kMaxLineBytes, more than kMaxPlayers players, kMaxBoards boards or
// ten entries of a best list, a field missing or too many, an unknown tag
// or a line out of its place make the whole packet refused.
//
// The league files keep the same lines without the MAC: the board's
// VEMOLIGA.DAT is the body of the last league packet it took (kind L);
// the hub's is kind H, one section per board it took a packet from:
//
//     VEMOLIGA<TAB>1<TAB>H
//     LEAGUE<TAB>ELBE
//     SEQ<TAB>40                        the hub's last sequence number
//     S<TAB>id<TAB>seq<TAB>time<TAB>accepted<TAB>dropped (0 or 1)<TAB>name
//     P ... M ... D ...                 that board's lines as in its packet
//     END
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_record.h"

namespace league {

inline constexpr std::size_t kMaxPacketBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxLineBytes = 512;
inline constexpr std::size_t kMaxPlayers = 20'000;
inline constexpr std::size_t kMaxBoards = 250;
inline constexpr std::size_t kMaxIdLength = 8;
inline constexpr std::size_t kMaxPlayerName = 24;
inline constexpr std::size_t kMaxBoardName = 20;
inline constexpr std::size_t kBestEntries = 10;
inline constexpr std::size_t kKeyBytes = 32;
/// The players of each role the league packet carries for the rankings.
inline constexpr std::size_t kRankRows = 100;
/// A hub's league file holds every board's standing.
inline constexpr std::size_t kMaxHubFileBytes = kMaxBoards * kMaxPacketBytes;

using Key = std::string;  // kKeyBytes raw bytes

/// Whether `id` is 1 to 8 of A-Z and 0-9.
bool ValidId(std::string_view id);
/// A name as data (see above): nullopt when nothing is left.
std::optional<std::string> CleanName(std::string_view name, std::size_t max_length);
/// A key from 64 hexadecimal digits; nullopt for anything else.
std::optional<Key> KeyFromHex(std::string_view hex);
std::string HexOf(std::string_view bytes);

struct PlayerStanding {
  std::string name;
  players::RoleStats mrx, detective;
  bool operator==(const PlayerStanding&) const = default;
};

struct BestEntry {
  std::string name;
  int score = 0;
  bool operator==(const BestEntry&) const = default;
};

/// A board's whole standing, as it sends it.
struct BoardStanding {
  std::string board;  // id
  std::string name;
  uint32_t seq = 0;
  int64_t time = 0;
  std::vector<PlayerStanding> players;
  std::vector<BestEntry> best_mrx, best_detectives;
  bool operator==(const BoardStanding&) const = default;
};

/// One board as the league lists it.
struct BoardInfo {
  std::string board, name;
  uint32_t seq = 0;
  int64_t time = 0, accepted = 0;
  uint32_t players = 0;
  bool operator==(const BoardInfo&) const = default;
};

struct LeaguePlayer {
  std::string board;  // id
  PlayerStanding standing;
  bool operator==(const LeaguePlayer&) const = default;
};

struct LeagueBest {
  std::string board;
  BestEntry entry;
  bool operator==(const LeagueBest&) const = default;
};

/// The league as the hub sends it to one board.
struct LeagueView {
  std::string league, board;  // board: the one it is for
  uint32_t seq = 0;           // the hub's
  int64_t time = 0;
  std::vector<BoardInfo> boards;
  std::vector<LeaguePlayer> players;
  std::vector<LeagueBest> best_mrx, best_detectives;
  bool operator==(const LeagueView&) const = default;

  /// The display name of board `id` (the id itself when not listed).
  std::string BoardName(std::string_view id) const;
};

/// A board section of the hub's league file.
struct HubBoard {
  BoardStanding standing;
  int64_t accepted = 0;  // hub clock, when its last packet was taken
  bool dropped = false;  // silent too long: not in the league
  bool operator==(const HubBoard&) const = default;
};

struct HubState {
  std::string league;
  uint32_t seq = 0;
  std::vector<HubBoard> boards;  // by id
  bool operator==(const HubState&) const = default;
};

/// Why a text was refused; empty `why` means it was taken.
struct ParseError {
  std::string why;
};

// Bodies (without the MAC line).
std::string SerializeBoardBody(const std::string& league, const BoardStanding& standing);
std::string SerializeLeagueBody(const LeagueView& view);
std::string SerializeHubFile(const HubState& state);

/// A board's body; `league` filled from its LEAGUE line.
std::optional<BoardStanding> ParseBoardBody(std::string_view body, std::string* league, ParseError* error);
std::optional<LeagueView> ParseLeagueBody(std::string_view body, ParseError* error);
std::optional<HubState> ParseHubFile(std::string_view text, ParseError* error);

/// The body followed by its MAC line.
std::string Sign(std::string_view body, const Key& key);

/// What the header of a packet says, read before the MAC is checked (to
/// know whose key checks it). Nothing of it is trusted.
struct Claim {
  char kind = 0;
  std::string board;
};
/// The kind and BOARD of a packet's first lines; nullopt when they are not there.
std::optional<Claim> ClaimOf(std::string_view packet);

/// Splits a packet into its body and checks the MAC under `key`.
/// nullopt with the reason when it is too large, has no MAC line or the
/// MAC does not match.
std::optional<std::string_view> VerifiedBody(std::string_view packet, const Key& key, ParseError* error);

}  // namespace league
