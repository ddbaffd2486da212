#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "doorkit/terminal/screen.h"
#include "doorkit/testing/file_bytes.h"
#include "screens/fields.h"
#include "screens/picture.h"
#include "screens/towns.h"

namespace screens {
namespace {

namespace fs = std::filesystem;
using doorkit::testing::FileBytes;

const fs::path kSourceDir = fs::path(VEMO_SOURCE_DIR) / "screens" / "src";
const fs::path kCommittedDir = fs::path(VEMO_SOURCE_DIR) / "GRAPH";


// The bytes without the one-second pauses (display code 23) of the
// animations and the waits for Enter (code 1) between pages, which the door
// takes out on the way; argument bytes of AVATAR
// and ANSI codes are passed over, as the door passes them on.
std::string WithoutPauses(std::string_view bytes, bool avatar) {
  std::string out;
  size_t i = 0;
  auto copy = [&](size_t n) {
    n = std::min(n, bytes.size() - i);
    out.append(bytes.substr(i, n));
    i += n;
  };
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x17 || b == 0x01) {
      ++i;
    } else if (b == 0x1B) {
      size_t end = i + 1;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E && end > i + 1)) ++end;
      copy(end - i + 1);
    } else if (avatar && b == 0x19) {
      copy(3);
    } else if (avatar && b == 0x16 && i + 1 < bytes.size()) {
      unsigned char cmd = static_cast<unsigned char>(bytes[i + 1]);
      copy(cmd == 0x01 ? 3 : cmd == 0x08 ? 4 : 2);
    } else {
      copy(1);
    }
  }
  return out;
}

// What the caller's terminal shows once the file is through.
doorkit::Screen Render(std::string_view bytes, bool avatar) {
  doorkit::Screen screen;
  screen.SetAvatar(avatar);
  screen.Feed(WithoutPauses(bytes, avatar));
  return screen;
}

Grid ToGrid(const doorkit::Screen& s) {
  Grid g;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) g[r - 1][c - 1] = {s.At(c, r).ch, s.At(c, r).attr};
  return g;
}

std::string Where(int c, int r) { return std::to_string(c) + "," + std::to_string(r); }

TEST(ScreenTable, NamesAreTheDoorsAndFieldsLieOnTheScreen) {
  std::set<std::string_view> names;
  for (const auto& s : kScreens) {
    EXPECT_TRUE(names.insert(s.screen).second) << s.screen;
    for (const auto& f : s.fields) {
      EXPECT_GE(f.row, 1) << s.screen << " " << f.name;
      EXPECT_LE(f.row + f.height - 1, kRows) << s.screen << " " << f.name;
      EXPECT_GE(f.column, 1) << s.screen << " " << f.name;
      EXPECT_LE(f.column + f.width - 1, kColumns) << s.screen << " " << f.name;
    }
  }
  EXPECT_EQ(names.size(), 51u);
  for (std::string_view n : {"GEWONNEN", "AUFGEBEN", "karte8", "atlas0", "onhelp5", "shipani"})
    EXPECT_TRUE(names.count(n)) << n;
}

TEST(ScreenTable, TownsLieOnTheirMapsAtDistinctPlaces) {
  std::set<std::pair<int, std::pair<int, int>>> places;
  for (int t = 1; t <= kTownCount; ++t) {
    const TownMark& m = kTownMarks[t - 1];
    EXPECT_EQ(m.town, t);
    EXPECT_GE(t, FirstTownOfMap(m.map));
    EXPECT_LE(t, LastTownOfMap(m.map));
    EXPECT_EQ(MapOfTown(t), m.map);
    EXPECT_TRUE(places.insert({m.map, {m.column, m.row}}).second) << "town " << t;
  }
  EXPECT_EQ(MapOfTown(0), 0);
  EXPECT_EQ(MapOfTown(190), 0);
  EXPECT_EQ(LastTownOfMap(8), 189);
  EXPECT_EQ(kTownMarks[182].column, 52);  // 183 Rosenheim at 52,17
  EXPECT_EQ(kTownMarks[182].row, 17);
}

TEST(ScreenTable, LooksUpFieldsByName) {
  const Field* f = FindField("main", "number");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->column, 45);
  EXPECT_EQ(f->row, 19);
  EXPECT_TRUE(Contains(*f, 48, 19));
  EXPECT_FALSE(Contains(*f, 49, 19));
  EXPECT_EQ(FindField("main", "nothing"), nullptr);
  EXPECT_EQ(FindField("MAIN", "number"), nullptr);
}

