/*
 * Tests the league at three levels: the hub's merging in memory, the parser of vemoliga.cfg, and
 * whole board and hub runs on files in a temporary directory. In memory, TakeBoardPacket checks
 * signed packets into a HubState, DropSilentBoards takes out boards by age, and Merge makes the
 * view that is sent back. On files, RunBoard writes a packet, RunHub turns the packets into one
 * signed league per member, and a second RunBoard stores it for ReadBoardLeague. Times are passed
 * in as plain seconds, so no test depends on the clock.
 */
#include "utilities/league/league.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "doorkit/testing/in_temp_dir.h"
#include "players/player_file.h"

namespace league {
namespace {

namespace fs = std::filesystem;

// The 64 digits of a key, all the same; `c` has to be a hexadecimal digit. 'a' gives 32 bytes of
// 0xaa.
std::string Hex(char c) { return std::string(64, c); }

// A hub with boards A, B and C, drop-out after 14 days.
LeagueConfig HubConfig() {
  // The directories are relative, so RunHub finds them under whatever directory is current. The
  // tests that stay in memory never touch them.
  std::vector<std::string> problems;
  auto c = ParseLeagueConfig(
      "ROLE=HUB\nLEAGUE=ELBE\nINBOUND=in\nDROPDAYS=14\n"
      "MEMBER=A " +
          Hex('a') +
          " out/a\n"
          "MEMBER=B " +
          Hex('b') +
          " out/b\n"
          "MEMBER=C " +
          Hex('c') + " out/c\n",
      &problems);
  EXPECT_TRUE(c) << (problems.empty() ? "" : problems[0]);
  return *c;
}

// The same arguments give an equal standing, time included (sequence 5 gives 1005), so tests can
// build the expected value anew and compare it whole. The one player has a single game as Mr. X
// and none as a detective.
BoardStanding Board(const std::string& id, uint32_t seq, int mrx_average) {
  BoardStanding s;
  s.board = id;
  s.name = "Box " + id;
  s.seq = seq;
  s.time = 1000 + seq;
  s.players = {{"Spieler " + id, {1, mrx_average, mrx_average, mrx_average, mrx_average}, {}}};
  s.best_mrx = {{"Spieler " + id, mrx_average}};
  return s;
}

// The key is given apart from the board's id, so that a test can sign B's standing with A's key.
std::string PacketOf(const BoardStanding& s, char key) {
  return Sign(SerializeBoardBody("ELBE", s), *KeyFromHex(Hex(key)));
}

constexpr int64_t kDay = 86400;

// Everything runs on one state in sequence: each refusal below depends on A standing at sequence 5
// after the second packet.
TEST(LeagueMerge, TheNewestStandingOfEachBoardWinsWhateverTheOrderOfArrival) {
  const LeagueConfig config = HubConfig();
  HubState state;
  state.league = "ELBE";
  std::vector<std::string> logged;
  Log log = [&](const std::string& l) { logged.push_back(l); };
  // Board A: 2 comes, then 5 (3 and 4 lost), then 4 late, then 5 again.
  EXPECT_TRUE(TakeBoardPacket(state, config, PacketOf(Board("A", 2, 100), 'a'), 10, log).accepted);
  // From 2 to 5 is a gap but no reason to refuse: a packet holds the board's whole standing, so
  // the lost ones are only logged.
  EXPECT_TRUE(TakeBoardPacket(state, config, PacketOf(Board("A", 5, 500), 'a'), 20, log).accepted);
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged.back().find("packets 3 to 4 of A never came"), std::string::npos) << logged.back();
  Taken late = TakeBoardPacket(state, config, PacketOf(Board("A", 4, 400), 'a'), 30, log);
  EXPECT_FALSE(late.accepted);
  EXPECT_NE(late.why.find("older"), std::string::npos);
  // The content differs (999 instead of 500) and the number alone decides: the first packet with
  // sequence 5 stays.
  Taken doubled = TakeBoardPacket(state, config, PacketOf(Board("A", 5, 999), 'a'), 30, log);
  EXPECT_FALSE(doubled.accepted);
  EXPECT_NE(doubled.why.find("doubled"), std::string::npos);
  // Not a member; a member's packet signed with another member's key.
  Taken stranger = TakeBoardPacket(state, config, PacketOf(Board("X", 1, 1), 'a'), 30, log);
  // X has no key in the configuration, so there is nothing to check its signature against, and the
  // reason given is the missing membership.
  EXPECT_NE(stranger.why.find("no member"), std::string::npos);
  Taken forged = TakeBoardPacket(state, config, PacketOf(Board("B", 1, 9999), 'a'), 30, log);
  EXPECT_NE(forged.why.find("signature"), std::string::npos);
  // Another league's packet under the right key.
  Taken other = TakeBoardPacket(state, config,
                                Sign(SerializeBoardBody("ODER", Board("C", 1, 1)), *KeyFromHex(Hex('c'))), 30, log);
  // The signature is right here, so only the league's name in the body can refuse the packet.
  EXPECT_NE(other.why.find("league ODER"), std::string::npos);

