/*
 * Exercises the telnet codec on byte strings built in memory: what Encode doubles, what Decode
 * strips, which requests it answers and which window size it keeps. The larger tests are tables of
 * cases, and each case gets a fresh Decoder, because phase and option states persist from one
 * Decode call to the next. Where the expected replies assume our own offers are pending,
 * StartNegotiation runs before the input. Decode appends to both output strings, so a check sees
 * everything gathered since they were declared.
 */
#include "doorkit/line/telnet.h"

#include <gtest/gtest.h>

namespace doorkit::telnet {
namespace {

// Takes ints so that characters, option constants and values such as 255 mix in one list. Bytes
// are pushed one by one, so a 0 (BINARY, or the high byte of a width) stays in the string, where a
// C literal would end.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(TelnetTest, EncodeDoublesIac) {
  EXPECT_EQ(Encode("ab"), "ab");
  EXPECT_EQ(Encode(B({'a', 255, 'b', 255, 255})), B({'a', 255, 255, 'b', 255, 255, 255, 255}));
}

TEST(TelnetTest, StartOffersEchoSgaBinary) {
  Decoder d;
  EXPECT_EQ(d.StartNegotiation(),
            B({kIac, kWill, kOptEcho, kIac, kWill, kOptSga, kIac, kDo, kOptSga, kIac, kWill, kOptBinary,
               kIac, kDo, kOptBinary}));
}

// `data` is what must be left for the door; replies are not compared in these cases.
struct StripCase {
  const char* name;
  std::string in;
  std::string data;
};

TEST(TelnetTest, StripsCommandsAtEverySplit) {
  const std::vector<StripCase> cases = {
      {"plain", "hello\r\n", "hello\r\n"},
      {"doubled 255", B({'a', 255, 255, 'b'}), B({'a', 255, 'b'})},
      {"two-byte commands", B({'a', kIac, 241, 'b', kIac, 249, kIac, 246, 'c'}), "abc"},
      {"negotiation", B({'a', kIac, kWill, kOptNaws, 'b'}), "ab"},
      {"sub-negotiation", B({'a', kIac, kSb, kOptNaws, 0, 80, 0, 25, kIac, kSe, 'b'}), "ab"},
      {"255 inside sub-negotiation", B({kIac, kSb, kOptNaws, 255, 255, 0, 24, kIac, kSe, 'x'}), "x"},
      {"se without sb", B({'a', kIac, kSe, 'b'}), "ab"},
      {"sub-negotiation ended by a command", B({kIac, kSb, kOptTtype, 'v', 't', kIac, kNop, 'z'}), "z"},
      // A sub-negotiation, however odd, is no data.
      {"longest sub-negotiation",
       B({kIac, kSb, kOptTtype}) + std::string(kMaxSubnegotiation - 2, 'v') + B({kIac, kSe, 'z'}), "z"},
      {"a long one is dropped whole", B({kIac, kSb, kOptTtype}) + std::string(300, 'v') + "ab" + B({kIac, kSe, 'c'}),
       "c"},
      {"controls and doubled 255s in one", B({kIac, kSb, kOptNaws, 0, 0, 27, '[', 'A', 255, 255, 13, kIac, kSe, 'c'}),
       "c"},
      {"endless sub-negotiation loses no later key",
       B({kIac, kSb, kOptTtype}) + std::string(kMaxSubnegotiation - 1, 'v') + "ab" + B({kIac, kSe, 'c'}), "abc"},
  };
  for (const auto& c : cases) {
    // The cut runs from 0 to the size inclusive, so the two ends feed the input whole beside an
    // empty chunk, and every cut between must leave phase, verb and sub-negotiation length intact
    // for the second call. In the endless case the option byte and 1023 'v' make 1024, the cap, so
    // 'a' is the first byte given back as data.
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      Decoder d;
      std::string data, replies;
      d.Decode(std::string_view(c.in).substr(0, cut), data, replies);
      d.Decode(std::string_view(c.in).substr(cut), data, replies);
      EXPECT_EQ(data, c.data) << c.name << " cut at " << cut;
    }
  }
}

// `replies` leaves out the opening offers, which StartNegotiation returns separately.
struct ReplyCase {
  const char* name;
  std::string in;
  std::string replies;
};