// Every screen of the table: its source builds, the committed files are what
// the generator makes of it, both formats show the cells of the source (a
// blank's foreground never shows), the fields are blank on their backgrounds, the end state is
// the table's, and every town of a map has its drawing under its marker.
TEST(ScreenFiles, MatchSourcesFieldsAndEachOther) {
  for (const auto& s : kScreens) {
    SCOPED_TRACE(std::string(s.screen));
    fs::path source = kSourceDir / (std::string(s.screen) + ".scr");
    ASSERT_TRUE(fs::exists(source)) << source;
    Picture p;
    ASSERT_NO_THROW(p = BuildScreen(s.screen, FileBytes(source)));
    std::string ans = EncodeAnsi(p), avt = EncodeAvatar(p);
    EXPECT_EQ(FileBytes(kCommittedDir / (std::string(s.screen) + ".ANS")), ans)
        << "GRAPH/" << s.screen << ".ANS is not what its source gives";
    EXPECT_EQ(FileBytes(kCommittedDir / (std::string(s.screen) + ".AVT")), avt)
        << "GRAPH/" << s.screen << ".AVT is not what its source gives";
    EXPECT_LT(avt.size(), ans.size());
    bool animated = std::any_of(p.steps.begin(), p.steps.end(), [](const Step& x) { return !x.new_page; });
    if (!animated) {
      EXPECT_LE(ans.size() * 10, GreedyLength(p, false) * 11) << "ANSI far from a greedy encoding";
      EXPECT_LE(avt.size() * 100, GreedyLength(p, true) * 103) << "AVATAR far from a greedy encoding";
    }

    doorkit::Screen a = Render(ans, false), v = Render(avt, true);
    const Grid& last = p.steps.empty() ? p.grid : p.steps.back().grid;
    int mismatches = 0;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c) {
        PictureCell want = last[r - 1][c - 1];
        PictureCell ansi{a.At(c, r).ch, a.At(c, r).attr}, avatar{v.At(c, r).ch, v.At(c, r).attr};
        if (!ShowsAs(ansi, want) || !ShowsAs(avatar, want))
          if (++mismatches <= 3)
            ADD_FAILURE() << "cell " << Where(c, r) << ": ANSI " << int(a.At(c, r).ch) << "/"
                          << int(a.At(c, r).attr) << ", AVATAR " << int(v.At(c, r).ch) << "/"
                          << int(v.At(c, r).attr) << ", source " << int(want.ch) << "/"
                          << int(want.attr);
      }
    EXPECT_EQ(mismatches, 0);
    for (const doorkit::Screen* t : {&a, &v}) {
      EXPECT_EQ(t->attribute(), s.end_attribute);
      EXPECT_EQ(t->column(), s.end_column);
      EXPECT_EQ(t->row(), s.end_row);
      EXPECT_FALSE(t->InSequence());
    }
    for (const auto& f : s.fields)
      for (int r = f.row; r < f.row + f.height; ++r)
        for (int c = f.column; c < f.column + f.width; ++c) {
          EXPECT_EQ(a.At(c, r).ch, ' ') << f.name << " at " << Where(c, r);
          EXPECT_EQ((a.At(c, r).attr >> 4) & 7, f.background) << f.name << " at " << Where(c, r);
        }
    if (s.screen.starts_with("karte")) {
      for (const auto& complaint : CheckTownMarks(ToGrid(a), s.screen[5] - '0'))
        ADD_FAILURE() << complaint;
    }
  }
}