  // The refused packets of X, B and C have left no entry behind.
  ASSERT_EQ(state.boards.size(), 1u);
  EXPECT_EQ(state.boards[0].standing, Board("A", 5, 500));
  // Still 20, not 30: late and doubled packets do not renew the time of acceptance, so repeating
  // an old one cannot keep a silent board in the league.
  EXPECT_EQ(state.boards[0].accepted, 20);
}

TEST(LeagueMerge, RankingsAndBestListsFollowTheBoardsOwnRules) {
  const LeagueConfig config = HubConfig();
  HubState state;
  state.league = "ELBE";
  // A and B are equal at 300 to show how ties are settled, and C is ahead with 700.
  BoardStanding a = Board("A", 1, 300), b = Board("B", 1, 300), c = Board("C", 1, 700);
  a.best_mrx = {{"Hans", 1800}, {"Otto", 700}};
  b.best_mrx = {{"Erika", 1800}, {"Lisa", -5}};
  c.best_mrx = {{"Paula", 2000}};
  // A player with games as a detective only: missing from the Mr. X ranking and alone in the other
  // one.
  c.players.push_back({"Nie Detektiv", {0, 0, 0, 0, 0}, {2, 50, 30, 20, 25}});
  // The standings go straight into the state, without packets or signatures, because only Merge is
  // tested here.
  for (auto* s : {&a, &b, &c}) state.boards.push_back({*s, 0, false});
  LeagueView v = Merge(state, config);
  ASSERT_EQ(v.boards.size(), 3u);
  // C has its usual player and the detective added above.
  EXPECT_EQ(v.boards[2].players, 2u);
  auto mrx = Ranking(v.players, players::Role::kMrX, 10);
  ASSERT_EQ(mrx.size(), 3u);
  EXPECT_EQ(mrx[0]->board, "C");
  EXPECT_EQ(mrx[1]->board, "A") << "equal averages keep board order";
  EXPECT_EQ(mrx[2]->board, "B");
  auto det = Ranking(v.players, players::Role::kDetective, 10);
  ASSERT_EQ(det.size(), 1u) << "only players with a game in the role";
  // Equal scores: the earlier board's entry stays ahead (strict comparison).
  std::vector<std::string> names;
  for (const LeagueBest& e : v.best_mrx) names.push_back(e.entry.name + "@" + e.board);
  // In order 2000, 1800 from A, 1800 from B, 700 and -5: a score below zero is listed too.
  EXPECT_EQ(names, (std::vector<std::string>{"Paula@C", "Hans@A", "Erika@B", "Otto@A", "Lisa@B"}));

  // Only the leading kRankRows of each role travel back.
  state.boards[0].standing.players.assign(kRankRows + 50, {"X", {1, 1, 1, 1, 1}, {}});
  // A alone now has 50 players more than may travel, and B and C add one each; Merge has to cut
  // the ranking to kRankRows.
  v = Merge(state, config);
  EXPECT_EQ(Ranking(v.players, players::Role::kMrX, 1000).size(), kRankRows);
}

TEST(LeagueMerge, ABoardSilentTooLongDropsOutAndComesBackWhenItSends) {
  const LeagueConfig config = HubConfig();
  HubState state;
  state.league = "ELBE";
  Log log = [](const std::string&) {};
  // The fourth argument is the time of acceptance, from which the silence is counted: 0 for A and
  // day 10 for B.
  TakeBoardPacket(state, config, PacketOf(Board("A", 1, 100), 'a'), 0, log);
  TakeBoardPacket(state, config, PacketOf(Board("B", 1, 200), 'b'), 10 * kDay, log);
  // A has been silent for exactly 14 days, 1209600 seconds, and stays; one second more, in the
  // next call, is too much. B has then been silent for only 4 days.
  DropSilentBoards(state, config, 14 * kDay, log);
  EXPECT_EQ(Merge(state, config).boards.size(), 2u) << "14 days are not more than 14";
  DropSilentBoards(state, config, 14 * kDay + 1, log);
  LeagueView v = Merge(state, config);
  ASSERT_EQ(v.boards.size(), 1u);
  EXPECT_EQ(v.boards[0].board, "B");
  // The dropped board's best list entries leave with it.
  EXPECT_TRUE(v.best_mrx.size() == 1 && v.best_mrx[0].board == "B");
  // Its old packets stay refused; a new one brings it back.
  EXPECT_FALSE(TakeBoardPacket(state, config, PacketOf(Board("A", 1, 100), 'a'), 15 * kDay, log).accepted);
  // Dropping out does not forget the last sequence number. That is why packet 1 was refused just
  // above and number 2 is needed to return.
  EXPECT_TRUE(TakeBoardPacket(state, config, PacketOf(Board("A", 2, 100), 'a'), 15 * kDay, log).accepted);
  EXPECT_EQ(Merge(state, config).boards.size(), 2u);
}

TEST(LeagueConfigFile, EveryProblemIsNamed) {
  // Each text breaks a rule, and `problem` is a part of the message that has to name it.
  struct Case {
    std::string text;
    const char* problem;
  } cases[] = {
      {"ROLE=BOARD\nLEAGUE=ELBE\nINBOUND=i\nOUTBOUND=o\nBOARD=VEMOBOX\nBOARDNAME=Box\n", "KEY is missing"},
      {"ROLE=BOARD\nLEAGUE=ELBE\nINBOUND=i\nOUTBOUND=o\nBOARD=vemo.box\nBOARDNAME=Box\nKEY=" + Hex('1'),
       "BOARD must be"},
      {"ROLE=HUB\nLEAGUE=ELBE\nINBOUND=i\n", "no MEMBER"},
      {"ROLE=HUB\nLEAGUE=ELBE\nINBOUND=i\nMEMBER=A " + Hex('1') + " o\nMEMBER=A " + Hex('2') + " p\n", "twice"},
      {"ROLE=HUB\nLEAGUE=ELBE\nINBOUND=i\nDROPDAYS=0\nMEMBER=A " + Hex('1') + " o\n", "DROPDAYS"},
      {"ROLE=HUB\nLEAGUE=ELBE\nINBOUND=i\nMEMBER=A 12 o\n", "64 hexadecimal"},
      {"ROLE=MAYBE\n", "ROLE must be"},
      {"ROLE=HUB\nLEAGUE ELBE\n", "Missing '='"},
      {"ROLE=HUB\nLIGA=ELBE\n", "unknown key LIGA"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    EXPECT_FALSE(ParseLeagueConfig(c.text, &problems)) << c.text;
    bool found = false;
    // All the messages are searched, since one text can have several problems: ROLE=MAYBE also
    // lacks every other key.
    for (const std::string& p : problems) found = found || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << c.problem << " in\n" << c.text;
  }
  std::vector<std::string> problems;
  // What the parser has to put up with: a key and a role in small letters, a comment after a
  // semicolon, blanks before a value and hexadecimal digits in capitals.
  auto ok = ParseLeagueConfig(
      "role = board ; a comment\nLEAGUE=ELBE\nINBOUND=/var/in\nOUTBOUND=/var/out\n"
      "BOARD=VEMOBOX\nBOARDNAME=  Vemo-Box\nKEY=" +
          Hex('F') + "\n",
      &problems);
  ASSERT_TRUE(ok) << problems[0];
  EXPECT_EQ(ok->role, LeagueConfig::Role::kBoard);
  EXPECT_EQ(ok->board_name, "Vemo-Box");
  // 64 digits F make 32 bytes of 0xff.
  EXPECT_EQ(ok->key, Key(32, '\xff'));
}

// The runs on their files: a board's packet through a hub and back.
class LeagueRuns : public doorkit::testing::InTempDir {
 protected:
  std::vector<std::string> logged_;
  // The log keeps `this`, so the lines of every run in a test collect in logged_ until it is
  // cleared.
  Log log_ = [this](const std::string& l) { logged_.push_back(l); };

  // True when any line logged since then contains `part`.
  bool Logged(std::string_view part) const {
    for (const std::string& l : logged_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(LeagueRuns, ABoardsGameReachesAnotherBoardThroughTheHub) {
  // Board A: one player with a finished game, in its own directory.
  fs::create_directories("a");
  fs::create_directories("hub/in");
  fs::create_directories("b");
  players::PlayerRecord r;
  r.number = 1;
  r.SetName("Hans Meier");
  r.mrx = {1, 800, 800, 800, 800};
  // OUTBOUND is the hub's inbound itself, so the boards' packets arrive without a mailer. The way
  // back is done by copy_file further down.
  const std::string board_a =
      "ROLE=BOARD\nLEAGUE=ELBE\nINBOUND=in\nOUTBOUND=../hub/in\nBOARD=A\nBOARDNAME=Box A\nKEY=" + Hex('a') + "\n";
  const std::string board_b =
      "ROLE=BOARD\nLEAGUE=ELBE\nINBOUND=in\nOUTBOUND=../hub/in\nBOARD=B\nBOARDNAME=Box B\nKEY=" + Hex('b') + "\n";
  // Each run works in the current directory, so changing it is what turns the test into board A,
  // board B or the hub.
  fs::current_path(dir_ / "a");
  WriteFile("PLAYERS.DAT", players::SerializePlayerFile({r}));
  WriteFile("VEMOFANG.MYS", "Hans Meier\r\n800\r\n");
  ASSERT_EQ(RunBoard(*ParseLeagueConfig(board_a, nullptr), 100, log_), 0);
  EXPECT_EQ(ReadFile("VEMOLIGA.SEQ"), "1\r\n");
  fs::current_path(dir_ / "b");
  // B has no player file and no best lists, and its run still succeeds.
  ASSERT_EQ(RunBoard(*ParseLeagueConfig(board_b, nullptr), 100, log_), 0);

  // A stranger's file and a forged one beside them.
  fs::current_path(dir_ / "hub");
  // It claims to be A with sequence 9, newer than A's real 1, but has no signature. If it counted,
  // A's player would vanish from the league.
  WriteFile("in/JUNK.VLP", "VEMOLIGA\t1\tB\nLEAGUE\tELBE\nBOARD\tA\nSEQ\t9\n");
  ASSERT_EQ(RunHub(HubConfig(), 200, log_), 0) << ::testing::PrintToString(logged_);
  EXPECT_FALSE(Exists("in/A.VLP"));
  EXPECT_TRUE(Exists("in/bad/JUNK.VLP"));
  EXPECT_TRUE(Logged("set aside JUNK.VLP"));
  ASSERT_TRUE(Exists("out/b/B.VLL"));
  ASSERT_TRUE(Exists("out/c/C.VLL")) << "a member that has not sent yet gets the league too";

  // Board B takes its league; A's player is in it.
  fs::create_directories(dir_ / "b/in");
  // The league comes into B's inbound only now, after the hub's run, and B's second run takes it
  // in.
  fs::copy_file("out/b/B.VLL", dir_ / "b/in/B.VLL");
  fs::copy_file("out/a/A.VLL", dir_ / "b/in/A.VLL");  // not for B: its key does not fit
  fs::current_path(dir_ / "b");
  ASSERT_EQ(RunBoard(*ParseLeagueConfig(board_b, nullptr), 300, log_), 0);
  auto view = ReadBoardLeague();
  ASSERT_TRUE(view);
  // The hub's first league has number 1. Its only player is A's, because B and C have none to
  // give.
  EXPECT_EQ(view->seq, 1u);
  ASSERT_EQ(view->players.size(), 1u);
  EXPECT_EQ(view->players[0].standing.name, "Hans Meier");
  EXPECT_EQ(view->BoardName(view->players[0].board), "Box A");
  ASSERT_EQ(view->best_mrx.size(), 1u);
  // A league signed for another member is set aside like a bad packet, while B's own is removed
  // once it is stored.
  EXPECT_TRUE(Exists("in/bad/A.VLL"));
  EXPECT_FALSE(Exists("in/B.VLL"));

  // B's sequence file lost: its next number is above the one the hub took.
  fs::remove("VEMOLIGA.SEQ");
  // Starting at 1 again would make the hub refuse B's packets as doubled or old until the count
  // had caught up.
  ASSERT_EQ(RunBoard(*ParseLeagueConfig(board_b, nullptr), 350, log_), 0);
  EXPECT_EQ(ReadFile("VEMOLIGA.SEQ"), "2\r\n") << "above the 1 the hub took, not 1 again";

  // The same league again (a doubled packet) leaves the league as it is.
  const std::string held = ReadFile("VEMOLIGA.DAT");
  // The target name is free again because the earlier run removed B.VLL; copy_file would fail on
  // an existing file.
  fs::copy_file(dir_ / "hub/out/b/B.VLL", "in/B.VLL");
  ASSERT_EQ(RunBoard(*ParseLeagueConfig(board_b, nullptr), 400, log_), 0);
  EXPECT_EQ(ReadFile("VEMOLIGA.DAT"), held);
  EXPECT_TRUE(Logged("league sequence 1 again"));
}

// Every packet that must not count is set aside into bad/ with its
// reason in the log, and the league stays as it was.
TEST_F(LeagueRuns, PacketsThatMustNotCountAreSetAsideAndNamed) {
  fs::create_directories("in");
  const LeagueConfig config = HubConfig();
  // The starting point for all the cases: A at sequence 5, accepted at time 100.
  WriteFile("in/A.VLP", PacketOf(Board("A", 5, 500), 'a'));
  ASSERT_EQ(RunHub(config, 100, log_), 0);
  // Kept before the second run writes over it, to be compared at the end.
  const std::string league = ReadFile("out/b/B.VLL");
  // Sequence 6 would be new, so only the missing end can be the reason for refusing it.
  const std::string truncated = PacketOf(Board("A", 6, 600), 'a');
  struct Case {
    const char* file;
    std::string bytes;
    const char* logged;
  } cases[] = {
      {"DOUBLED.VLP", PacketOf(Board("A", 5, 999), 'a'), "set aside DOUBLED.VLP: sequence 5 again (a doubled packet)"},
      {"REPLAY.VLP", PacketOf(Board("A", 3, 300), 'a'), "set aside REPLAY.VLP: sequence 3 is older than 5"},
      {"CUT.VLP", truncated.substr(0, truncated.size() - 20), "set aside CUT.VLP: no MAC line (truncated)"},
      {"HUGE.VLP", std::string(kMaxPacketBytes + 1, 'x'), "set aside HUGE.VLP: is larger than"},
      {"FORGED.VLP", PacketOf(Board("B", 1, 9999), 'a'), "set aside FORGED.VLP: the signature does not match"},
      {"STRANGER.VLP", PacketOf(Board("X", 1, 1), 'a'), "set aside STRANGER.VLP: from X, a board that is no member"},
  };
  // All the bad files lie there together for a single run, so one of them must not keep the others
  // from being handled.
  for (const Case& c : cases) WriteFile(std::string("in/") + c.file, c.bytes);
  // Clears the lines of the first run, so that the messages checked below come from the second.
  logged_.clear();
  ASSERT_EQ(RunHub(config, 200, log_), 0);
  for (const Case& c : cases) {
    EXPECT_TRUE(Logged(c.logged)) << c.logged << "\n" << ::testing::PrintToString(logged_);
    EXPECT_TRUE(Exists(std::string("in/bad/") + c.file)) << c.file;
    EXPECT_FALSE(Exists(std::string("in/") + c.file)) << c.file;
  }
  auto state = ParseHubFile(ReadFile("VEMOLIGA.DAT"), nullptr);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->boards.size(), 1u);
  EXPECT_EQ(state->boards[0].standing, Board("A", 5, 500));
  // Not 200: none of the refused packets counts as a sign of life from A.
  EXPECT_EQ(state->boards[0].accepted, 100);
  // The league sent is the same but for its own number and time.
  auto before = ParseLeagueBody(*VerifiedBody(league, *KeyFromHex(Hex('b')), nullptr), nullptr);
  // The file is signed for B, so its body can be read only through B's key.
  auto after = ParseLeagueBody(*VerifiedBody(ReadFile("out/b/B.VLL"), *KeyFromHex(Hex('b')), nullptr), nullptr);
  ASSERT_TRUE(before && after);
  // The hub numbers each league it sends, even when no standing has changed.
  EXPECT_EQ(after->seq, before->seq + 1);
  // With number and time made equal, the comparison covers the whole rest of the league.
  after->seq = before->seq;
  after->time = before->time;
  EXPECT_EQ(*after, *before);
}

TEST_F(LeagueRuns, ADamagedHubFileIsLeftAloneAndNothingIsSent) {
  fs::create_directories("in");
  // The line for board A breaks off after its second value, so the file cannot be read as a hub's
  // state.
  WriteFile("VEMOLIGA.DAT", "VEMOLIGA\t1\tH\nLEAGUE\tELBE\nSEQ\t3\nS\tA\t1\n");
  EXPECT_NE(RunHub(HubConfig(), 0, log_), 0);
  // The hub must not start over with an empty state: it would forget the last number taken from
  // each board, and old packets would count again. The file stays byte for byte as it was.
  EXPECT_EQ(ReadFile("VEMOLIGA.DAT"), "VEMOLIGA\t1\tH\nLEAGUE\tELBE\nSEQ\t3\nS\tA\t1\n");
  // Without a state no outbox is made, so the members keep the league they have.
  EXPECT_FALSE(Exists("out"));
  EXPECT_TRUE(Logged("damaged"));
}

}  // namespace
}  // namespace league
