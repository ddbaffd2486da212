// The league as bulletins for the BBS, written by VEMOBULL beside its own
// where a league is configured: VEMOLIGA.ASC (plain CP437) and
// VEMOLIGA.ANS (with ANSI colours), CR LF lines, 80 columns at most. Both
// show the rankings by average, the league's best lists and its boards,
// each name with its board ("Hans Meier @ Vemo-Box"). Names come from the
// league's packets, which hold no control byte (utilities/league/packet.h).
#pragma once

#include <optional>
#include <string>

#include "utilities/league/packet.h"

namespace league {

inline constexpr const char* kLeagueAsciiBulletin = "VEMOLIGA.ASC";
inline constexpr const char* kLeagueAnsiBulletin = "VEMOLIGA.ANS";

/// The bulletin's bytes; `view` nullopt: the league has not come yet.
std::string LeagueBulletin(const std::optional<LeagueView>& view, bool ansi);

}  // namespace league
