// Every cell the door changes on a screen it has shown lies inside one of
// that screen's fields in screens::kScreens.
//
// Each case runs door routines in-process with the built screen files and
// prepared data files, then replays the bytes the door wrote on its screen
// (all of them, also what the caller never gets because it was covered
// before a flush): the screen files are found in that stream, and every
// byte written after a screen file and before the next is fed one at a
// time, so a cell written and later blanked again counts too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/terminal/screen.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/file_bytes.h"
#include "doorkit/testing/work_dir.h"
#include "doorkit/testing/written_replay.h"
#include "screens/display_codes.h"
#include "frontend/main_menu.h"
#include "frontend/door_startup.h"
#include "games/gamerecord.h"
#include "players/best_lists.h"
#include "players/player_record.h"
#include "screens/fields.h"

namespace frontend {
namespace {

namespace fs = std::filesystem;
using doorkit::testing::WriteFileBytes;
using doorkit::operator""_cp;
using doorkit::testing::DoorHarness;

const fs::path kGraph = fs::path(VEMO_BINARY_DIR) / "door" / "GRAPH";
const std::string kCaller = "Erika Mustermann";


// ---- the replay ----------------------------------------------------------

using Cell = doorkit::testing::ReplayCell;
using Segment = doorkit::testing::ReplaySegment;

/// The segments of a call, and whether the replay ends on the door's own screen.
std::vector<Segment> Replay(const std::string& sent, const std::string& extension, const doorkit::Screen& door_screen,
                            bool& faithful) {
  doorkit::Screen end;
  auto segments = doorkit::testing::ReplayWritten(sent, doorkit::testing::ScreenFiles(kGraph.string(), extension),
                                                  extension == ".AVT", &end);
  faithful = true;
  for (int r = 1; r <= doorkit::Screen::kRows; ++r)
    for (int c = 1; c <= doorkit::Screen::kColumns; ++c) faithful = faithful && end.At(c, r) == door_screen.At(c, r);
  return segments;
}

/// Cells the table cannot hold: texts the door writes at the cursor,
/// where a line end takes them to column 1.
struct Exception {
  std::string_view screen;
  int row, column, width, height;
  std::string_view why;
};
const Exception kExceptions[] = {
    {"notkopf", 8, 1, 4, 1, "\"Informiere Sysop\" after two line ends, for a missing message book"},
};

bool Allowed(const std::string& screen, const Cell& cell) {
  const screens::ScreenFields* s = screens::FindScreen(screen);
  if (s == nullptr) return false;
  for (const auto& f : s->fields)
    if (screens::Contains(f, cell.column, cell.row)) return true;
  for (const auto& e : kExceptions)
    if (e.screen == screen && cell.row >= e.row && cell.row < e.row + e.height && cell.column >= e.column &&
        cell.column < e.column + e.width)
      return true;
  return false;
}

// ---- the cases -----------------------------------------------------------

struct Case {
  const char* name;
  std::function<void()> prepare;          // data files in the working directory
  std::vector<std::string> keys;          // the caller's bursts, in order
  std::function<void(doorkit::Door&)> run;
  std::vector<std::string> screens;       // screens the case must show
};

std::string Slot(int slot, const std::string& name, int move, int town) {
  games::GameSlot s;
  s.slot = static_cast<uint8_t>(slot);
  s.name = name;
  s.move = static_cast<int8_t>(move);
  s.town = static_cast<uint8_t>(town);
  s.tickets = slot == 1 ? std::array<uint8_t, 4>{4, 7, 12, 2} : std::array<uint8_t, 4>{4, 9, 12, 0};
  s.score = static_cast<int16_t>(100 * slot);
  auto b = games::PackSlot(s);
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

/// A game of `names` (slot 1 first) with every slot at `moves[k]`.
void Game(int number, const std::vector<std::string>& names, const std::vector<int>& moves) {
  std::string bytes;
  for (size_t k = 0; k < names.size(); ++k)
    bytes += Slot(static_cast<int>(k + 1), names[k], moves[std::min(k, moves.size() - 1)], 10 + number + int(k));
  WriteFileBytes(games::FilesOf(number).dat, bytes);
}

std::string Lines(int count, const std::string& stem, size_t width) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    std::string line = stem + " " + std::to_string(i) + " ";
    while (line.size() < width) line += "ab";
    text += line + "\r\n";
  }
  return text;
}

/// Games in every state the listing knows, enough to wrap rows: full and
/// running (the caller waited for or not), finished, waiting with 1 to 5
/// players, the caller as Mr. X, and one record that cannot be read.
void ManyGames() {
  const std::vector<std::string> six = {"Max Mrx", "Maximiliane Oberhausener", kCaller, "Bodo B", "Carla C", "Dirk D"};
  Game(1, six, {5, 4, 4, 5, 5, 5});                       // the caller behind: blinking
  Game(2, {"Max Mrx", "Anna A"}, {0});                    // waiting, 2 players
  Game(3, {kCaller, "Anna A", "Bodo B", "Carla C", "Dirk D"}, {0});
  Game(4, six, {26});                                     // finished
  Game(5, {kCaller, "Anna A", "Bodo B", "Carla C", "Dirk D", "Eva E"}, {3});  // Mr. X, all equal
  fs::create_directory(games::FilesOf(6).dat);           // listed, not readable
  for (int n = 7; n <= 52; ++n) {
    std::vector<std::string> names = {"Spieler " + std::to_string(n)};
    if (n % 2 == 0) names.push_back(kCaller);
    Game(n, names, {n % 3 == 0 ? 26 : 0});
  }
  for (int n = 60; n <= 66; ++n) Game(n, six, {26});
  WriteFileBytes(games::FilesOf(1).log, Lines(40, "Max Mrx benutzt am 14.3.2026 ein Bahnticket nach", 100));
  WriteFileBytes(games::FilesOf(1).msg, Lines(30, "Anna A teilt Euch am 14.3.2026 folgendes mit :", 90));
  WriteFileBytes(games::FilesOf(3).log, Lines(5, "Kurz", 10));
  WriteFileBytes(games::FilesOf(3).msg, Lines(5, "Kurz", 10));
}

void PlayersAndLists() {
  using players::PlayerRecord;
  std::vector<PlayerRecord> records;
  const char* names[] = {"Anna A", "Bodo B", kCaller.c_str(), "Carla Christiansen-Oberhausen", "Dirk D", "Eva E"};
  int number = 1;
  for (const char* name : names) {
    PlayerRecord r;
    r.number = static_cast<int16_t>(number);
    r.SetName(name);
    r.mrx = {number, 300 * number, 2000 - number, -700 + number, 150 * number};
    r.detective = {number + 2, 200 * number, 1500, -32000, 90 * number};
    records.push_back(r);
    ++number;
  }
  WriteFileBytes(players::kPlayerFileName, players::SerializePlayerFile(records));
  std::vector<players::BestListEntry> mys, det;
  for (int k = 1; k <= 10; ++k) {
    mys.push_back({std::string(30, char('A' + k)), k == 10 ? "-32768" : std::to_string(3000 - 100 * k)});
    det.push_back({"Detektiv " + std::to_string(k), k == 3 ? std::string(40, '9') : std::to_string(-100 * k)});
  }
  WriteFileBytes(players::kMysListName, players::SerializeBestList(mys));
  WriteFileBytes(players::kDetListName, players::SerializeBestList(det));
}

Call MenuCall() {
  Call call;
  call.caller_name = kCaller;
  call.max_games = 80;
  call.config.maxinit = "80";
  call.config.maxgamesplayer = "80";
  call.player.caller_name = kCaller;
  call.player.logon_record.SetName(kCaller);
  return call;
}

/// Main-menu passes until the script runs out.
std::function<void(doorkit::Door&)> Menu(Call call = MenuCall()) {
  return [call](doorkit::Door& door) mutable {
    for (;;) MainMenuPass(door, call);
  };
}

std::vector<Case> Cases() {
  Call refusing = MenuCall();
  refusing.max_games = 3;
  refusing.config.maxgamesplayer = "1";
  return {
      {"title", [] {}, {"1"}, [](doorkit::Door& door) { RunDoor(door); }, {"title"}},
      {"help", [] {}, {" ", " ", " ", " ", " ", " "}, [](doorkit::Door& door) { HelpSequence(door); },
       {"help", "karte8", "onhelp1", "onhelp5"}},
      {"main screen: listing, number prompt, start and join",
       ManyGames,
       {"W", "99\r", "W", "\r", "N", " ", " ", "M", "2\r", " ", "M", "1\r", " ", "M", "7\r", " ", "S", " ", "R"},
       Menu(),
       {"main", "sysnote"}},
      {"main screen: refusals", ManyGames, {"N", " ", "M", " "}, Menu(refusing), {"main"}},
      {"player lists and best lists", [] {
         ManyGames();
         PlayersAndLists();
       }, {"U", " ", "D", " ", "A", " "},
       Menu(), {"main", "top10mys", "top10det", "bestlist"}},
      {"best lists, the detectives' missing",
       [] {
         PlayersAndLists();
         fs::remove(players::kDetListName);
       },
       {"A", " "},
       Menu(),
       {"bestlist"}},
      {"best lists, both missing", [] {}, {"A", " "}, Menu(), {"bestlist"}},
      {"game screen: logbook, message book, message",
       ManyGames,
       {"W", "1\r", "F", " ", " ", " ", "L", " ", " ", "S", "Gruss an alle Detektive\r", "Q"},
       Menu(),
       {"main", "gamer1", "logkopf", "notkopf"}},
      {"game screen: Mr. X and a spectator are refused",
       ManyGames,
       {"W", "5\r", "L", " ", "S", "\r", "Q", "W", "2\r", "S", "F", " ", "Q"},
       Menu(),
       {"gamer1", "logkopf"}},
      {"game screen: books missing",
       [] { Game(9, {"Max Mrx", kCaller}, {0}); },
       {"W", "9\r", "F", " ", "L", " ", "Q"},
       Menu(),
       {"gamer1", "logkopf", "notkopf"}},
  };
}

class ScreenWrites : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kGraph / "main.ANS")) << "the screen files are built into " << kGraph;
    old_ = fs::current_path();
  }
  void TearDown() override { fs::current_path(old_); }

  /// Runs one case in a fresh directory and returns its segments.
  std::vector<Segment> Run(const Case& c, int index) {
    const fs::path dir = dir_ / std::to_string(index);
    fs::create_directories(dir);
    fs::copy(kGraph, dir / "GRAPH", fs::copy_options::recursive);
    WriteFileBytes(dir / "vemofang.cf1", "BOXNAME=Konfig-Box\r\nDROPFILE=DORINFO1.DEF\r\nBBSPATH=" + dir.string() +
                                       "/\r\nMAXGAMES=12\r\n");
    WriteFileBytes(dir / "DORINFO1.DEF",
                   "Mailbox Nord-West\r\nS\r\nL\r\nCOM1\r\n2400\r\n0\r\nErika\r\nMustermann\r\nX\r\n1\r\n");
    fs::current_path(dir);
    c.prepare();

    doorkit::CallInfo info = DoorHarness::DefaultInfo();
    info.program_dir = dir.string() + "/";
    doorkit::DoorTimings timings = DoorHarness::DefaultTimings();
    timings.no_pause = true;
    DoorHarness h(info, timings);
    const std::string extension = GetParam();
    std::vector<std::string> keys = c.keys;
    if (std::string_view(c.name) == "title" && extension == ".AVT") keys = {"3"};
    for (const auto& k : keys) h.Type(k);
    screens::DisplayCodes codes;
    h.door().SetTextFilter(&codes);
    if (std::string_view(c.name) != "title") h.door().SetDisplayMode(extension, false);
    try {
      c.run(h.door());
    } catch (const doorkit::CallEnded&) {
    }
    h.door().SetTextFilter(nullptr);
    bool faithful = false;
    auto segments = Replay(h.written(), extension, h.screen(), faithful);
    EXPECT_TRUE(faithful) << c.name << ": the bytes written do not give the door's screen";
    fs::current_path(old_);
    return segments;
  }

  doorkit::testing::TempDir temp_{"vemo-writes"};
  const fs::path& dir_ = temp_.dir();
  fs::path old_;
};

