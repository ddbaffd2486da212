// Every cell that game play changes on a screen it has shown lies in one of
// that screen's fields (screens/fields.h) or, on a regional map, under a
// town's marker: the pictures may draw anything else, in ANSI and AVATAR.
//
// Each case plays the game screen in-process with the built screen files,
// then replays the bytes the door wrote on its screen (all of them, also
// what a later write covered before a flush): the screen files are found in
// the stream, and each byte after one is fed alone, so a cell written and
// later blanked again counts too. A cleared screen ends a screen's segment.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/written_replay.h"
#include "screens/display_codes.h"
#include "play/gamescreen.h"
#include "play/test_support.h"
#include "screens/fields.h"

namespace play {
namespace {

namespace fs = std::filesystem;

const fs::path kGraph = fs::path(VEMO_BINARY_DIR) / "door" / "GRAPH";

struct Case {
  const char* what;
  std::function<void(games::Game&)> state;
  std::string caller;
  std::vector<std::string> keys;
  std::vector<int> random{};
};

std::vector<Case> Cases() {
  auto mr_x_turn = [](games::Game& g) {
    for (int k = 2; k <= 6; ++k) g.Slot(k).move = 1;
  };
  return {
      {"the views of a detective", [](games::Game&) {}, "Eva Hai",
       {"P", " ", "Z", " ", "1", " ", "K", "4", "x", "O", " ", "N", " ", "!", " ", "(", " ", "R", "1", "3", "\r",
        "q", "R", "S", "A", "R", "S", "E", "R", "4", "Q"}},
      {"Mr. X waits; a spectator", [](games::Game&) {}, "Otto Wal", {"R", "K", "x", "Q"}},
      {"a game being filled", [](games::Game& g) { g.player_count = 5; g.Slot(1).move = 0; }, "Otto Wal", {"R", "Q"}},
      {"the surrender question and the warning",
       [mr_x_turn](games::Game& g) {
         mr_x_turn(g);
         g.Slot(3).town = 16;
         g.Slot(4).town = 16;
       },
       "Otto Wal", {"R", "3", "16\r", "\b\r", "\r", " ", " ", " ", "R", "3", "16\r", "\b\r", "\b\r", "Q"}},
      {"Mr. X moves", mr_x_turn, "Otto Wal", {"R", "3", "21\r", "Z", " ", "Q"}},
      {"a capture", [](games::Game&) {}, "Eva Hai", {"R", "3", "15\r", " ", " ", " ", "R", " ", "Z", " ", "Q"}},
      {"a surrender",
       [mr_x_turn](games::Game& g) {
         mr_x_turn(g);
         g.Slot(3).town = 16;
       },
       "Otto Wal", {"R", "3", "16\r", "J\r", " ", " ", "Q"}},
      {"the escape", [](games::Game& g) { for (auto& s : g.slots) s.move = 25; }, "Otto Wal",
       {"R", " ", " ", " ", "Q"}},
      {"gambles", [](games::Game&) {}, "Uwe Ast",
       {"R", "G", "B", " ", " ", " ", " ", " ", " ", "R", "G", "B", "R", "G", "Q", "Q"}, {0, 1, 2, 3, 4}},
      {"Mr. X at the gamble", mr_x_turn, "Otto Wal", {"R", "G", "B", " ", "Q"}},
  };
}

using Cell = doorkit::testing::ReplayCell;
using Segment = doorkit::testing::ReplaySegment;

std::vector<Segment> Replay(const std::string& sent, const std::string& extension) {
  return doorkit::testing::ReplayWritten(sent, doorkit::testing::ScreenFiles(kGraph.string(), extension),
                                         extension == ".AVT");
}

bool Allowed(const std::string& screen, const Cell& cell) {
  if (const screens::ScreenFields* s = screens::FindScreen(screen))
    for (const screens::Field& f : s->fields)
      if (screens::Contains(f, cell.column, cell.row)) return true;
  if (screen.rfind("karte", 0) == 0)
    for (const screens::TownMark& mark : screens::kTownMarks)
      if (mark.map == screen.back() - '0' && mark.column == cell.column && mark.row == cell.row) return true;
  return false;
}

class GameScreenWrites : public testing::SixPlayers, public ::testing::WithParamInterface<const char*> {};

TEST_P(GameScreenWrites, GamePlayWritesOnlyInTheFieldsOfTheScreenShown) {
  const std::string extension = GetParam();
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    Reset();
    c.state(game_);
    WriteFile(game_.files.dat, games::JoinedSlotBytes(game_));
    doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
    info.program_dir = std::string(VEMO_BINARY_DIR) + "/door/";
    doorkit::testing::DoorHarness h(info);
    screens::DisplayCodes codes;
    h.door().SetTextFilter(&codes);
    h.door().SetDisplayMode(extension, false);
    for (int n : c.random) h.random().Push(n);
    for (const std::string& k : c.keys) h.Type(k);
    try {
      GameScreen(h.door(), c.caller, 1);
    } catch (const doorkit::CallEnded&) {
    }
    h.door().SetTextFilter(nullptr);
    std::size_t written = 0;
    for (const Segment& segment : Replay(h.written(), extension)) {
      written += segment.changed.size();
      std::ostringstream outside;
      int count = 0;
      for (const Cell& cell : segment.changed)
        if (!Allowed(segment.screen, cell) && ++count <= 12) outside << " " << cell.column << "," << cell.row;
      EXPECT_EQ(count, 0) << "on \"" << segment.screen << "\" outside its fields (column,row):" << outside.str();
    }
    EXPECT_GT(written, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, GameScreenWrites, ::testing::Values(".ANS", ".AVT"),
                         [](const auto& param) { return std::string(param.param + 1); });

}  // namespace
}  // namespace play