// The door's own write positions that the game fixes, checked against the
// table (the table is what the door's code uses).
TEST(ScreenTable, HoldsTheDoorsWritePositions) {
  struct Write {
    const char* screen;
    int column, row, length;
  };
  const Write writes[] = {
      {"title", 35, 18, 11},  {"title", 28, 20, 24},   // "Version 1.2"; a 24-char BBS name
      {"main", 17, 6, 2},     {"main", 74, 9, 2},      {"main", 77, 9, 2},   // games, marker
      {"main", 17, 10, 2},    {"main", 74, 14, 2},     {"main", 17, 15, 2},
      {"main", 17, 17, 2},    {"main", 74, 18, 2},     {"main", 45, 19, 4},
      {"main", 11, 22, 61},   // name + ", du bist Spieler Nr.6 in diesem Game"
      {"help", 25, 22, 35},
      {"top10mys", 4, 7, 21}, {"top10det", 4, 9, 75},  {"top10det", 4, 19, 75},
      {"top10det", 4, 21, 75},
      {"bestlist", 7, 8, 24}, {"bestlist", 33, 18, 6}, {"bestlist", 44, 10, 24},
      {"bestlist", 70, 16, 6},
      {"gamer1", 69, 2, 2},   {"gamer1", 68, 3, 2},    {"gamer1", 71, 3, 2},
      {"gamer1", 74, 3, 4},   {"gamer1", 69, 4, 2},    {"gamer1", 72, 4, 2},
      {"gamer1", 20, 6, 24},  {"gamer1", 20, 11, 24},  {"gamer1", 52, 6, 3},
      {"gamer1", 58, 11, 17}, {"gamer1", 22, 13, 3},   {"gamer1", 22, 16, 3},
      {"gamer1", 51, 13, 3},  {"gamer1", 57, 14, 3},   {"gamer1", 63, 15, 3},
      {"gamer1", 69, 16, 3},  {"gamer1", 75, 16, 3},   {"gamer1", 2, 17, 77},
      {"gamer2", 8, 7, 5},    {"gamer2", 23, 21, 5},   {"gamer2", 38, 13, 5},
      {"gamer2", 56, 10, 17}, {"gamer2", 56, 21, 17},  {"gamer2", 70, 3, 3},
      {"gamer2", 70, 6, 3},
      {"endgame", 70, 2, 2},  {"endgame", 6, 8, 5},    {"endgame", 14, 19, 3},
      {"endgame", 19, 19, 17}, {"endgame", 46, 7, 5},  {"endgame", 54, 19, 3},
      {"endgame", 59, 7, 17},
      {"points", 21, 6, 2},   {"points", 39, 6, 2},    {"points", 29, 19, 24},
      {"points", 62, 9, 6},
      {"rbuero", 38, 6, 28},  {"rbuero", 38, 10, 28},  {"rbuero", 39, 14, 3},
      {"rbuero", 62, 14, 1},  {"rbuero", 4, 18, 75},   {"rbuero", 3, 18, 65},
      {"rbuero", 71, 2, 7},   {"rbuero", 71, 14, 6},   {"rbuero", 73, 13, 5},
      {"rbuero", 23, 20, 22},
      {"rbuero", 62, 14, 14}, {"rbuero", 79, 18, 2},   {"rbuero", 1, 19, 12},  // ZIEL GECHECKT
      {"zugani", 23, 20, 22}, {"umtausch", 5, 16, 38}, {"gameover", 19, 18, 43},
      {"logkopf", 1, 6, 79},  {"logkopf", 1, 23, 79},  {"notkopf", 5, 23, 72},
      {"gambler", 36, 3, 4},  {"gambler", 72, 5, 4},   {"gambler", 35, 8, 6},
      {"gambler", 71, 8, 6},  {"gambler", 35, 18, 8},  {"gambler", 25, 22, 43},
      {"gambler", 2, 22, 51}, {"gambler", 13, 19, 40},
  };
  for (const Write& w : writes) {
    const ScreenFields* s = FindScreen(w.screen);
    ASSERT_NE(s, nullptr) << w.screen;
    for (int c = w.column; c < w.column + w.length; ++c) {
      bool inside = false;
      for (const auto& f : s->fields) inside = inside || Contains(f, c, w.row);
      EXPECT_TRUE(inside) << w.screen << ": " << Where(c, w.row) << " is in no field";
    }
  }
}

// A label stands a blank from the text the door writes after it ("Dein Zug
// Nr. 3", not "Nr.3"); only the separators of the date and time in the game
// screen's head run on into their fields by design.
TEST(ScreenFiles, LabelsLeaveABlankBeforeTheDoorsText) {
  const std::set<std::pair<std::string_view, std::string_view>> separators = {
      {"gamer1", "month"}, {"gamer1", "year"}, {"gamer1", "minute"}};
  for (const auto& s : kScreens) {
    Picture p = BuildScreen(s.screen, FileBytes(kSourceDir / (std::string(s.screen) + ".scr")));
    for (const auto& f : s.fields) {
      if (f.column == 1 || separators.count({s.screen, f.name})) continue;
      for (int r = f.row; r < f.row + f.height; ++r) {
        unsigned char left = p.grid[r - 1][f.column - 2].ch;
        EXPECT_FALSE(std::isalnum(left) || left == '.' || left == ':')
            << s.screen << " " << f.name << ": '" << left << "' touches the door's text at " << Where(f.column, r);
      }
    }
  }
}

// Every animation holds its last frame a while before the door goes on, so
// that the arrival is seen.
TEST(ScreenFiles, AnimationsHoldTheirLastFrame) {
  for (const auto& s : kScreens) {
    if (s.fields.data() != kAnimationFields) continue;
    SCOPED_TRACE(std::string(s.screen));
    Picture p = BuildScreen(s.screen, FileBytes(kSourceDir / (std::string(s.screen) + ".scr")));
    ASSERT_GE(p.steps.size(), 2u);
    EXPECT_GE(p.steps.back().pauses, 1);
    EXPECT_EQ(p.steps.back().grid, p.steps[p.steps.size() - 2].grid);
  }
}