TEST_P(ScreenWrites, EveryChangedCellLiesInAFieldOfTheShownScreen) {
  const auto cases = Cases();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const auto segments = Run(c, static_cast<int>(i));
    std::set<std::string> shown;
    size_t written = 0;
    for (const auto& segment : segments) {
      shown.insert(segment.screen);
      written += segment.changed.size();
      std::vector<Cell> outside;
      for (const Cell& cell : segment.changed)
        if (!Allowed(segment.screen, cell)) outside.push_back(cell);
      if (outside.empty()) continue;
      std::ostringstream where;
      for (size_t n = 0; n < outside.size() && n < 12; ++n) where << " " << outside[n].column << "," << outside[n].row;
      if (outside.size() > 12) where << " ...";
      ADD_FAILURE() << "on \"" << segment.screen << "\" the door changed " << outside.size()
                    << " cells outside its fields (column,row):" << where.str();
    }
    for (const auto& name : c.screens) EXPECT_TRUE(shown.count(name)) << "\"" << name << "\" was not shown";
    EXPECT_GT(written, 0u) << "nothing was written over a screen";
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ScreenWrites, ::testing::Values(".ANS", ".AVT"),
                         [](const auto& param) { return std::string(param.param + 1); });

}  // namespace
}  // namespace frontend
