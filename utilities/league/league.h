// The league's work: a board's packet made from its own files, the hub's
// merge of the boards' packets, and the runs of vemoliga on either side.
//
// A board sends its whole standing each time, never changes, so a packet
// lost, doubled or late does no harm: the hub keeps, per board, the packet
// with the highest sequence number it has taken; one with a number not
// above it is set aside. A gap in the numbers is logged (packets were
// lost on the way) and the newer one taken all the same. A board from
// which nothing has come for DROPDAYS days drops out of the league until
// it sends again.
//
// Nothing here opens a network connection: the mailer carries the files.
// Every file is written as the data files are (doorkit/files/sharedfile.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "players/best_lists.h"
#include "players/player_record.h"
#include "utilities/league/league_config.h"
#include "utilities/league/packet.h"

namespace league {

using Log = std::function<void(const std::string&)>;

/// The board's standing from its player file and best lists: every player
/// with a finished game (at most kMaxPlayers: those with the most games),
/// the named entries of both lists that hold a score.
BoardStanding StandingFrom(const std::vector<players::PlayerRecord>& records,
                           const std::vector<players::BestListEntry>& mrx,
                           const std::vector<players::BestListEntry>& detectives);

/// Enters `entry` into a league best list of at most ten, best first, by
/// the board's own rule: it passes every entry whose score is not below
/// its own; a list of fewer than ten takes it at its end.
void InsertBest(std::vector<LeagueBest>& list, const LeagueBest& entry);

/// The league made from the hub's boards that are members and have not
/// dropped out, boards by id: their lines, the players that lead either
/// ranking (kRankRows each, in board and file order), and both best lists.
LeagueView Merge(const HubState& state, const LeagueConfig& config);

/// One role's ranking as every list of the door ranks: the players with a
/// finished game in that role, highest average first (equal averages in
/// the order given), the first `rows`.
std::vector<const LeaguePlayer*> Ranking(const std::vector<LeaguePlayer>& players, players::Role role,
                                         std::size_t rows);

/// What became of one packet at the hub.
struct Taken {
  bool accepted = false;
  std::string board;
  std::string why;  // set aside: the reason
};

/// Checks one packet from the inbound directory and takes it into `state`
/// where it is newer than what the hub has of its board. `now` is the
/// hub's clock (seconds since 1970).
Taken TakeBoardPacket(HubState& state, const LeagueConfig& config, std::string_view packet, int64_t now,
                      const Log& log);

/// Marks the boards silent for more than the configured days as dropped out.
void DropSilentBoards(HubState& state, const LeagueConfig& config, int64_t now, const Log& log);

/// vemoliga on a board, in the door directory: takes the newest league
/// packet from the inbound directory into VEMOLIGA.DAT, then writes the
/// board's packet into the outbound directory. Returns the exit code.
int RunBoard(const LeagueConfig& config, int64_t now, const Log& log);

/// vemoliga on the hub, in its directory: takes the boards' packets into
/// VEMOLIGA.DAT and writes each member's league packet into its outbox.
int RunHub(const LeagueConfig& config, int64_t now, const Log& log);

/// The league a board holds (its VEMOLIGA.DAT in `dir`); nullopt when it
/// has none yet or it cannot be read.
std::optional<LeagueView> ReadBoardLeague(const std::string& dir = "");

/// Where set-aside packets go: "bad" in the inbound directory.
std::string BadDirectory(const LeagueConfig& config);

}  // namespace league