TEST(Source, RefusesWhatItCannotShow) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"picture\nx\nend\n", 1},                                // no default colour
      {"colour a 07\ndefault b\n", 2},                         // undefined key
      {"colour a 107\n", 1},                                   // attribute above FF
      {"colour a 07\ndefault a\npicture\nab`c\nend\n", 4},     // backtick opens a display code
      {"colour a 07\ndefault a\npicture\na\tb\nend\n", 4},     // control character
      {"colour a 07\ndefault a\npicture\n☃\nend\n", 4},        // no CP437 code
      {"colour a 07\ndefault a\npicture\nx\ncolours\nz\nend\n", 6},
      {"colour a 07\ndefault a\npicture\nx\n", 4},             // no end
      {"colour a 07\ndefault a\nframe x 1 1\n", 3},            // frame before picture
      {"colour a 07\ndefault a\npicture\nend\nframe x 1 1\n", 5},  // unknown sprite
      {"colour a 07\ndefault a\nwobble\n", 3},
      {"colour a 07\ndefault a\n", 2},                         // no picture
      {"colour a 07\ndefault a\npicture\n\xC3\nend\n", 4},    // broken UTF-8
      {"colour a 07\ndefault a\npage\nx\nend\n", 3},           // page before the picture
      {"colour a 07\ndefault a\nshadow 1 1 2 2\n", 3},           // decoration before it
      {"colour a 07\ndefault a\npicture\nend\nheader 30 Ein viel zu langer Titel\n", 5},
      {"colour a 07\ndefault a\npicture\nend\nheader 30\n", 5},  // no title
      {"colour a 07\ndefault a\npicture\nend\nsprite s\n*\nend\nframe s 1 1\nshadow 1 1 2 2\n", 9},
  };
  for (const Case& c : cases) {
    try {
      ParseSource(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const SourceError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text << " -> " << e.what();
    }
  }
  std::string long_line = "colour a 07\ndefault a\npicture\n" + std::string(81, 'x') + "\nend\n";
  EXPECT_THROW(ParseSource(long_line), SourceError);
}

TEST(Source, BuildsPictureSpritesAndFrames) {
  Picture p = ParseSource(
      "colour a 07\ncolour b 1F\ncolour c 8C\ndefault a\n"
      "picture\nÄb\n\ncd\ncolours\nab\n\nc\nend\n"
      "sprite car\n<>\ncolours\nbb\nend\n"
      "frame car 5 2\npause 2\nframe car 6 2\n");
  EXPECT_EQ(p.grid[0][0].ch, 0x8E);  // Ä
  EXPECT_EQ(p.grid[0][0].attr, 0x07);
  EXPECT_EQ(p.grid[0][1].attr, 0x1F);
  EXPECT_EQ(p.grid[0][79].attr, 0x1F);  // the tail repeats the last key
  EXPECT_EQ(p.grid[1][5].attr, 0x07);   // an empty colour line is the default
  EXPECT_EQ(p.grid[2][1].attr, 0x8C);
  ASSERT_EQ(p.steps.size(), 2u);
  EXPECT_EQ(p.steps[0].pauses, 0);
  EXPECT_EQ(p.steps[0].grid[1][4].ch, '<');
  EXPECT_EQ(p.steps[0].grid[1][6].ch, ' ');
  EXPECT_EQ(p.steps[1].pauses, 2);
  EXPECT_EQ(p.steps[1].grid[1][4].ch, ' ');  // each frame starts from the picture
  EXPECT_EQ(p.steps[1].grid[1][6].ch, '>');

  // Both formats render the animation to its last frame, pauses included.
  std::string ans = EncodeAnsi(p);
  EXPECT_EQ(std::count(ans.begin(), ans.end(), '\x17'), 2);
  doorkit::Screen a = Render(ans, false), v = Render(EncodeAvatar(p), true);
  EXPECT_EQ(a.Text(2, 5, 3), " <>");
  EXPECT_EQ(v.Text(2, 5, 3), " <>");
  EXPECT_EQ(a.At(1, 3).attr, 0x8C);
  EXPECT_EQ(v.At(1, 3).attr, 0x8C);
}

// The header bar and drop shadows: the shadow lies one column right of a
// box and half a row below it, dark grey over what the page shows there (a
// character shows through in dark grey on black); the header's title and
// second line stand from column 16, on the latest page only.
TEST(Source, DecorationsDrawHeaderAndShadows) {
  Picture p = ParseSource(
      "colour g 70\ncolour b 1F\ndefault g\n"
      "picture\n\n\n\nxx\n  b\ncolours\n\n\n\nbbg\nbbg\nend\n"
      "shadow 1 4 2 1\n"
      "page\nend\nheader 40 Titel | Zweite Zeile\n");
  const Grid& g = p.grid;
  EXPECT_EQ(g[3][2], (PictureCell{0xDC, 0x78}));  // right of the box, on grey: lower half dark
  EXPECT_EQ(g[4][1], (PictureCell{0xDF, 0x18}));  // below it, on blue: upper half dark
  EXPECT_EQ(g[4][2], (PictureCell{'b', 0x08}));   // a character shows through
  EXPECT_EQ(g[4][3].attr, 0x70);                  // nothing further right
  EXPECT_EQ(g[0][0].ch, ' ');                     // the header went on the page only
  ASSERT_EQ(p.steps.size(), 1u);
  const Grid& page = p.steps[0].grid;
  auto text = [&](int row, int column, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t.push_back(static_cast<char>(page[row - 1][column - 1 + i].ch));
    return t;
  };
  EXPECT_EQ(text(1, 6, 8), "VEMOFANG");
  EXPECT_EQ(text(1, 16, 5), "Titel");
  EXPECT_EQ(text(2, 16, 12), "Zweite Zeile");
  EXPECT_EQ(page[0][39].attr >> 4, 1);              // the bar to column 40
  EXPECT_EQ(page[1][40], (PictureCell{0xDB, 0x08}));  // its shadow in column 41
  EXPECT_EQ(page[2][40], (PictureCell{0xDF, 0x78}));  // and the upper half of row 3
  EXPECT_EQ(page[2][0].ch, ' ');
}

