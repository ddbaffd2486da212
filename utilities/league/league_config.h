// vemoliga.cfg: whether this door belongs to a league, and how its packets
// travel. Read by vemoliga, the door (is a league there?), VEMOBULL and
// the installation check; key = value lines in the syntax of vemofang.cfg.
//
//   On a board:
//     ROLE      = BOARD
//     LEAGUE    = ELBE            ; the league's id, as the hub gives it (1-8 of A-Z, 0-9)
//     BOARD     = VEMOBOX         ; this board's id, as the hub gives it
//     BOARDNAME = Vemo-Box        ; the board's name in the league (cut to 20)
//     KEY       = 64 hex digits   ; the board's key, as the hub gives it
//     INBOUND   = /var/spool/binkd/inbound       ; where the mailer puts what it receives
//     OUTBOUND  = /var/spool/binkd/to-hub        ; a directory the mailer sends to the hub
//   On the hub:
//     ROLE      = HUB
//     LEAGUE    = ELBE
//     INBOUND   = /var/spool/binkd/inbound
//     DROPDAYS  = 14              ; a board silent this many days drops out (1 to 3650; 14 when missing)
//     MEMBER    = VEMOBOX 64-hex-key /var/spool/binkd/boxes/vemobox   ; one per board:
//                                   id, key, the directory the mailer sends to that board
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utilities/league/packet.h"

namespace league {

inline constexpr const char* kLeagueConfigName = "vemoliga.cfg";
inline constexpr const char* kLeagueFileName = "VEMOLIGA.DAT";
inline constexpr const char* kSequenceFileName = "VEMOLIGA.SEQ";
inline constexpr int kDefaultDropDays = 14;

struct Member {
  std::string board;
  Key key;
  std::string outbox;
};

struct LeagueConfig {
  enum class Role { kBoard, kHub } role = Role::kBoard;
  std::string league;
  std::string inbound, outbound;  // outbound: board only
  std::string board, board_name;  // board only
  Key key;                        // board only
  int drop_days = kDefaultDropDays;
  std::vector<Member> members;  // hub only, by id

  /// The member `id`; nullptr if none.
  const Member* FindMember(std::string_view id) const;
};

/// Reads the text of vemoliga.cfg. Every problem found goes to `problems`
/// (one line each, for the sysop); nullopt when there was any.
std::optional<LeagueConfig> ParseLeagueConfig(std::string_view text, std::vector<std::string>* problems);

/// Reads `path` (the name matched without regard to case). nullopt with
/// the problems when it cannot be read or is wrong.
std::optional<LeagueConfig> ReadLeagueConfig(const std::string& path, std::vector<std::string>* problems);

/// Whether a vemoliga.cfg is there in `dir` (with its closing slash, or empty).
bool LeagueConfigured(const std::string& dir);

}  // namespace league
