/*
 * Puts packets, bodies and league files through their round trips and feeds the parsers damaged
 * variants. Sample() gives one standing, Packet() serializes and signs it, and Read() goes the
 * receiver's way: first the MAC, then the parse. Cases about forgery or damage run through Read();
 * cases about a malformed body call the parser directly, since no MAC would stop them. Many cases
 * edit the serialized text of Sample(), so its values double as search patterns.
 */
#include "utilities/league/packet.h"

#include <gtest/gtest.h>

#include <string>

namespace league {
namespace {

const Key kKey(32, '\x11');
const Key kOtherKey(32, '\x22');

// The numbers run games, sum, highest, lowest, average and agree with each other: 900 / 3 = 300
// and -40 / 2 = -20. A negative score and a role without games are included on purpose of
// coverage.
BoardStanding Sample() {
  BoardStanding s;
  s.board = "VEMOBOX";
  s.name = "Vemo-Box";
  s.seq = 7;
  s.time = 1798790400;
  s.players = {{"Hans Meier", {3, 900, 500, 100, 300}, {2, -40, 0, -40, -20}},
               {"Erika Muster", {0, 0, 0, 0, 0}, {1, 250, 250, 250, 250}}};
  s.best_mrx = {{"Hans Meier", 500}, {"Otto Normal", -300}};
  s.best_detectives = {{"Erika Muster", 250}};
  return s;
}

std::string Packet(const BoardStanding& s = Sample(), const Key& key = kKey) {
  return Sign(SerializeBoardBody("ELBE", s), key);
}

// Both steps write into one ParseError, so `why` names whichever refused and stays empty on
// success. The body is only a view, so it is parsed before a temporary packet from the caller
// ends; the standing returned owns its strings.
std::optional<BoardStanding> Read(std::string_view packet, std::string* why, const Key& key = kKey) {
  ParseError error;
  auto body = VerifiedBody(packet, key, &error);
  std::optional<BoardStanding> s;
  if (body) s = ParseBoardBody(*body, nullptr, &error);
  *why = error.why;
  return s;
}

TEST(LeaguePacket, ABoardsStandingComesBackAsItWasWritten) {
  std::string why;
  auto back = Read(Packet(), &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, Sample());
  std::string league;
  ParseBoardBody(SerializeBoardBody("ELBE", Sample()), &league, nullptr);
  EXPECT_EQ(league, "ELBE");
  auto claim = ClaimOf(Packet());
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->kind, 'B');
  EXPECT_EQ(claim->board, "VEMOBOX");
}

TEST(LeaguePacket, AForgedDamagedTruncatedOrOversizedPacketIsRefused) {
  const std::string good = Packet();
  std::string forged = good;
  // The first "900" is Hans Meier's sum: the TIME line's 1798790400 does not contain those digits
  // in a row.
  forged.replace(forged.find("900"), 3, "999");  // a better score, the old MAC
  std::string resigned = Packet(Sample(), kOtherKey);
  std::string oversized = SerializeBoardBody("ELBE", Sample());
  // Goes in before the closing "END\n" (4 bytes) and is signed afterwards, so the MAC fits and the
  // size must be the reason given.
  oversized.insert(oversized.size() - 4, std::string(kMaxPacketBytes, 'x'));
  // Cutting 10 bytes takes the LF and nine digits; cutting 65 takes the LF and all 64 digits but
  // leaves the MAC tag and its TAB.
  struct Case {
    const char* what;
    std::string packet;
    const char* why;
  } cases[] = {
      {"a changed score", forged, "signature does not match"},
      {"another board's key", resigned, "signature does not match"},
      {"cut in its MAC", good.substr(0, good.size() - 10), "truncated"},
      {"cut in its body", good.substr(0, good.size() / 2), "truncated"},
      {"no bytes", "", "truncated"},
      {"over the size limit", Sign(oversized, kKey), "larger than"},
      {"a MAC line of no hex", good.substr(0, good.size() - 65) + std::string(64, 'z') + "\n", "none"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(Read(c.packet, &why)) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

// Signed bodies that are wrong all the same: a board's vemoliga of another
// make, or one damaged before it signed.
TEST(LeaguePacket, ASignedBodyOutOfShapeIsRefusedWithItsLine) {
  const std::string body = SerializeBoardBody("ELBE", Sample());
  // Changes the first match only. A pattern that is not found makes std::string::replace throw, so
  // a case cannot quietly test the unchanged body.
  auto replace = [&](std::string_view from, std::string_view to) {
    std::string b = body;
    b.replace(b.find(from), from.size(), to);
    return b;
  };
  // The D lines stand last before END, so the added ones are in place and only their number is
  // wrong: with the one from Sample(), the tenth added is the eleventh entry.
  std::string many_best = body.substr(0, body.size() - 4);
  for (int i = 0; i < 11; ++i) many_best += "D\tX\t1\n";
  many_best += "END\n";
  std::string long_line = replace("Hans Meier\t3", std::string(kMaxLineBytes, 'a') + "\t3");
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"text after END", body + "P\tX\t1\t1\t1\t1\t1\t0\t0\t0\t0\t0\n"},
      {"END without line end", body.substr(0, body.size() - 1)},
      {"a number that is none", replace("\t900\t", "\t9x0\t")},
      {"a field missing", replace("\t-20\n", "\n")},
      {"a best list out of its place", replace("END\n", "M\tA\t1\nEND\n")},
      {"eleven best-list entries", many_best},
      {"a board id with a dot", replace("BOARD\tVEMOBOX", "BOARD\tVEMO.BOX")},
      {"sequence 0", replace("SEQ\t7", "SEQ\t0")},
      {"a sequence beyond 32 bits", replace("SEQ\t7", "SEQ\t4294967296")},
      {"an unknown line", replace("END\n", "Q\t1\nEND\n")},
      {"another version", replace("VEMOLIGA\t1", "VEMOLIGA\t2")},
      {"a line too long", long_line},
      {"a player named by control bytes only", replace("Hans Meier\t3", "\x1b\x07\t3")},
  };
  for (const Case& c : cases) {
    ParseError error;
    EXPECT_FALSE(ParseBoardBody(c.body, nullptr, &error)) << c.what;
    EXPECT_FALSE(error.why.empty()) << c.what;
  }
}

TEST(LeaguePacket, NamesAreDataControlsAndDisplayCodesTakenOutLongNamesCut) {
  // Controls go before blanks are cut, so the blank ahead of \x07 goes too. Blanks are cut again
  // after shortening: 23 A's, two blanks and B become 24 characters ending in a blank, then 23.
  // Bytes above 127 stay.
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"Hans Meier", "Hans Meier"},
      {"  Hans\x1b[2J Meier \x07", "Hans[2J Meier"},
      {"`F14Gelb`B4", "F14GelbB4"},
      {std::string(30, 'A'), std::string(24, 'A')},
      {std::string(23, 'A') + "  B", std::string(23, 'A')},
      {"\x01\x02\x7f", std::nullopt},
      {"   ", std::nullopt},
      {"M\xfc"
       "ller",
       "M\xfc"
       "ller"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanName(c.in, kMaxPlayerName), c.out) << c.in;
  BoardStanding s = Sample();
  s.players[0].name = "Hans\x1b[31m Meier";
  std::string why;
  auto back = Read(Sign(SerializeBoardBody("ELBE", s), kKey), &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->players[0].name, "Hans[31m Meier");
}

TEST(LeaguePacket, TheLeagueAndTheHubFileComeBackAsWritten) {
  LeagueView v;
  v.league = "ELBE";
  v.board = "NORD";
  v.seq = 12;
  v.time = 1798790400;
  v.boards = {{"NORD", "Nord-Box", 4, 1798780000, 1798790000, 2}, {"VEMOBOX", "Vemo-Box", 7, 1, 2, 1}};
  // One player is listed although NORD's count says 2: the count and the list need not agree.
  v.players = {{"NORD", {"Karl Klammer", {1, 10, 10, 10, 10}, {}}}};
  v.best_mrx = {{"VEMOBOX", {"Hans Meier", 500}}};
  v.best_detectives = {{"NORD", {"Karl Klammer", -3}}};
  ParseError error;
  auto back = ParseLeagueBody(SerializeLeagueBody(v), &error);
  ASSERT_TRUE(back) << error.why;
  EXPECT_EQ(*back, v);
  EXPECT_EQ(back->BoardName("VEMOBOX"), "Vemo-Box");

  HubState h;
  h.league = "ELBE";
  h.seq = 40;
  h.boards = {{Sample(), 1798790500, false}, {}};
  // The second board starts out empty; it needs an id, a name and a nonzero sequence to be read
  // back.
  h.boards[1].standing.board = "ZZZ";
  h.boards[1].standing.name = "Zett";
  h.boards[1].standing.seq = 3;
  h.boards[1].dropped = true;
  auto hub = ParseHubFile(SerializeHubFile(h), &error);
  ASSERT_TRUE(hub) << error.why;
  EXPECT_EQ(*hub, h);
  // VEMOBOX then ZZZ is ascending; swapped, the same sections are refused.
  std::swap(h.boards[0], h.boards[1]);
  EXPECT_FALSE(ParseHubFile(SerializeHubFile(h), &error)) << "boards out of order";
}

TEST(LeaguePacket, KeysAreSixtyFourHexDigits) {
  EXPECT_EQ(KeyFromHex(std::string(64, 'a')), Key(32, '\xaa'));
  EXPECT_EQ(HexOf(*KeyFromHex("00ff" + std::string(60, '1'))).substr(0, 6), "00ff11");
  EXPECT_FALSE(KeyFromHex(std::string(63, 'a')));
  // 62 digits plus "g0" make 64 characters, so only the 'g' in the last pair can refuse it.
  EXPECT_FALSE(KeyFromHex(std::string(62, 'a') + "g0"));
}

}  // namespace
}  // namespace league
