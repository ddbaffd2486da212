/*
 * Checks the scanner that lifts a terminal's answers out of the caller's keys, the lookup that
 * names a terminal by its answer, and the query that asks the questions and waits. Scanner cases
 * feed bytes in chunks and compare what is left as keys with what was taken as attributes, rows
 * and columns. Query cases run on a scripted line: its shared state holds the steps to come and
 * the bytes sent, and a fake clock shows how long a wait took. The last case puts a telnet decoder
 * in between, where the window size can come from the client instead of a cursor report.
 */
#include "doorkit/line/terminal_query.h"

#include <gtest/gtest.h>

#include <vector>

#include "doorkit/line/telnet.h"
#include "doorkit/testing/fakes.h"

namespace doorkit {
namespace {

using testing::FakeClock;
using testing::ScriptedLine;

constexpr std::string_view kSyncTerm = "\x1b[=67;84;101;114;109;1;332c";
constexpr std::string_view kXterm = "\x1b[?64;1;2;6;9;15;18;21;22c";

TEST(AnswerScanner, TakesTheAnswersOutAndKeepsEveryKey) {
  // The keys are what must be left over once the answers are out: "4", an answer, "5", a report
  // and "6" leave "456". Rows and columns stay 0 where no report is taken.
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::string keys;
    std::string attributes;
    int rows, columns;
  };
  const std::string sync(kSyncTerm);
  const Case cases[] = {
      {"SyncTERM", {sync + "\x1b[24;80R"}, "", sync, 24, 80},
      {"keys before, between and after", {"4" + sync + "5\x1b[25;80R6"}, "456", sync, 25, 80},
      {"split anywhere", {"\x1b", "[=67;84", ";101;114;109;1;332c\x1b[2", "4;8", "0R"}, "", sync, 24, 80},
      {"qodem's three bytes, then its report", {"\x1b[?\x1b[24;80R"}, "", "\x1b[?", 24, 80},
      {"qodem's three bytes, then a key", {"\x1b[?x"}, "x", "\x1b[?", 0, 0},
      {"qodem's three bytes, then a typed c", {"\x1b[?c"}, "c", "\x1b[?", 0, 0},
      {"xterm", {std::string(kXterm)}, "", std::string(kXterm), 0, 0},
      {"cursor keys pass", {"\x1b[A\x1b[D\x1b[1~"}, "\x1b[A\x1b[D\x1b[1~", "", 0, 0},
      {"Escape before Escape", {"\x1b\x1b[24;80R"}, "\x1b", "", 24, 80},
      {"a second report is keys", {"\x1b[24;80R\x1b[1;1R"}, "\x1b[1;1R", "", 24, 80},
      {"no answer: CSI 0 c", {"\x1b[0c"}, "\x1b[0c", "", 0, 0},
      {"a report without column", {"\x1b[24R"}, "\x1b[24R", "", 0, 0},
      {"endless digits", {"\x1b[" + std::string(80, '1') + "R"}, "\x1b[" + std::string(80, '1') + "R", "", 0, 0},
      {"umlauts and 255", {"\x84\x94\xff"}, "\x84\x94\xff", "", 0, 0},
  };
  for (const Case& c : cases) {
    AnswerScanner s;
    // Both kinds are awaited, the attributes first and the cursor report second. With neither
    // awaited the scanner would pass the answers through as keys.
    s.Expect(true, true);
    std::string keys;
    for (const std::string& chunk : c.chunks) s.Feed(chunk, keys);
    // Settles what is still held at the end of the input, which a scanner that waits for more
    // bytes has not yet given out.
    s.Flush(keys);
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(s.attributes(), c.attributes) << c.what;
    EXPECT_EQ(s.rows(), c.rows) << c.what;
    EXPECT_EQ(s.columns(), c.columns) << c.what;
  }
}

// A broken answer to ESC [ c never reaches the door as keys: it is dropped
// whole, however it is cut, and the keys around it stay.
TEST(AnswerScanner, ABrokenAnswerIsDroppedWholeNeverKeys) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    // A NUL inside needs the s suffix, which takes the length from the literal; from a plain char
    // pointer the string would end there. Literals are split after an escape where a digit
    // follows, or "\x84" and "2c" would be read as one escape.
    std::string in;
    std::string keys;
    // 24 where a cursor report cuts the broken answer short: the report is still taken, only the
    // broken part is dropped.
    int rows;
  };
  // The introducer's 3 bytes and 300 digits make 303. The first 256 are dropped, so 47 digits and
  // the "b" after them come out as keys.
  const std::string endless = "\x1b[?" + std::string(300, '1');
  const Case cases[] = {
      {"a NUL inside", "a\x1b[?64;1;\0"s + "2;6c" + "b", "ab", 0},
      {"a NUL right after ESC [ ?", "\x1b[?\0"s + "1;2c" + "b", "b", 0},
      {"a NUL in CTerm's answer", "\x1b[=67;84;\0"s + "101c" + "b", "b", 0},
      {"DEL and a high byte inside", "\x1b[?1;\x7f\x84" "2c" "b", "b", 0},
      {"an intermediate byte", "\x1b[?1 c" "b", "b", 0},
      {"a wrong final byte", "\x1b[?1;2R" "b", "b", 0},
      {"a stray byte, then the cursor report", "\x1b[?1;\0"s + "\x1b[24;80R" + "b", "b", 24},
      {"cut short by the cursor report", "\x1b[?1;2\x1b[24;80R" "b", "b", 24},
      {"cut short by the end of the hold", "b\x1b[?64;1;2", "b", 0},
      {"too long", "\x1b[?" + std::string(100, '1') + "c" + "b", "b", 0},
      {"endless: past 256 bytes the keys are the caller's again", endless + "b", std::string(47, '1') + "b", 0},
  };
  for (const Case& c : cases) {
    // Runs over each cut from 0 to the full length; at both ends one of the two chunks is empty.
    // The outcome may not depend on where the line happened to split the bytes.
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      AnswerScanner s;
      s.Expect(true, true);
      std::string keys;
      s.Feed(std::string_view(c.in).substr(0, cut), keys);
      s.Feed(std::string_view(c.in).substr(cut), keys);
      s.Flush(keys);
      EXPECT_EQ(keys, c.keys) << c.what << ", cut at " << cut;
      EXPECT_EQ(s.attributes(), "") << c.what;
      // A broken answer uses up the wait for attributes, although none are stored.
      EXPECT_FALSE(s.expecting_attributes()) << c.what;
      EXPECT_FALSE(s.Holding()) << c.what;
      EXPECT_EQ(s.rows(), c.rows) << c.what;
    }
  }
}

