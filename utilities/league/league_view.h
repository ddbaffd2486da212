// The league on the caller's screen (main-menu key L, only where a league
// is configured): the rankings by average of all boards, then the league's
// best lists, drawn as the board's own best lists are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "utilities/league/packet.h"

namespace doorkit {
class Door;
}

namespace league {

/// The screens of the league, needed only where one is configured.
inline constexpr std::string_view kLeagueScreens[] = {"liga", "ligabest"};

/// When the league was made, as the screens and bulletins show it
/// ("04.01.2027 16:31 UTC"); empty for a time that cannot be shown.
std::string Stand(int64_t time);

/// "Hans Meier @ Vemo-Box", cut to `width`.
std::string PlayerAtBoard(const std::string& name, const std::string& board, std::size_t width);

/// Both pages of the league from VEMOLIGA.DAT, each followed by a key.
void ShowLeague(doorkit::Door& door);

/// The main menu's line that tells the key (written over the main screen).
void ShowLeagueKey(doorkit::Door& door);

}  // namespace league