// A second page waits for Enter, clears the screen and is drawn whole, in
// both formats; a frame after it is drawn on that page.
TEST(Source, PagesWaitForEnterAndClear) {
  Picture p = ParseSource(
      "colour a 07\ncolour b 1F\ndefault a\n"
      "picture\nfirst page\nend\n"
      "page\nsecond\ncolours\nb\nend\n"
      "sprite s\n*\ncolours\nb\nend\n"
      "frame s 3 2\n");
  ASSERT_EQ(p.steps.size(), 2u);
  EXPECT_TRUE(p.steps[0].new_page);
  EXPECT_FALSE(p.steps[1].new_page);
  EXPECT_EQ(p.steps[1].grid[0][0].ch, 's');
  std::string ans = EncodeAnsi(p), avt = EncodeAvatar(p);
  EXPECT_NE(ans.find("\x01\x1b[0m\x1b[2J"), std::string::npos);
  EXPECT_NE(avt.find("\x01\x0c"), std::string::npos);
  for (const auto& [bytes, avatar] : {std::pair{ans, false}, std::pair{avt, true}}) {
    doorkit::Screen t = Render(bytes, avatar);
    EXPECT_EQ(t.Text(1, 1, 10), "second    ");
    EXPECT_EQ(t.At(1, 1).attr, 0x1F);
    EXPECT_EQ(t.Text(2, 3, 1), "*");
  }
}

// Bright and blink are cleared with a reset; dark after bright must not
// stay bright on a real terminal.
TEST(Encode, ClearsBrightAndBlinkWithAReset) {
  Picture p = ParseSource(
      "colour a 07\ncolour b 0F\ncolour c 01\ncolour d 9E\ncolour e 1E\ndefault a\n"
      "picture\nabcde\ncolours\nabcde\nend\n");
  std::string ans = EncodeAnsi(p);
  EXPECT_NE(ans.find("\x1b[1m"), std::string::npos);  // bright white
  EXPECT_NE(ans.find("\x1b[0;34m"), std::string::npos);  // blue after bright: reset
  EXPECT_NE(ans.find("\x1b[0;1;33;44m"), std::string::npos);  // blink gone: reset
  doorkit::Screen v = Render(EncodeAvatar(p), true);
  EXPECT_EQ(v.At(4, 1).attr, 0x9E);
  EXPECT_EQ(v.At(5, 1).attr, 0x1E);
}

