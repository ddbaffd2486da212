#include "frontend/door_startup.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/dropfile.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/line/terminal_query.h"
#include "doorkit/base/text_lines.h"
#include "screens/display_codes.h"
#include "frontend/main_menu.h"
#include "games/cleanup.h"
#include "games/directory.h"
#include "housekeeping/timeout_sweep.h"
#include "players/best_lists.h"
#include "players/player_file.h"
#include "players/player_file_view.h"
#include "players/results.h"
#include "screens/fields.h"
#include "utilities/league/league_config.h"

namespace frontend {

using namespace doorkit::colours;

using doorkit::operator""_cp;

DropFileValues ParseDoorDropFile(std::string_view contents) {
  // LF or CR LF; blanks are kept: the names are the caller's identity as
  // written, and "Hans " is another player than "Hans".
  constexpr doorkit::LineRules kDorinfoLines{.end = doorkit::LineEnd::kLf, .max_length = 255, .max_lines = 12};
  std::string lines[12];
  doorkit::LineReader reader(contents, kDorinfoLines);
  for (std::string& line : lines) line = reader.Next().value_or("");
  DropFileValues v;
  v.bbs_name = lines[0];
  v.sysop_first = lines[1];
  v.sysop_last = lines[2];
  v.comm_port = lines[3];
  v.line_speed = lines[4];
  v.network_type = static_cast<uint8_t>(doorkit::NumberFromText(lines[5]));
  v.first_name = lines[6];
  v.last_name = lines[7];
  v.town = lines[8];
  v.graphics = static_cast<uint8_t>(doorkit::NumberFromText(lines[9]));
  v.security = doorkit::Int16FromText(lines[10]);
  v.minutes_left = doorkit::Int16FromText(lines[11]);
  return v;
}

std::string MakeCallerName(const std::string& first, const std::string& last) {
  // The player's identity in the player file and the games, so the lines
  // are taken as written (the kit's own reading of the same file cuts
  // blanks and drops a missing half: that name is for its log only).
  // Hosts that know only an alias write it as first and last name
  // (ENiGMA), or as the first name with an empty last line (WWIV): the
  // blank between the halves is ours, so a missing half takes none.
  std::string name = last.empty() || first == last ? first : first.empty() ? last : first + " " + last;
  if (name.size() > 24) name.resize(24);
  return name;
}

int TitleColumn(int length) { return 40 - (length + 1) / 2; }

namespace {

constexpr const screens::Field& kTitleName = screens::ScreenField("title", "bbsname");
constexpr const screens::Field& kTitleVersion = screens::ScreenField("title", "version");
constexpr std::string_view kVersion = "Version 1.2";
static_assert(kTitleVersion.width == static_cast<int>(kVersion.size()));
// The name stands centred on column 40 of its field.
static_assert(kTitleName.column + kTitleName.width / 2 - 1 == 40);

/// Ends the call before the menu: the reason stays on the caller's screen
/// for three seconds (the host clears it as soon as the door ends), and the
/// log gets `reason`.
[[noreturn]] void EndBeforeTheMenu(doorkit::Door& door, const std::string& reason) {
  door.Log(reason);
  door.Pause(3000);
  throw doorkit::EndProgram(0, "");
}

/// The last part of a path: what the caller is shown of a file's name.
std::string FileName(const std::string& path) {
  const std::string p = doorkit::NormalizeSeparators(path);
  return p.substr(p.rfind('/') + 1);
}

/// The DORINFO files that may name the caller, in order: the configured
/// BBSPATH + DROPFILE, then the DORINFO file the kit was started with. A
/// DORINFO file that merely lies beside the kit's DOOR32.SYS is never read:
/// hosts leave old drop files in a node directory, and such a file names
/// whoever called a DORINFO door there last.
std::vector<std::string> DorinfoCandidates(const doorkit::Door& door, const config::Config& config) {
  std::vector<std::string> paths;
  if (!config.dropfile.empty()) paths.push_back(config.DropFilePath());
  const doorkit::CallInfo& kit = door.info();
  if (!kit.drop_file.empty() && kit.drop_file_is_dorinfo) paths.push_back(kit.drop_file);
  return paths;
}

bool IsBlank(std::string_view name) { return name.find_first_not_of(' ') == std::string_view::npos; }

/// Finds the caller's name (start-up steps 4 and 5): from the first DORINFO
/// file that can be read and names him, else from the kit's DOOR32.SYS
/// (its handle, or the real name), the drop file the host gave for this call. A call without a name ends here: every
/// caller would otherwise become the one blank player.
void FindCaller(doorkit::Door& door, Call& call) {
  // What was wrong with the first file tried, for the caller's message.
  std::string problem_file;
  bool problem_found = false;
  auto problem = [&](const std::string& file, bool found) {
    if (problem_file.empty()) {
      problem_file = file;
      problem_found = found;
    }
  };
  for (const std::string& path : DorinfoCandidates(door, call.config)) {
    const std::string shown = path == call.config.DropFilePath() ? call.config.dropfile : FileName(path);
    int err = 0;
    auto contents = doorkit::ReadWholeFile(doorkit::NormalizeSeparators(path), &err, doorkit::kMaxDropFileBytes);
    if (!contents) {
      door.Log("Drop file " + path +
               (err == ENOENT ? std::string(" not found")
                              : " not read: " + doorkit::UnreadableReason(doorkit::NormalizeSeparators(path), err,
                                                                          doorkit::kMaxDropFileBytes)));
      problem(shown, false);
      continue;
    }
    DropFileValues drop = ParseDoorDropFile(*contents);
    std::string name = MakeCallerName(drop.first_name, drop.last_name);
    if (IsBlank(name)) {
      door.Log("Drop file " + path + " names no caller");
      problem(shown, true);
      continue;
    }
    call.drop = std::move(drop);
    call.caller_name = std::move(name);
    call.config.boxname = call.drop.bbs_name;
    call.config.sysopfirst = call.drop.sysop_first;
    call.config.sysoplast = call.drop.sysop_last;
    return;
  }
  const doorkit::CallInfo& kit = door.info();
  if (!kit.drop_file.empty() && !kit.drop_file_is_dorinfo && !IsBlank(kit.caller_name)) {
    call.caller_name = kit.caller_name.substr(0, 24);
    return;
  }

  // Nobody to play as: say which file is missing or names nobody.
  if (!kit.drop_file.empty()) problem(FileName(kit.drop_file), true);
  if (!kit.drop_file_given.empty()) problem(FileName(kit.drop_file_given), false);
  problem("DORINFO1.DEF", false);
  door.Write("Datei :");
  door.WriteData(problem_file);
  door.WriteLn(problem_found ? " nennt keinen Anrufer !!" : " nicht gefunden !!");
  door.WriteLn("Bitte Verzeichnis überprüfen!"_cp);
  EndBeforeTheMenu(door, "No caller's name in a drop file (" + problem_file + "): call ended");
}

/// A game's end that the tidying completed (a door was killed in the
/// middle of it) leaves its results in notes: they go into the player file
/// and the best lists now, before the caller sees either. A list that is
/// missing is left missing; its notes wait for the next game's end.
void EnterResultsOfKilledDoors(doorkit::Door& door) {
  const std::pair<const char*, players::ResultFile> files[] = {
      {players::kPlayerFileName, players::ResultFile::kPlayers},
      {players::kMysListName, players::ResultFile::kMrXList},
      {players::kDetListName, players::ResultFile::kDetectiveList},
  };
  for (const auto& [name, target] : files) {
    // Without a note in the start's look at the directory there is nothing
    // to enter, and no lock to take (on a network file system a lock is
    // several round trips): a note made after that look is entered by
    // whoever next writes the file.
    if (!players::ResultsWaiting(target)) continue;
    try {
      auto file = doorkit::LockedFile::Open(name, doorkit::LockedFile::Create::kNo);
      if (!file) continue;
      const players::EntryResult done = players::EnterWaitingResults(*file, target);
      if (done.entered + done.dropped > 0)
        door.Log(std::string(name) + ": " + std::to_string(done.entered) + " results of finished games entered, " +
                 std::to_string(done.dropped) + " unreadable notes removed");
    } catch (const doorkit::NotPlainFile&) {
      // Shown to the caller where the file is read.
    } catch (const doorkit::RuntimeError& error) {
      door.Log(std::string(name) + ": waiting results not entered: " + error.detail());
    }
  }
}

}  // namespace

void ReadCallValues(doorkit::Door& door, Call& call) {
  // Configuration of this node.
  const std::string config_path = config::DoorConfigPath(door.ProgramDir(), door.NodeNumber());
  config::ConfigResult result = config::ReadConfig(config_path);
  if (result.status == config::ConfigStatus::kOpenFailed) {
    const std::string name = config_path.substr(config_path.rfind('/') + 1);
    door.WriteData(result.dos_code == doorkit::kDosFileNotFound ? "Datei " + name + " nicht gefunden !!"
                                                                : "Datei " + name + " kann nicht gelesen werden !!");
    door.WriteLn();
    door.WriteLn("Bitte informiere den Sysop.");
    door.Pause(3000);
    throw doorkit::RuntimeError(result.dos_code,
                                config_path + ": cannot open the configuration file (" +
                                    doorkit::UnreadableReason(config_path, result.os_errno,
                                                              doorkit::kMaxConfigFileBytes) +
                                    ")");
  }
  if (result.status == config::ConfigStatus::kSyntaxError) {
    for (const auto& line : result.error_lines) {
      door.WriteData(line);
      door.WriteLn();
    }
    EndBeforeTheMenu(door, "Error in the configuration file " + config_path);
  }
  call.config = result.config;

  FindCaller(door, call);

  if (!door.CallerAnsi()) {
    door.WriteLn("Sorry, dieses Online Game ist nur fuer ANSI/AVT programmiert !");
    door.WriteLn("Taste druecken !");
    door.WaitUntilKeyWaiting();
    throw doorkit::EndProgram(0, "Caller without ANSI sent away.");
  }
  call.max_games = doorkit::Int16FromText(call.config.maxgames);
  call.league = league::LeagueConfigured(door.ProgramDir());
}

void ChooseGraphics(doorkit::Door& door) {
  struct Offer {
    int row, colour;
    std::string_view text;
  };
  static constexpr Offer kOffers[] = {
      {2, 3, "Welche Grafikdarstellung wollen sie ?"},
      {4, 15, "[0] ASCII - wird (noch) nicht unterstuetzt"},
      {6, 12, "[1] ANSI - Grafik ohne Animation"},
      {8, 14, "[2] ANSI - Grafik mit Animation"},
      {10, 10, "[3] AVATAR - Grafik ohne Animation"},
      {12, 9, "[4] AVATAR - Grafik mit Animation *** the best ***"},
  };
  // What the caller's terminal said of itself at the start: its answers
  // are waited for here, before the question, a moment at most and once
  // (keys typed meanwhile are kept for the question).
  const doorkit::TerminalReport* terminal = door.TerminalAnswers();
  for (const auto& offer : kOffers) {
    if (offer.row != 2) door.SetForeground(offer.colour);
    door.MoveCursor(2, offer.row);
    door.WriteLn(offer.text);
  }
  door.SetForeground(kYellow);
  const int key = door.GetKeyFrom("01234");
  door.MoveCursor(2, 18);
  bool avatar = false;
  switch (key) {
    case '0':
      door.WriteLn("ASCII wird (noch) nicht unterstuetzt ");
      door.Pause(2000);
      throw doorkit::EndProgram(0, "Caller chose ASCII display: sent away.");
    case '1':
      door.WriteLn("ANSI - Grafik ohne Animation gewählt "_cp);
      door.SetDisplayMode(".ANS", false);
      break;
    case '2':
      door.WriteLn("ANSI - Grafik mit Animation gewählt "_cp);
      door.SetDisplayMode(".ANS", true);
      break;
    default:
      door.WriteLn(key == '3' ? "AVT - Grafik ohne Animation gewählt "_cp
                              : "AVT - Grafik mit Animation gewählt "_cp);
      door.MoveCursor(2, 19);
      // AVATAR goes on the line as it is, except to a UTF-8 terminal (the
      // kit draws those in ANSI anyway): a terminal known to draw none of it
      // gets the same screens in ANSI.
      if (terminal != nullptr && terminal->LacksAvatar() && !door.info().utf8) {
        door.WriteLn("Dein Terminal (" + std::string(terminal->terminal->name) +
                     ") kann kein AVT - weiter mit ANSI ");
        door.Log("The caller's terminal (" + std::string(terminal->terminal->name) + ", answer " +
                 doorkit::PrintableAnswer(terminal->attributes) + ") draws no AVATAR: choice [" +
                 static_cast<char>(key) + "] drawn in ANSI");
        door.SetDisplayMode(".ANS", key == '4');
      } else if (terminal != nullptr && terminal->attributes.empty() && !door.info().utf8 &&
                 !door.TerminalMovesByAvatar()) {
        // A terminal that did not say what it is gets AVATAR only once its
        // cursor has been seen to follow an AVATAR code.
        door.WriteLn("Dein Terminal meldet kein AVT - weiter mit ANSI ");
        door.Log(std::string("The caller's terminal answered nothing to ESC [ c and its cursor did not follow an AVATAR move: "
                             "choice [") + static_cast<char>(key) + "] drawn in ANSI");
        door.SetDisplayMode(".ANS", key == '4');
      } else {
        door.WriteLn("Gute Wahl - AVT codes sind wesentlich schneller ");
        avatar = true;
      }
  }
  // The door's screens have 25 rows: on fewer the rows that carry least
  // are left out (SyncTERM gave up its status line, if it could).
  if (door.TerminalRows() < doorkit::Screen::kRows) {
    door.MoveCursor(2, 21);
    door.WriteLn("Dein Terminal hat nur " + std::to_string(door.TerminalRows()) +
                 " Zeilen - bitte Statuszeile abschalten");
    door.Log("The caller's terminal has " + std::to_string(door.TerminalRows()) + " rows (" +
             (terminal != nullptr && terminal->size_from_telnet ? "telnet window size" : "cursor report") +
             "): caller warned, screens drawn without the rows that carry least");
  }
  door.Pause(2000);
  if (avatar) door.SetDisplayMode(".AVT", key == '4');
}

void RunDoor(doorkit::Door& door) {
  screens::DisplayCodes codes;
  door.SetTextFilter(&codes);
  struct Unhook {
    doorkit::Door& door;
    ~Unhook() { door.SetTextFilter(nullptr); }
  } unhook{door};

  Call call;
  ReadCallValues(door, call);

  door.ClearScreen();
  ChooseGraphics(door);

  // Title and intro.
  door.ShowGraph("title");
  door.SetForeground(kLightMagenta);
  door.MoveCursor(TitleColumn(static_cast<int>(call.config.boxname.size())), kTitleName.row);
  door.WriteData(call.config.boxname);
  door.SetForeground(kLightGreen);
  door.MoveCursor(kTitleVersion.column, kTitleVersion.row);
  door.Write(kVersion);
  door.WaitKey();
  door.ShowGraph("intro");
  door.Pause(1000);

  // The start looks up every game's files: the directory and each record
  // are read once for all of them and the first game list (again only
  // after a change of its own). On a network file system each read is a
  // round trip to the server.
  std::optional<doorkit::DirectoryListingScope> start_reads;
  start_reads.emplace();
  players::ScanAtStartup(door, call.caller_name, call.player);
  games::PrefetchGameFiles();
  try {
    games::CleanUpAfterKills(door);
  } catch (const doorkit::NotPlainFile& refused) {
    // The directory's lock file is a link or no plain file (each game's
    // own files are seen to inside): the game files stay as they are, and
    // a start or a join tells the caller at the menu why it is refused.
    // The rest of the door plays on.
    door.Log(std::string(refused.what()) + " (" + doorkit::DescribeFileAt(refused.path()) +
             "): the game files are not tidied, no game can be started or joined");
  }
  EnterResultsOfKilledDoors(door);
  housekeeping::RunTimeoutSweep(door, call.config.countdown);

  MainMenuPass(door, call, &start_reads);
  while (!call.quit) MainMenuPass(door, call);

  door.ClearScreen();
  door.WriteLn("...bis zum naechsten Mal !");
  door.Write("Zurück in die "_cp);
  door.WriteData(call.config.boxname);
  door.WriteLn();
  door.Flush();
}

}  // namespace frontend
