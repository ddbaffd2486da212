// The time-out sweep over game files in a fresh directory, with the date
// pinned by the harness's clock.
#include "housekeeping/timeout_sweep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "doorkit/terminal/screen.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/fakes.h"
#include "games/logbook.h"
#include "games/test_support.h"

namespace housekeeping {
namespace {

using doorkit::DateTime;
using games::FilesOf;
using games::GameSlot;

constexpr int kSun = 0, kTue = 2, kWed = 3, kFri = 5, kSat = 6;
// Saturday 14 March 2026, 9:05.
constexpr DateTime kSaturday{2026, 3, 14, kSat, 9, 5, 0, 0};

GameSlot Slot(int number, std::string name, int move, std::array<uint8_t, 4> tickets) {
  GameSlot s;
  s.slot = static_cast<uint8_t>(number);
  s.name = std::move(name);
  s.move = static_cast<int8_t>(move);
  s.town = static_cast<uint8_t>(number * 7);
  s.tickets = tickets;
  s.score = 777;  // no score the formula gives: a rewrite shows
  return s;
}

/// Mr. X at `mr_x` and detectives at the given moves, each with one ticket of every kind.
std::vector<GameSlot> Players(int mr_x, std::vector<int> detectives) {
  std::vector<GameSlot> slots = {Slot(1, "Otto Wal", mr_x, {3, 4, 5, 1})};
  const char* names[] = {"Eva Hai", "Uwe Ast", "Ina Bach", "Kai Dorn", "Lea Eck"};
  for (std::size_t k = 0; k < detectives.size(); ++k)
    slots.push_back(Slot(static_cast<int>(k + 2), names[k], detectives[k], {1, 1, 1, 1}));
  return slots;
}

/// A travel record whose last move of Mr. X (move `move`) was on `when`.
std::string TravelRecord(int move, const DateTime& when) {
  std::string text(games::kNewTravelRecord);
  for (int m = 1; m <= move; ++m) text += games::TravelBlockText(m, screens::TicketKind::kBus, 40, when);
  return text;
}

DateTime Day(int day, int weekday, int hour = 18, int minute = 30) { return {2026, 3, day, weekday, hour, minute}; }

class TimeOutSweep : public games::testing::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    h_.clock().Set(kSaturday);
  }

  void WriteGame(int number, const std::vector<GameSlot>& slots, const std::string& tim) {
    const auto files = FilesOf(number);
    std::string bytes;
    for (const GameSlot& s : slots) {
      const auto packed = games::PackSlot(s);
      bytes.append(reinterpret_cast<const char*>(packed.data()), packed.size());
    }
    WriteFile(files.dat, bytes);
    WriteFile(files.log, "Fahrtenbuch\r\n");
    WriteFile(files.msg, "Messagebuch\r\n");
    WriteFile(files.tim, tim);
  }

  std::string Files(int number) {
    const auto f = FilesOf(number);
    return ReadFile(f.dat) + "|" + ReadFile(f.log) + "|" + ReadFile(f.msg) + "|" + ReadFile(f.tim);
  }

  games::Game Load(int number) {
    games::Game game;
    EXPECT_TRUE(games::Load(game, number));
    return game;
  }

  void Sweep(std::string_view countdown) {
    RunTimeoutSweep(h_.door(), countdown);
    h_.door().Flush();
  }

  /// The caller's screen while each report stood on it (for its pause).
  std::vector<doorkit::Screen> Reports() {
    std::vector<doorkit::Screen> reports;
    for (const doorkit::Screen& screen : h_.frames())
      if (screen.RowText(1).starts_with("Zeitueberschreitung")) reports.push_back(screen);
    return reports;
  }

