/*
 * Checks how a game is stored and read back: slots and scores, file names, game records, saving
 * with and without the lock, line splitting and the travel record. Records builds its bytes with
 * PackSlot, so the parser and file tests rest on the layout that the first test spells out byte by
 * byte. Tests on the InTempDir fixture go through files, the others work on values in memory.
 */
#include "games/gamerecord.h"

#include <gtest/gtest.h>

#include "doorkit/files/sharedfile.h"
#include "games/test_support.h"
#include "games/textfile.h"

namespace games {
namespace {

using testing::InTempDir;
using testing::MakeSlot;

TEST(GameSlot, PacksFieldByField) {
  GameSlot s;
  s.slot = 3;
  s.name = "Otto Wal";
  // The negative move and the town above 127 tell signed from unsigned bytes: -2 is stored as
  // 0xFE, and 189 must not come back negative.
  s.move = -2;
  s.town = 189;
  s.tickets = {4, 9, 12, 1};
  s.score = -1234;
  auto b = PackSlot(s);
  ASSERT_EQ(b.size(), 34u);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1], 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[2]), 8), "Otto Wal");
  EXPECT_EQ(b[10], 0);  // behind the name
  EXPECT_EQ(b[26], 0xFE);
  EXPECT_EQ(b[27], 189);
  EXPECT_EQ(b[28], 4);
  EXPECT_EQ(b[29], 9);
  EXPECT_EQ(b[30], 12);
  EXPECT_EQ(b[31], 1);
  EXPECT_EQ(b[32], 0x2E);  // -1234 = 0xFB2E
  EXPECT_EQ(b[33], 0xFB);
  EXPECT_EQ(UnpackSlot(b.data()), s);
}

TEST(GameSlot, NameIsCutAt24BothWays) {
  GameSlot s = MakeSlot(1, std::string(30, 'x'));
  auto b = PackSlot(s);
  EXPECT_EQ(b[1], 24);
  EXPECT_EQ(UnpackSlot(b.data()).name, std::string(24, 'x'));
  // Taken at its word, a length of 200 would read far beyond the 34 bytes of the slot.
  b[1] = 200;  // a damaged length byte
  EXPECT_EQ(UnpackSlot(b.data()).name.size(), 24u);
}

// The rows fix the weights: 20 a plane, 10 a train, 5 a bus and 30 a ship ticket, 65 for one of
// each. Mr. X gains 100 a move; a detective starts from 1250 and loses 50 a move, so slot 4 at
// move 10 has 1250 - 500 + 65 = 815. The third row, 19175, is the largest and still fits 16 bits.
TEST(GameSlot, ScoreFormula) {
  struct Case {
    int slot, move, plane, train, bus, ship, score;
  } cases[] = {
      {1, 0, 4, 7, 12, 2, 80 + 70 + 60 + 60},
      {1, 25, 0, 0, 0, 0, 2500},
      {1, 26, 255, 255, 255, 255, 2600 + 65 * 255},
      {2, 0, 4, 9, 12, 0, 1250 + 80 + 90 + 60},
      {6, 26, 0, 0, 0, 0, 1250 - 1300},
      {4, 10, 1, 1, 1, 1, 1250 - 500 + 65},
  };
  for (const Case& c : cases) {
    GameSlot s;
    s.move = static_cast<int8_t>(c.move);
    s.tickets = {static_cast<uint8_t>(c.plane), static_cast<uint8_t>(c.train), static_cast<uint8_t>(c.bus),
                 static_cast<uint8_t>(c.ship)};
    EXPECT_EQ(SlotScore(c.slot, s), c.score) << "slot " << c.slot << " move " << c.move;
  }
}

TEST(GameFiles, FourDigitTextAndNames) {
  EXPECT_EQ(FilesOf(7).digits, "0007");
  EXPECT_EQ(FilesOf(9).digits, "0009");
  EXPECT_EQ(FilesOf(10).digits, "0010");
  EXPECT_EQ(FilesOf(80).digits, "0080");
  GameFiles f = FilesOf(42);
  EXPECT_EQ(f.dat, "GAME0042.DAT");
  EXPECT_EQ(f.log, "GAME0042.LOG");
  EXPECT_EQ(f.msg, "GAME0042.MSG");
  EXPECT_EQ(f.tim, "GAME0042.TIM");
}