TEST(AnswerScanner, HoldsABeginningUntilFlushedAndPassesAllOnceAnswered) {
  AnswerScanner s;
  s.Expect(true, true);
  std::string keys;
  s.Feed("\x1b[2", keys);
  // ESC [ 2 may still grow into a cursor report, so it is kept back from the keys until more bytes
  // or a flush decide.
  EXPECT_TRUE(s.Holding());
  EXPECT_EQ(keys, "");
  s.Flush(keys);  // nothing more came: typed
  EXPECT_EQ(keys, "\x1b[2");
  // Emptied so that the comparison at the end sees only what comes after both answers; it also
  // shows that the first report left no keys behind.
  keys.clear();
  s.Feed("\x1b[?", keys);
  s.Flush(keys);  // qodem's answer, alone
  EXPECT_EQ(s.attributes(), "\x1b[?");
  s.Feed("\x1b[24;80R", keys);
  // Both answered: nothing is taken any more.
  s.Feed(std::string(kSyncTerm) + "\x1b[1;1R", keys);
  EXPECT_EQ(keys, std::string(kSyncTerm) + "\x1b[1;1R");
  EXPECT_EQ(s.rows(), 24);
}

TEST(IdentifyTerminal, KnownAnswers) {
  struct Case {
    std::string answer;
    const char* name;  // nullptr: unknown
    // False for an unknown terminal too: only a recognised one can be said to lack it.
    bool lacks_avatar;
  };
  const Case cases[] = {
      {std::string(kSyncTerm), "SyncTERM", true},
      {"\x1b[=67;84;101;114;109;1;324c", "SyncTERM", true},
      {std::string(kXterm), "VT/xterm", true},
      {"\x1b[?6c", "VT/xterm", true},       // PuTTY, Linux console
      {"\x1b[?1;2c", "VT/xterm", true},     // tmux, screen, rxvt, qodem as VT100
      {"\x1b[?65;1;9c", "VT/xterm", true},  // VTE
      {"\x1b[?", "qodem", false},
      {"\x1b[?50;86;84;88c", "fTelnet", true},
      {"\x1b[=1;2c", nullptr, false},
      {"", nullptr, false},
  };
  for (const Case& c : cases) {
    TerminalReport report;
    report.attributes = c.answer;
    report.terminal = IdentifyTerminal(c.answer);
    if (c.name == nullptr) {
      EXPECT_EQ(report.terminal, nullptr) << PrintableAnswer(c.answer);
    } else {
      // Ends the test on a null terminal, because the next line reads through the pointer.
      ASSERT_NE(report.terminal, nullptr) << PrintableAnswer(c.answer);
      EXPECT_EQ(report.terminal->name, c.name) << PrintableAnswer(c.answer);
    }
    EXPECT_EQ(report.LacksAvatar(), c.lacks_avatar) << PrintableAnswer(c.answer);
  }
  // ESC is spelled out, byte 1 becomes ^A, a high byte is written in hex and printable characters
  // stay as they are.
  EXPECT_EQ(PrintableAnswer("\x1b[?1;2c\x01\xe1"), "ESC[?1;2c^A\\xE1");
}