TEST(TelnetTest, AnswersNegotiationWithoutLooping) {
  const std::vector<ReplyCase> cases = {
      // Acknowledgements of our own offers are not answered.
      {"acks of our offers",
       B({kIac, kDo, kOptEcho, kIac, kDo, kOptSga, kIac, kWill, kOptSga, kIac, kDo, kOptBinary, kIac,
          kWill, kOptBinary}),
       ""},
      {"repeated ack", B({kIac, kDo, kOptEcho, kIac, kDo, kOptEcho}), ""},
      {"naws accepted", B({kIac, kWill, kOptNaws}), B({kIac, kDo, kOptNaws})},
      {"naws offered twice answered once", B({kIac, kWill, kOptNaws, kIac, kWill, kOptNaws}),
       B({kIac, kDo, kOptNaws})},
      {"client echo refused", B({kIac, kWill, kOptEcho}), B({kIac, kDont, kOptEcho})},
      {"ttype refused", B({kIac, kWill, kOptTtype}), B({kIac, kDont, kOptTtype})},
      {"unknown do refused", B({kIac, kDo, 5}), B({kIac, kWont, 5})},
      {"refusal of our offer not answered", B({kIac, kDont, kOptEcho, kIac, kWont, kOptSga}), ""},
      {"dont of something off not answered", B({kIac, kDont, 5, kIac, kWont, 5}), ""},
      {"enabled then switched off", B({kIac, kDo, kOptEcho, kIac, kDont, kOptEcho}), B({kIac, kWont, kOptEcho})},
  };
  for (const auto& c : cases) {
    Decoder d;
    // Puts ECHO, SGA and BINARY in kWantYes. Without it DO ECHO would count as a fresh request and
    // be answered with WILL ECHO, and the cases that expect silence would fail.
    d.StartNegotiation();
    std::string data, replies;
    d.Decode(c.in, data, replies);
    EXPECT_EQ(replies, c.replies) << c.name;
    EXPECT_EQ(data, "") << c.name;
  }
}

TEST(TelnetTest, TracksOptionStates) {
  Decoder d;
  d.StartNegotiation();
  std::string data, replies;
  // An offer still waiting for its answer is kWantYes, which does not count as enabled.
  EXPECT_FALSE(d.LocalEnabled(kOptEcho));
  d.Decode(B({kIac, kDo, kOptEcho, kIac, kDont, kOptBinary}), data, replies);
  EXPECT_TRUE(d.LocalEnabled(kOptEcho));
  EXPECT_FALSE(d.LocalEnabled(kOptBinary));
  // A later DO BINARY (a change of mind) is granted.
  d.Decode(B({kIac, kDo, kOptBinary}), data, replies);
  // `replies` was not cleared after the first Decode, so this also shows that DO ECHO and DONT
  // BINARY drew no answer.
  EXPECT_EQ(replies, B({kIac, kWill, kOptBinary}));
  EXPECT_TRUE(d.LocalEnabled(kOptBinary));
}

TEST(TelnetTest, EncodedDataDecodesToItself) {
  std::string all;
  // The counter is an int because an unsigned char would wrap at 255 and never end the loop.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  Decoder d;
  std::string data, replies;
  d.Decode(Encode(all), data, replies);
  EXPECT_EQ(data, all);
  EXPECT_EQ(replies, "");
}

// A report counts only with exactly five bytes after unescaping: 31, 0, 255, 0, 25 gives 0 << 8 |
// 255 = 255 columns and 25 rows. The report one byte short leaves 0 x 0.
TEST(TelnetTest, KeepsTheWindowSizeTheClientReports) {
  struct Case {
    std::string in;
    int columns, rows;
    bool refused;
  };
  const Case cases[] = {
      {B({kIac, kWill, kOptNaws, kIac, kSb, kOptNaws, 0, 80, 0, 24, kIac, kSe}), 80, 24, false},
      // 255 columns: the byte doubled inside the sub-negotiation.
      {B({kIac, kSb, kOptNaws, 0, 255, 255, 0, 25, kIac, kSe}), 255, 25, false},
      // Split reports and another option's sub-negotiation change nothing.
      {B({kIac, kSb, kOptTtype, 0, 'A', 'N', 'S', 'I', kIac, kSe}), 0, 0, false},
      {B({kIac, kSb, kOptNaws, 0, 80, 0, kIac, kSe}), 0, 0, false},
      {B({kIac, kWont, kOptNaws}), 0, 0, true},
  };
  for (const Case& c : cases) {
    Decoder d;
    EXPECT_EQ(d.AskWindowSize(), B({kIac, kDo, kOptNaws}));
    EXPECT_EQ(d.AskWindowSize(), "");  // asked once
    std::string data, replies;
    d.Decode(c.in, data, replies);
    EXPECT_EQ(data, "");
    EXPECT_EQ(d.window_columns(), c.columns);
    EXPECT_EQ(d.window_rows(), c.rows);
    // Refused needs both our question and a state of kNo; with no WILL or WONT the option stays in
    // kWantYes, so silence is not a refusal.
    EXPECT_EQ(d.window_size_refused(), c.refused);
  }
}

}  // namespace
}  // namespace doorkit::telnet