// A well-formed run of `count` slots, slot k numbered k and named "Spieler k". Counts above six
// are allowed, to make overlong records.
std::string Records(int count) {
  std::string bytes;
  for (int k = 1; k <= count; ++k) {
    auto b = PackSlot(MakeSlot(k, "Spieler " + std::to_string(k)));
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

// The count comes from whole 34-byte slots: 33 bytes give none, 3 * 34 + 20 = 122 bytes give
// three, and eight slots stop at six.
TEST(GameRecord, ParseShortPartialAndOverlongRecords) {
  struct Case {
    std::string bytes;
    int players;
  } cases[] = {
      {"", 0},
      {std::string(33, 'x'), 0},
      {Records(1), 1},
      {Records(3) + std::string(20, '\xff'), 3},
      {Records(6), 6},
      {Records(8), 6},
  };
  for (const Case& c : cases) {
    Game g;
    // A fresh Game is empty anyway, so only names left from before can show that parsing clears
    // the slots it does not fill.
    for (int k = 1; k <= 6; ++k) g.Slot(k).name = "stale";
    ParseGameRecord(c.bytes, g);
    EXPECT_EQ(g.player_count, c.players) << c.bytes.size();
    for (int k = 1; k <= 6; ++k) {
      if (k <= c.players) {
        EXPECT_EQ(g.Slot(k).name, "Spieler " + std::to_string(k));
      } else {
        EXPECT_EQ(g.Slot(k).name, "") << "slot " << k << " of " << c.bytes.size();
      }
    }
  }
}

// Slots 3 to 6 are free here and have empty names; an empty name that matched one would give its
// caller a place in the game.
TEST(GameRecord, EmptySlotMatchesNoCaller) {
  Game g;
  ParseGameRecord(Records(2), g);
  EXPECT_EQ(g.SlotOf(""), 0);
  EXPECT_EQ(g.SlotOf("Spieler 2"), 2);
  EXPECT_EQ(g.SlotOf("spieler 2"), 0);
}

using GameRecordFiles = InTempDir;

TEST_F(GameRecordFiles, LoadAndSave) {
  Game g;
  // A failed Load still sets the file names, and leaves no players.
  EXPECT_FALSE(Load(g, 7));
  EXPECT_EQ(g.files.digits, "0007");
  EXPECT_EQ(g.player_count, 0);

  WriteFile("game0007.dat", Records(5));  // found whatever the case
  ASSERT_TRUE(Load(g, 7));
  EXPECT_EQ(g.player_count, 5);

  WriteFile("game0007.dat", Records(5) + [] {
    auto b = PackSlot(MakeSlot(6, "Neuer"));
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
  }());
  ASSERT_TRUE(Load(g, 7));
  EXPECT_EQ(g.player_count, 6);
  EXPECT_EQ(g.Slot(6).name, "Neuer");

  g.Slot(1).move = 3;
  g.Slot(2).move = 2;
  ASSERT_TRUE(Save(g));
  // The ticket part, 80 + 90 + 60, comes from the tickets MakeSlot hands out. Save must put the
  // new scores into `g` itself, not only into the file.
  EXPECT_EQ(g.Slot(1).score, 300 + 80 + 90 + 60);
  EXPECT_EQ(g.Slot(2).score, 1250 - 100 + 80 + 90 + 60);
  std::string bytes = ReadFile("game0007.dat");
  ASSERT_EQ(bytes.size(), 6 * 34u);
  Game again;
  ParseGameRecord(bytes, again);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(again.Slot(k), g.Slot(k));
}

// A change under the lock: the score formula on Save, the scores as they
// are on SaveAsIs (a game's end keeps its bonuses).
TEST_F(GameRecordFiles, LockedGameSavesWithOrWithoutTheFormula) {
  WriteFile("GAME0003.DAT", Records(6));
  {
    // The block destroys the holder before Load runs, so the values checked after it come from the
    // file and not from the held game.
    auto held = LockedGame::Open(3);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->game().player_count, 6);
    EXPECT_EQ(held->bytes(), Records(6));
    held->game().Slot(2).move = 1;
    held->Save();
    EXPECT_EQ(held->game().Slot(2).score, 1250 - 50 + 80 + 90 + 60);
    // The formula gives 1430 for this slot, so -700 survives in the file only if SaveAsIs does not
    // score again.
    held->game().Slot(2).score = -700;
    held->SaveAsIs();
  }
  Game g;
  ASSERT_TRUE(Load(g, 3));
  EXPECT_EQ(g.Slot(2).score, -700);
  EXPECT_EQ(g.Slot(2).move, 1);
  int err = 0;
  EXPECT_FALSE(LockedGame::Open(4, &err));
  EXPECT_EQ(err, ENOENT);
}

// CR LF counts as one line end, a lone CR or LF as one too, and an end after the last line opens
// no further line. What exceeds the limit is dropped, not carried into the next line.
TEST(TextLines, LineEndsAndCutting) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitTextLines("", 10), V{});
  EXPECT_EQ(SplitTextLines(" ", 10), V{" "});
  EXPECT_EQ(SplitTextLines("a\r\nb\r\n", 10), (V{"a", "b"}));
  EXPECT_EQ(SplitTextLines("a\nb\rc\r\n\r\nd", 10), (V{"a", "b", "c", "", "d"}));
  EXPECT_EQ(SplitTextLines("0123456789abc\r\nx", 10), (V{"0123456789", "x"}));
}