// A blank, a full block and the half blocks stand for one another when
// they show the same two halves; blinking and other characters do not.
TEST(Encode, CellsThatShowAlike) {
  struct Case {
    PictureCell have, want;
    bool same;
  };
  const Case cases[] = {
      {{' ', 0x2E}, {' ', 0x20}, true},     // a blank's foreground never shows
      {{0xDB, 0x52}, {' ', 0x20}, true},    // full block green = blank on green
      {{0xDF, 0x12}, {0xDC, 0x21}, true},   // upper half 2 on 1 = lower half 1 on 2
      {{0xDF, 0x21}, {0xDC, 0x21}, false},  // the halves swapped
      {{0xDB, 0x0A}, {' ', 0x20}, false},   // light green is no background
      {{' ', 0xA0}, {0xDB, 0x02}, false},   // blinking blank
      {{' ', 0xA5}, {' ', 0xA0}, true},
      {{'x', 0x17}, {'x', 0x1F}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShowsAs(c.have, c.want), c.same) << int(c.have.ch) << "/" << int(c.have.attr) << " as "
                                                << int(c.want.ch) << "/" << int(c.want.attr);
}

TEST(Fields, ComplainAboutDrawingsInAField) {
  static constexpr Field kField[] = {{"f", 1, 2, 3, 7}};
  ScreenFields s{"x", kField, 0x70, 1, 25};
  Picture p = ParseSource("colour a 07\ndefault a\npicture\nab  e\nend\n");
  auto complaints = ApplyFields(p, s);
  ASSERT_EQ(complaints.size(), 1u);
  EXPECT_NE(complaints[0].find("column 2, row 1"), std::string::npos);
  EXPECT_EQ(p.grid[0][1].ch, ' ');
  EXPECT_EQ(p.grid[0][3].attr >> 4, 7);
  EXPECT_EQ(p.grid[0][4].attr >> 4, 0);
  EXPECT_EQ(p.end_attribute, 0x70);
}

TEST(Fields, MapCheckFindsMissingTowns) {
  Grid g{};
  auto complaints = CheckTownMarks(g, 5);
  EXPECT_EQ(complaints.size(), 13u);  // towns 113 to 125, none drawn
  const TownMark& m = kTownMarks[112];
  g[m.row - 1][m.column - 1] = {254, 0x70};
  g[m.row - 1][m.column] = {' ', 0x70};
  g[m.row - 1][m.column + 1] = {'1', 0x70};
  g[m.row - 1][m.column + 2] = {'1', 0x70};
  g[m.row - 1][m.column + 3] = {'3', 0x70};
  EXPECT_EQ(CheckTownMarks(g, 5).size(), 12u);
  g[m.row - 1][m.column + 4] = {'7', 0x70};  // 1137 is not 113
  EXPECT_EQ(CheckTownMarks(g, 5).size(), 13u);
}


// ---- the atlas pages ----------------------------------------------------------

// Each page of a file as the caller sees it when the file waits for Enter
// (display code 1) and at its end.
std::vector<doorkit::Screen> RenderPages(std::string_view ansi) {
  std::vector<doorkit::Screen> pages;
  doorkit::Screen screen;
  size_t from = 0;
  while (true) {
    size_t to = ansi.find('\x01', from);
    screen.Feed(WithoutPauses(ansi.substr(from, to == std::string_view::npos ? to : to - from), false));
    pages.push_back(screen);
    if (to == std::string_view::npos) return pages;
    from = to + 1;
  }
}

std::vector<int> Numbers(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  for (std::string word; in >> word;)
    if (word != "-") out.push_back(std::stoi(word));
  return out;
}

// Every town of a map stands once on its atlas pages, with its number and
// name, and under each ticket kind exactly its destinations, in columns
// that are the same on every page (a long list goes on in its column on the
// next row) and two blanks apart, so that no list reads on into the next.
TEST(Atlas, ListsEveryTownsDestinationsInFixedColumns) {
  struct Column {
    const char* heading;
    int column, width;
    TicketKind kind;
  };
  const Column columns[] = {{"Flug", 24, 9, TicketKind::kPlane},
                            {"Bahn", 35, 15, TicketKind::kTrain},
                            {"Bus", 53, 19, TicketKind::kBus},
                            {"Schiff", 74, 7, TicketKind::kShip}};
  for (int map = 1; map <= 8; ++map) {
    SCOPED_TRACE("atlas" + std::to_string(map));
    auto pages = RenderPages(FileBytes(kCommittedDir / ("atlas" + std::to_string(map) + ".ANS")));
    std::map<int, int> seen;
    for (const doorkit::Screen& page : pages) {
      for (const Column& c : columns)
        EXPECT_EQ(page.Text(4, c.column, static_cast<int>(std::strlen(c.heading))), c.heading);
      for (int row = 6; row <= 23; ++row)
        for (const Column& c : columns)
          EXPECT_EQ(page.Text(row, c.column - 2, 2), "  ") << "before " << c.heading << " in row " << row;
      for (int row = 5; row <= 24; ++row) {
        std::string number = page.Text(row, 1, 3);
        if (number.find_first_not_of(' ') == std::string::npos || !std::isdigit(number[2])) continue;
        int town = std::stoi(number);
        ++seen[town];
        std::string name(TownName(town));
        EXPECT_EQ(page.Text(row, 5, static_cast<int>(name.size())), name) << "town " << town;
        for (const Column& c : columns) {
          std::string list;
          for (int r = row; r <= 24; ++r) {
            if (r > row && page.Text(r, 1, 21).find_first_not_of(' ') != std::string::npos) break;
            list += " " + page.Text(r, c.column, c.width);
          }
          std::vector<int> want;
          const DestinationBlock block = Destinations(town);
          for (int d : block.Of(c.kind))
            if (d != 0) want.push_back(d);
          EXPECT_EQ(Numbers(list), want) << "town " << town << " " << c.heading;
        }
      }
    }
    for (int t = FirstTownOfMap(map); t <= LastTownOfMap(map); ++t) EXPECT_EQ(seen[t], 1) << "town " << t;
    EXPECT_EQ(seen.size(), static_cast<size_t>(LastTownOfMap(map) - FirstTownOfMap(map) + 1));
  }
}

// ---- the maps as a caller reads them ----------------------------------------

struct MapView {
  doorkit::Screen screen;
  std::set<std::pair<int, int>> name_cells;  // column, row
  std::vector<std::string> complaints;
};

bool IsLetter(unsigned char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= 0x80 && ch <= 0xA5);
}

