// The values of one call of the door, held from start-up to goodbye.
#pragma once

#include <cstdint>
#include <string>

#include "config/config.h"
#include "players/player_file.h"

namespace frontend {

/// Lines 1-12 of the DORINFO drop file, as the door keeps them.
struct DropFileValues {
  std::string bbs_name, sysop_first, sysop_last, comm_port, line_speed;
  int network_type = 0;
  std::string first_name, last_name, town;
  int graphics = 0, security = 0, minutes_left = 0;
};

struct Call {
  config::Config config;
  DropFileValues drop;
  std::string caller_name;   // CallerName: at most 24 characters
  int16_t max_games = 0;     // MAXGAMES, converted once
  players::PlayerSession player;  // the caller's place in the player file
  bool quit = false;
  bool league = false;  // a vemoliga.cfg in the door's directory: the menu offers the league (key L)
};

/// Parses the door's drop file (DORINFO layout, LF or CR LF, lines after
/// the twelfth ignored, missing lines empty or 0).
DropFileValues ParseDoorDropFile(std::string_view contents);

/// First name, one blank, last name, cut to 24 characters; the alias alone
/// when both lines hold the same alias.
std::string MakeCallerName(const std::string& first, const std::string& last);

/// The column where a text of `length` characters starts to stand centred on
/// the title screen: 40 minus half the length, halves rounded away from zero.
int TitleColumn(int length);

}  // namespace frontend