// The single blank is text, so it makes a block, while an empty record makes none.
TEST(TravelRecord, NewRecordIsOneBlockOfABlank) {
  auto blocks = ParseTravelRecord(kNewTravelRecord);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0][0], " ");
  for (int i = 1; i < 9; ++i) EXPECT_EQ(blocks[0][static_cast<std::size_t>(i)], "");
  EXPECT_TRUE(ParseTravelRecord("").empty());
}

using TravelRecordFiles = InTempDir;

TEST_F(TravelRecordFiles, BlocksAppendedPerMove) {
  GameFiles f = FilesOf(3);
  EXPECT_FALSE(AppendTravelRecord(f, 1, screens::TicketKind::kBus, 5, {}));
  EXPECT_FALSE(Exists(f.tim));  // appending never creates it
  EXPECT_FALSE(ReadTravelRecord(f));

  WriteFile(f.tim, std::string(kNewTravelRecord));
  // Year, month, day, weekday, hour, minute: the block below writes them as day 5, month 3, 1994,
  // 9, 5 and weekday 6.
  doorkit::DateTime when{1994, 3, 5, 6, 9, 5, 0, 0};
  ASSERT_TRUE(AppendTravelRecord(f, 1, screens::TicketKind::kShip, 116, when));
  // The new record's blank has no line end, so the first move number lands behind it and reads "
  // 1"; later blocks start on a line of their own and read "2".
  EXPECT_EQ(ReadFile(f.tim), " 1\r\nBONUS\r\n116\r\n5\r\n3\r\n1994\r\n9\r\n5\r\n6\r\n");
  when.weekday = 0;
  ASSERT_TRUE(AppendTravelRecord(f, 2, screens::TicketKind::kPlane, 16, when));
  auto blocks = ReadTravelRecord(f);
  ASSERT_TRUE(blocks);
  ASSERT_EQ(blocks->size(), 2u);
  EXPECT_EQ((*blocks)[0][0], " 1");
  EXPECT_EQ((*blocks)[1], (TravelBlock{"2", "FLUG", "16", "5", "3", "1994", "9", "5", "0"}));

  WriteFile(f.tim, " 1\r\nBAHN\r\n7");  // cut short: the rest reads empty
  blocks = ReadTravelRecord(f);
  ASSERT_EQ(blocks->size(), 1u);
  EXPECT_EQ((*blocks)[0], (TravelBlock{" 1", "BAHN", "7", "", "", "", "", "", ""}));
}

TEST(TravelRecord, TicketWords) {
  EXPECT_EQ(TicketWord(screens::TicketKind::kPlane), "FLUG");
  EXPECT_EQ(TicketWord(screens::TicketKind::kTrain), "BAHN");
  EXPECT_EQ(TicketWord(screens::TicketKind::kBus), "BUS");
  EXPECT_EQ(TicketWord(screens::TicketKind::kShip), "BONUS");
}

}  // namespace
}  // namespace games