// Finds each town's name on its map: in its own row or the one above or
// below, within a few columns of its marker, standing on its own (no letter
// or digit touching it, so no two names read as one).
MapView ReadMap(int map) {
  MapView view{Render(FileBytes(kCommittedDir / ("karte" + std::to_string(map) + ".ANS")), false), {}, {}};
  for (int t = FirstTownOfMap(map); t <= LastTownOfMap(map); ++t) {
    const TownMark& m = kTownMarks[t - 1];
    std::string name(TownName(t));
    int n = static_cast<int>(name.size());
    bool found = false;
    for (int row = m.row - 1; row <= m.row + 1 && !found; ++row) {
      if (row < 1 || row > kRows) continue;
      std::string text = view.screen.RowText(row);
      for (int at = std::max(0, m.column - n - 6); at <= std::min(kColumns - n, m.column + 5) && !found; ++at) {
        if (text.compare(at, n, name) != 0) continue;
        auto letter = [&](int i) {
          if (i < 0 || i >= kColumns) return false;
          auto ch = static_cast<unsigned char>(text[i]);
          return IsLetter(ch) || (ch >= '0' && ch <= '9');
        };
        // Nothing touches the name, and no other word starts one blank
        // away: "Leverkusen Bad Wildungen" would read as one name.
        if (letter(at - 1) || letter(at + n) || (letter(at - 2) && !std::isdigit(text[at - 2])) ||
            (letter(at + n + 1) && !std::isdigit(text[at + n + 1])))
          continue;
        found = true;
        for (int i = 0; i < n; ++i) view.name_cells.insert({at + 1 + i, row});
      }
    }
    if (!found) view.complaints.push_back("town " + std::to_string(t) + " " + name + ": name not beside its marker");
  }
  return view;
}

TEST(Maps, EveryTownIsNamedBesideItsMarker) {
  for (int map = 1; map <= 8; ++map) {
    SCOPED_TRACE("karte" + std::to_string(map));
    for (const auto& c : ReadMap(map).complaints) ADD_FAILURE() << c;
  }
}

// The railway lines: box-drawing cells in rows 1-23 whose arms meet. No line
// runs over a marker or a name, every line that reaches a marker reaches a
// town with a station, and every train connection between two towns of the
// map is drawn (both towns on one line network).
TEST(Maps, RailwaysJoinOnlyStationsAndMissNamesAndMarkers) {
  // Arms north, east, south, west of each line glyph.
  const std::map<unsigned char, std::array<bool, 4>> arms = {
      {0xC4, {0, 1, 0, 1}}, {0xB3, {1, 0, 1, 0}}, {0xC0, {1, 1, 0, 0}}, {0xD9, {1, 0, 0, 1}},
      {0xDA, {0, 1, 1, 0}}, {0xBF, {0, 0, 1, 1}}, {0xC3, {1, 1, 1, 0}}, {0xB4, {1, 0, 1, 1}},
      {0xC2, {0, 1, 1, 1}}, {0xC1, {1, 1, 0, 1}}, {0xC5, {1, 1, 1, 1}}};
  const int dc[4] = {0, 1, 0, -1}, dr[4] = {-1, 0, 1, 0};
  for (int map = 1; map <= 8; ++map) {
    SCOPED_TRACE("karte" + std::to_string(map));
    MapView view = ReadMap(map);
    std::map<std::pair<int, int>, int> marker_town;
    for (int t = FirstTownOfMap(map); t <= LastTownOfMap(map); ++t)
      marker_town[{kTownMarks[t - 1].column, kTownMarks[t - 1].row}] = t;
    // Union-find over rail cells and markers.
    std::map<std::pair<int, int>, std::pair<int, int>> parent;
    std::function<std::pair<int, int>(std::pair<int, int>)> root = [&](std::pair<int, int> p) {
      if (!parent.count(p)) parent[p] = p;
      return parent[p] == p ? p : parent[p] = root(parent[p]);
    };
    for (int r = 1; r <= 23; ++r)
      for (int c = 1; c <= kColumns; ++c) {
        auto it = arms.find(view.screen.At(c, r).ch);
        if (it == arms.end()) continue;
        EXPECT_FALSE(marker_town.count({c, r})) << "line over the marker at " << Where(c, r);
        EXPECT_FALSE(view.name_cells.count({c, r})) << "line over a name at " << Where(c, r);
        for (int d = 0; d < 4; ++d) {
          if (!it->second[d]) continue;
          std::pair<int, int> next{c + dc[d], r + dr[d]};
          if (marker_town.count(next)) {
            int town = marker_town[next];
            EXPECT_TRUE(Destinations(town).HasStation(TicketKind::kTrain))
                << "a line ends at " << town << ", which has no station";
            parent[root({c, r})] = root(next);
          }
          auto other = arms.find(view.screen.At(next.first, next.second).ch);
          if (next.second >= 1 && next.second <= 23 && other != arms.end() && other->second[(d + 2) % 4])
            parent[root({c, r})] = root(next);
        }
      }
    for (int a = FirstTownOfMap(map); a <= LastTownOfMap(map); ++a) {
      const DestinationBlock block = Destinations(a);
      for (int b : block.Of(TicketKind::kTrain)) {
        if (b == 0 || MapOfTown(b) != map || !Destinations(b).HasStation(TicketKind::kTrain))
          continue;
        std::pair<int, int> pa{kTownMarks[a - 1].column, kTownMarks[a - 1].row};
        std::pair<int, int> pb{kTownMarks[b - 1].column, kTownMarks[b - 1].row};
        EXPECT_EQ(root(pa), root(pb)) << "no line from " << a << " to " << b;
      }
    }
  }
}