  static std::string Trimmed(const doorkit::Screen& s, int row) {
    std::string text = s.RowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  doorkit::testing::DoorHarness h_;
};

TEST_F(TimeOutSweep, WeekdayRule) {
  struct Case {
    const char* countdown;
    int last_weekday;
    int today;
    bool overdue;
  } cases[] = {
      {"0", kWed, kWed, true},     // on the day of Mr. X's move itself
      {"", kWed, kWed, true},      // missing: 0 days
      {"drei", kWed, kWed, true},  // no number: 0 days
      {"0", kWed, kFri, false},
      {"3", kSat, kTue, true},     // 6 + 3 = 9 becomes 2
      {" 3", kSat, kTue, true},
      {"3", kSat, kSat, false},
      {"7", kTue, kTue, true},     // 2 + 7 = 9 becomes 2
      {"2", kSun, kTue, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("COUNTDOWN '") + c.countdown + "', last " + std::to_string(c.last_weekday) +
                 ", today " + std::to_string(c.today));
    WriteGame(1, Players(4, {4, 3, 4, 4, 4}), TravelRecord(4, Day(4, c.last_weekday)));
    h_.clock().Set({2026, 3, 14, c.today, 9, 5});
    Sweep(c.countdown);
    EXPECT_EQ(Load(1).Slot(3).move, c.overdue ? 4 : 3);
  }
}

TEST_F(TimeOutSweep, NoWeekdayMatchNoTimeOutHoweverOld) {
  // A move of Saturday with COUNTDOWN 7 (6 + 7 = 13) never times out; a move
  // ten days old times out only on its target weekday.
  for (int today = 0; today < 7; ++today) {
    WriteGame(1, Players(4, {3, 3, 3, 3, 3}), TravelRecord(4, Day(7, kSat)));
    WriteGame(2, Players(4, {3, 3, 3, 3, 3}), TravelRecord(4, Day(4, kWed)));
    const std::string before1 = Files(1), before2 = Files(2);
    h_.clock().Set({2026, 3, 14, today, 9, 5});
    Sweep("7");
    EXPECT_EQ(Files(1), before1) << "today " << today;
    if (today != kWed) {
      EXPECT_EQ(Files(2), before2) << "today " << today;
    }
  }
}

TEST_F(TimeOutSweep, OneTicketTakenShipPlaneTrainBusAndTheMoveCaughtUp) {
  std::vector<GameSlot> slots = {Slot(1, "Otto Wal", 5, {3, 4, 5, 1}),
                                 Slot(2, "Eva Hai", 3, {2, 0, 0, 0}),    // two behind, two plane tickets
                                 Slot(3, "Uwe Ast", 4, {2, 1, 1, 1}),    // ship first
                                 Slot(4, "Ina Bach", 4, {0, 3, 1, 0}),   // then train
                                 Slot(5, "Kai Dorn", 4, {0, 0, 4, 0}),   // bus last
                                 Slot(6, "Lea Eck", 5, {1, 1, 1, 1})};   // not behind
  WriteGame(1, slots, TravelRecord(5, Day(11, kWed)));
  Sweep("3");

  const games::Game game = Load(1);
  const std::array<uint8_t, 4> after[] = {{3, 4, 5, 1}, {1, 0, 0, 0}, {2, 1, 1, 0}, {0, 2, 1, 0}, {0, 0, 3, 0},
                                          {1, 1, 1, 1}};
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(game.Slot(k).tickets, after[k - 1]);
    EXPECT_EQ(game.Slot(k).move, 5);
    EXPECT_EQ(game.Slot(k).score, games::SlotScore(k, game.Slot(k)));  // saved with fresh scores
  }
  EXPECT_EQ(ReadFile("GAME0001.MSG"), "Messagebuch\r\n" + games::MissedMoveLine("Eva Hai") +
                                          games::MissedMoveLine("Uwe Ast") + games::MissedMoveLine("Ina Bach") +
                                          games::MissedMoveLine("Kai Dorn"));
  // One report per overdue detective, in slot order, two seconds each.
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 4u);
  const char* names[] = {"Eva Hai", "Uwe Ast", "Ina Bach", "Kai Dorn"};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Trimmed(reports[k], 9), std::string("Updating : ") + names[k]);
  EXPECT_EQ(h_.clock().slept_ms(), 4 * 2000);
}