// A caller's line run from a script, with the door's clock.
struct Call {
  FakeClock clock;
  // The line itself is moved into the query, so the test keeps this shared state to add steps and
  // read what was sent.
  std::shared_ptr<ScriptedLine::Shared> shared = std::make_shared<ScriptedLine::Shared>();
  // Must stay declared after the clock and the shared state: members are built in declaration
  // order, and this one uses both.
  TerminalQuery query{std::make_unique<ScriptedLine>(shared, &clock), clock};
  void Keys(std::string bytes) { shared->script.push_back({ScriptedLine::Shared::Step::kKeys, std::move(bytes)}); }
  void Silence(int64_t ms) { shared->script.push_back({ScriptedLine::Shared::Step::kSilence, "", ms}); }
  std::string Read(int timeout_ms = 1000) {
    std::string in;
    EXPECT_TRUE(query.Receive(in, timeout_ms));
    return in;
  }
};

TEST(TerminalQuery, AsksOnceAndTakesTheAnswersWithTheKeysKept) {
  Call call;
  call.query.Ask();
  call.query.Ask();
  // The questions stand here once, though Ask ran twice. The cursor is saved, sent to 255;255,
  // where a smaller screen stops it at its last cell, asked for its position and put back, so the
  // report gives the screen's size.
  EXPECT_EQ(call.shared->sent, "\x1b[c\x1b[s\x1b[255;255H\x1b[6n\x1b[u");
  call.Keys("4" + std::string(kSyncTerm));
  // The report is split in the middle of the column: "8" and "0R" must join to 80.
  call.Keys("\x1b[24;8");
  call.Keys("0R");
  const TerminalReport& report = call.query.Answers();
  EXPECT_EQ(call.clock.slept_ms(), 0);  // no wait: both answers were there
  EXPECT_EQ(report.attributes, kSyncTerm);
  EXPECT_TRUE(report.LacksAvatar());
  EXPECT_EQ(report.rows, 24);
  EXPECT_EQ(report.columns, 80);
  EXPECT_FALSE(report.size_from_telnet);
  call.Keys("5");
  EXPECT_EQ(call.Read(), "4");  // typed while the answers came
  EXPECT_EQ(call.Read(), "5");
}

TEST(TerminalQuery, ASilentTerminalCostsTheShortWaitOnceAndALateAnswerIsNoKey) {
  Call call;
  call.query.Ask();
  // The silence outlasts the wait by 200 ms, so the report arrives only after Answers has given
  // up.
  call.Silence(TerminalQuery::kWaitMs + 200);
  call.Keys("\x1b[25;80R1");
  const TerminalReport& report = call.query.Answers();
  EXPECT_EQ(call.clock.slept_ms(), TerminalQuery::kWaitMs);
  EXPECT_EQ(report.attributes, "");
  EXPECT_EQ(report.rows, 0);
  EXPECT_FALSE(report.LacksAvatar());
  // The same report object comes back, and the clock below has not moved on.
  EXPECT_EQ(&call.query.Answers(), &report);  // asked again: no wait
  EXPECT_EQ(call.clock.slept_ms(), TerminalQuery::kWaitMs);
  // The report that comes after the wait is taken out all the same.
  EXPECT_EQ(call.Read(), "1");
}

TEST(TerminalQuery, AKeyCutLikeAnAnswerIsGivenAfterAMoment) {
  Call call;
  call.query.Ask();
  call.Keys("\x1b[");  // could still become an answer
  call.Silence(1000);
  EXPECT_EQ(call.Read(), "\x1b[");
  // The script is silent for 1000 ms and Read allows as much, but a held beginning may delay the
  // key by no more than kHoldMs.
  EXPECT_LE(call.clock.slept_ms(), TerminalQuery::kHoldMs);
}