// Bus and ship lines: dotted cells ("·", ":" where a line runs up or down)
// in rows 1-23, yellow for the bus and white for the ship. A line that meets
// a rail line goes on across it. Every line joins towns that the network
// joins (no line ends in the open or leads to a town without that
// connection), none touches another town's marker, every ferry connection of
// the map is drawn, and the names stay whole (the names test above).
TEST(Maps, BusAndShipLinesJoinTheirTownsOnly) {
  struct Kind {
    const char* name;
    int colour;
    TicketKind kind;
  };
  const Kind kinds[] = {{"bus", 14, TicketKind::kBus}, {"ship", 15, TicketKind::kShip}};
  const std::set<unsigned char> rails = {0xC4, 0xB3, 0xC0, 0xD9, 0xDA, 0xBF, 0xC3, 0xB4, 0xC2, 0xC1, 0xC5};
  int ship_lines = 0;
  for (int map = 1; map <= 8; ++map) {
    SCOPED_TRACE("karte" + std::to_string(map));
    MapView view = ReadMap(map);
    const doorkit::Screen& screen = view.screen;
    std::map<std::pair<int, int>, int> marker_town;
    for (int t = FirstTownOfMap(map); t <= LastTownOfMap(map); ++t)
      marker_town[{kTownMarks[t - 1].column, kTownMarks[t - 1].row}] = t;
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(kind.name);
      auto is_dot = [&](int c, int r) {
        if (c < 1 || c > kColumns || r < 1 || r > 23) return false;
        const auto& cell = screen.At(c, r);
        return (cell.ch == 0xFA || cell.ch == ':') && (cell.attr & 0x0F) == kind.colour;
      };
      std::map<std::pair<int, int>, std::pair<int, int>> parent;
      std::function<std::pair<int, int>(std::pair<int, int>)> root = [&](std::pair<int, int> p) {
        if (!parent.count(p)) parent[p] = p;
        return parent[p] == p ? p : parent[p] = root(parent[p]);
      };
      auto join = [&](std::pair<int, int> a, std::pair<int, int> b) { parent[root(a)] = root(b); };
      std::map<std::pair<int, int>, std::set<int>> touched;  // a dot's root -> towns
      for (int r = 1; r <= 23; ++r)
        for (int c = 1; c <= kColumns; ++c) {
          if (is_dot(c, r)) {
            root({c, r});
            EXPECT_FALSE(view.name_cells.count({c, r})) << "line over a name at " << Where(c, r);
            for (int dc = -1; dc <= 1; ++dc)
              for (int dr = -1; dr <= 1; ++dr)
                if (is_dot(c + dc, r + dr)) join({c, r}, {c + dc, r + dr});
          } else if (rails.count(screen.At(c, r).ch)) {
            // Across a rail line: dots on opposite sides are one line.
            for (auto [dc, dr] : {std::pair{1, 0}, {0, 1}, {1, 1}, {1, -1}})
              if (is_dot(c + dc, r + dr) && is_dot(c - dc, r - dr)) join({c + dc, r + dr}, {c - dc, r - dr});
          }
        }
      for (const auto& [place, town] : marker_town)
        for (int dc = -1; dc <= 1; ++dc)
          for (int dr = -1; dr <= 1; ++dr)
            if (is_dot(place.first + dc, place.second + dr)) touched[root({place.first + dc, place.second + dr})].insert(town);
      std::set<std::pair<int, int>> lines;
      for (auto& [cell, p] : parent) lines.insert(root(cell));
      for (const auto& line : lines) {
        const std::set<int>& towns = touched[line];
        EXPECT_GE(towns.size(), 2u) << "a line from " << Where(line.first, line.second) << " ends in the open";
        // The towns a line touches are joined among themselves by the network.
        std::set<int> reached;
        std::vector<int> todo;
        if (!towns.empty()) todo.push_back(*towns.begin());
        while (!todo.empty()) {
          int t = todo.back();
          todo.pop_back();
          if (!reached.insert(t).second) continue;
          const DestinationBlock block = Destinations(t);
          for (int u : towns)
            if (block.IsDestination(kind.kind, u) || Destinations(u).IsDestination(kind.kind, t))
              todo.push_back(u);
        }
        EXPECT_EQ(reached, towns) << "a line joins towns without that connection";
      }
      if (kind.kind != TicketKind::kShip) continue;
      for (int a = FirstTownOfMap(map); a <= LastTownOfMap(map); ++a) {
        const DestinationBlock block = Destinations(a);
        for (int b : block.Of(kind.kind)) {
          if (b == 0 || MapOfTown(b) != map || b < a) continue;
          ++ship_lines;
          bool joined = false;
          for (const auto& line : lines) joined = joined || (touched[line].count(a) && touched[line].count(b));
          EXPECT_TRUE(joined) << "no ship line from " << a << " to " << b;
        }
      }
    }
  }
  EXPECT_EQ(ship_lines, 5);  // Cuxhaven-Hamburg, the Bodensee, Wismar-Rügen and -Stettin, the Danube
}

}  // namespace
}  // namespace screens