TEST_F(TimeOutSweep, ReportLinesAndColours) {
  WriteGame(7, Players(1, {0, 1, 1, 1, 1}), TravelRecord(1, Day(11, kWed, 9, 5)));
  h_.clock().Set({2026, 3, 14, kSat, 20, 7});
  Sweep("3");
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  const doorkit::Screen& s = reports[0];
  const char* lines[] = {"Zeitueberschreitung in Game 0007",
                         "",
                         "Aktuelles Datum : Samstag  14.3.2026",
                         "Aktuelle Zeit   : 20:7",
                         "Letzter Zug des Unbekannten :  1",
                         "am Mittwoch den 11.03.2026",
                         "Zeit  : 09:05",
                         "Countdown Settings of Sysop : 3 Tag(e)",
                         "Updating : Eva Hai",
                         ""};
  for (int row = 1; row <= 10; ++row) EXPECT_EQ(Trimmed(s, row), lines[row - 1]) << "row " << row;
  EXPECT_EQ(s.At(1, 1).attr, 12);
  for (int row = 3; row <= 9; ++row) EXPECT_EQ(s.At(1, row).attr, 14) << "row " << row;
  // Every game is announced before its check (and covered at once, before
  // the caller's screen is brought up to date).
  EXPECT_NE(h_.written().find("CHECKING : Zeitueberschreitungen !\r\nANALYSE : GAME 7\r\n"), std::string::npos);
}

TEST_F(TimeOutSweep, DetectiveWithoutTicketsGetsReportAndLineAndTheRecordStays) {
  std::vector<GameSlot> slots = Players(3, {3, 3, 3, 3, 3});
  slots[4] = Slot(5, "Kai Dorn", 2, {0, 0, 0, 0});
  WriteGame(1, slots, TravelRecord(3, Day(14, kSat)));
  const std::string record = ReadFile("GAME0001.DAT");
  Sweep("0");
  EXPECT_EQ(ReadFile("GAME0001.DAT"), record);  // nothing changed: not rewritten, scores as they were
  EXPECT_EQ(ReadFile("GAME0001.MSG"), "Messagebuch\r\nKai Dorn hat NICHT gezogen !!:-(((\r\n");
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Trimmed(Reports()[0], 9), "Updating : Kai Dorn");
}

TEST_F(TimeOutSweep, GamesNotRunningStayByteForByte) {
  // On the target weekday: Mr. X has not moved; the game is over (final
  // scores with their bonuses, not the formula's); a damaged record.
  WriteGame(1, Players(0, {0, 0}), TravelRecord(0, Day(14, kSat)));
  std::vector<GameSlot> over = Players(26, {26, 26, 26, 26, 26});
  over[0].score = 3600;
  WriteGame(2, over, TravelRecord(25, Day(14, kSat)));
  WriteGame(3, Players(4, {1, 1, 1, 1, 1}), TravelRecord(4, Day(14, kSat)));
  WriteFile("GAME0003.DAT", ReadFile("GAME0003.DAT") + "torn");
  const std::string before[] = {Files(1), Files(2), Files(3)};
  Sweep("0");
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Files(n), before[n - 1]) << "game " << n;
  EXPECT_TRUE(Reports().empty());
  for (int n = 1; n <= 3; ++n)
    EXPECT_NE(h_.written().find("ANALYSE : GAME " + std::to_string(n) + "\r\n"), std::string::npos);
}

TEST_F(TimeOutSweep, ShortRecordChecksOnlyItsSlotsAndIsNotPadded) {
  WriteGame(1, Players(3, {2, 3, 1}), TravelRecord(3, Day(14, kSat)));
  Sweep("0");
  const std::string record = ReadFile("GAME0001.DAT");
  ASSERT_EQ(record.size(), 4 * games::kSlotSize);
  const games::Game game = Load(1);
  EXPECT_EQ(game.player_count, 4);
  EXPECT_EQ(game.Slot(2).move, 3);
  EXPECT_EQ(game.Slot(4).move, 3);
  EXPECT_EQ(ReadFile("GAME0001.MSG"),
            "Messagebuch\r\n" + games::MissedMoveLine("Eva Hai") + games::MissedMoveLine("Ina Bach"));
  EXPECT_EQ(Reports().size(), 2u);
}