TEST(TerminalQuery, HangUpWhileWaitingGivesTheKeysThenTheLoss) {
  Call call;
  call.query.Ask();
  call.Keys("2");
  call.shared->script.push_back({ScriptedLine::Shared::Step::kHangUp, ""});
  // Meets the hang-up while it waits. The key read before it must be kept, and the loss shown only
  // once that key has been handed out.
  call.query.Answers();
  std::string in;
  EXPECT_TRUE(call.query.Receive(in, 1000));
  EXPECT_EQ(in, "2");
  EXPECT_FALSE(call.query.Receive(in, 1000));
}

// A telnet line on the script: the kit's own telnet decoder in between.
class TelnetScriptedLine : public Line {
 public:
  TelnetScriptedLine(std::shared_ptr<ScriptedLine::Shared> shared, FakeClock* clock)
      : line_(shared, clock), shared_(std::move(shared)) {}
  bool Send(std::string_view bytes) override { return line_.Send(telnet::Encode(bytes)); }
  bool Receive(std::string& out, int timeout_ms) override {
    std::string in, replies;
    const bool alive = line_.Receive(in, timeout_ms);
    decoder_.Decode(in, out, replies);
    // The decoder's replies are telnet commands already, so they are added to the sent bytes
    // directly; through Send they would be encoded as data.
    shared_->sent += replies;
    return alive;
  }
  void AskWindowSize() override { shared_->sent += decoder_.AskWindowSize(); }
  WindowSize ReportedWindowSize() const override {
    // Counts as asked until the decoder knows more. A size with rows makes it reported, and a
    // refusal matters only while there is none.
    WindowSize size{WindowSize::State::kAsked, decoder_.window_columns(), decoder_.window_rows()};
    if (size.rows > 0) size.state = WindowSize::State::kReported;
    else if (decoder_.window_size_refused()) size.state = WindowSize::State::kRefused;
    return size;
  }

 private:
  // Must stay declared before shared_: the constructor hands the pointer to this member first and
  // then moves it into the other, which in reverse order would leave this one with an empty
  // pointer.
  ScriptedLine line_;
  std::shared_ptr<ScriptedLine::Shared> shared_;
  telnet::Decoder decoder_;
};

TEST(TerminalQuery, OverTelnetTheClientTellsItsWindowOrIsAskedForTheCursor) {
  const std::string iac = "\xff";
  const std::string do_naws = iac + "\xfd\x1f", will_naws = iac + "\xfb\x1f", wont_naws = iac + "\xfc\x1f";
  // Width and height are two bytes each, high byte first: 0 80 and 0 24. The length 4 is given
  // because the data starts with a NUL.
  const std::string naws_80x24 = iac + "\xfa\x1f" + std::string("\0\x50\0\x18", 4) + iac + "\xf0";
  {
    FakeClock clock;
    auto shared = std::make_shared<ScriptedLine::Shared>();
    TerminalQuery query(std::make_unique<TelnetScriptedLine>(shared, &clock), clock);
    query.Ask();
    // While the window size can still come by telnet, only the attributes are asked for on the
    // screen.
    EXPECT_EQ(shared->sent, do_naws + "\x1b[c");  // no cursor question
    shared->script.push_back({ScriptedLine::Shared::Step::kKeys, will_naws + naws_80x24 + "x" + std::string(kSyncTerm)});
    const TerminalReport& report = query.Answers();
    EXPECT_EQ(report.rows, 24);
    EXPECT_EQ(report.columns, 80);
    EXPECT_TRUE(report.size_from_telnet);
    EXPECT_TRUE(report.LacksAvatar());
    EXPECT_EQ(clock.slept_ms(), 0);
  }
  {
    FakeClock clock;
    auto shared = std::make_shared<ScriptedLine::Shared>();
    TerminalQuery query(std::make_unique<TelnetScriptedLine>(shared, &clock), clock);
    query.Ask();
    // Drops the first questions, so the check below sees only what Answers sends.
    shared->sent.clear();
    // The refusal is a step of its own ahead of the report: it is what makes Answers fall back on
    // the cursor question, which the second step then answers.
    shared->script.push_back({ScriptedLine::Shared::Step::kKeys, wont_naws});
    shared->script.push_back({ScriptedLine::Shared::Step::kKeys, "\x1b[25;80R"});
    const TerminalReport& report = query.Answers();
    EXPECT_EQ(shared->sent, "\x1b[s\x1b[255;255H\x1b[6n\x1b[u");
    EXPECT_EQ(report.rows, 25);
    EXPECT_FALSE(report.size_from_telnet);
  }
}

}  // namespace
}  // namespace doorkit
