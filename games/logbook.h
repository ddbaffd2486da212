// The lines of a game's logbook GAMEnnnn.LOG and message book GAMEnnnn.MSG.
//
// Every function gives a group of lines as it is written in one go, in
// CP437, each line ended by CR LF. Names and town names are CP437 already.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/base/clock.h"
#include "screens/towns.h"

namespace games {

/// "5.3.1994": day, month, four-digit year, no leading zeros.
std::string DateText(const doorkit::DateTime& when);
/// "9:5", or "9:05" with a two-digit minute.
std::string TimeText(const doorkit::DateTime& when, bool two_digit_minute);
/// "Flugticket", "Bahnticket", "Busticket", "Schiffticket".
std::string_view TicketName(screens::TicketKind kind);

/// 82 times "─".
std::string RuleLine();
/// 26 times "─".
std::string ShortRuleLine();

// ---- logbook ------------------------------------------------------------------
std::string GameStartedLines(int game_number, std::string_view name, const doorkit::DateTime& when);
std::string PlayerJoinsLine(std::string_view name, const doorkit::DateTime& when);
/// After the join that fills the last slot.
std::string PlayBeginsLines();
std::string DetectiveMoveLine(std::string_view name, const doorkit::DateTime& when, screens::TicketKind ticket,
                              int town);
std::string CaptureLines(std::string_view detective, std::string_view mr_x, const doorkit::DateTime& when,
                         int town);
std::string MrXMoveLines(int move, const doorkit::DateTime& when, screens::TicketKind ticket);
std::string GambleLine(std::string_view name);
std::string EscapeLines(std::string_view name, const doorkit::DateTime& when);
std::string SurrenderLines(std::string_view name, int town, const doorkit::DateTime& when);

// ---- message book -------------------------------------------------------------
std::string MessageBookStartedLines(int game_number);
/// The header line with the writer's name and date, then the text.
std::string MessageLines(std::string_view name, const doorkit::DateTime& when, std::string_view text);
std::string MissedMoveLine(std::string_view name);

/// Appends a group of lines to an existing logbook or message book. Returns
/// false, silently, when the file cannot be opened; never creates it.
bool AppendGameText(const std::string& path, std::string_view lines);

}  // namespace games