// A missing message book only misses its lines; one that is a link keeps
// its game from any change (a step is stored whole or not at all).
TEST_F(TimeOutSweep, UnwritableMessageBookIsLoggedAndTheSweepGoesOn) {
  WriteGame(1, Players(2, {1, 2, 2, 2, 2}), TravelRecord(2, Day(14, kSat)));
  std::filesystem::remove("GAME0001.MSG");
  WriteGame(2, Players(2, {1, 2, 2, 2, 2}), TravelRecord(2, Day(14, kSat)));
  std::filesystem::remove("GAME0002.MSG");
  std::filesystem::create_symlink("/dev/null", "GAME0002.MSG");
  WriteGame(3, Players(2, {1, 2, 2, 2, 2}), TravelRecord(2, Day(14, kSat)));
  Sweep("0");
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Load(n).Slot(2).move, n == 2 ? 1 : 2) << "game " << n;
  EXPECT_FALSE(Exists("GAME0001.MSG"));  // never made by a writer
  EXPECT_EQ(ReadFile("GAME0003.MSG"), "Messagebuch\r\n" + games::MissedMoveLine("Eva Hai"));
  const std::string log = h_.Log();
  EXPECT_NE(log.find("GAME0001.MSG cannot be opened: the missed move of 'Eva Hai' is not written"),
            std::string::npos) << log;
  EXPECT_NE(log.find("GAME0002.MSG is a symbolic link or no plain file"), std::string::npos) << log;
  EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(TimeOutSweep, TravelRecordWithoutWeekdayIsLoggedAndLeftAlone) {
  WriteGame(1, Players(2, {1, 2, 2, 2, 2}), " ");
  WriteGame(2, Players(2, {1, 2, 2, 2, 2}), TravelRecord(2, Day(14, kSat)));
  std::filesystem::remove("GAME0002.TIM");
  const std::string before[] = {Files(1), Files(2)};
  Sweep("0");
  EXPECT_EQ(Files(1), before[0]);
  EXPECT_EQ(Files(2), before[1]);
  EXPECT_NE(h_.Log().find("GAME0001.TIM gives no weekday"), std::string::npos) << h_.Log();
  EXPECT_NE(h_.Log().find("GAME0002.TIM cannot be opened"), std::string::npos) << h_.Log();
}

TEST_F(TimeOutSweep, MoveSavedWhileTheSweepWaitsIsNotUndoneNorPunished) {
  WriteGame(1, Players(4, {3, 4, 4, 4, 4}), TravelRecord(4, Day(14, kSat)));
  auto node = games::LockedGame::Open(1);  // another node, in the middle of a move
  ASSERT_TRUE(node);
  // The sweep, on a thread of its own, comes to wait for the node's lock.
  static std::promise<void> waits;
  static std::atomic<bool> told;
  waits = {};
  told = false;
  doorkit::SetLockWaitHook([] {
    if (!told.exchange(true)) waits.set_value();
  });
  std::thread sweep([&] { Sweep("0"); });
  const bool waited = waits.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  doorkit::SetLockWaitHook(nullptr);
  EXPECT_TRUE(waited);
  // The detective makes his move and the node saves it.
  node->game().Slot(2).move = 4;
  node->game().Slot(2).Tickets(screens::TicketKind::kBus) = 0;
  node->Save();
  node.reset();
  sweep.join();

  const games::Game game = Load(1);
  EXPECT_EQ(game.Slot(2).move, 4);
  EXPECT_EQ(game.Slot(2).tickets, (std::array<uint8_t, 4>{1, 1, 0, 1}));
  EXPECT_EQ(ReadFile("GAME0001.MSG"), "Messagebuch\r\n");
}

}  // namespace
}  // namespace housekeeping
