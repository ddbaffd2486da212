// What goes on the caller's line in whole calls of the door (in-process,
// RunDoor with the built screen files, from the graphics question to the
// goodbye: title, intro and main menu counted), in ANSI and AVATAR with
// animations:
// - BM_LineCall: one caller looks at every screen there is and travels;
//   every frame is printed with its bytes, the bytes of the shortest
//   encoding of the same change (bench/optimal_encoder.h) and their ratio,
//   the frame planner's time, and for a screen drawn after a clear what the
//   door wrote for it;
// - BM_LineWholeGame: six callers play a whole game to Mr. X's escape, one
//   call per move, the bytes of all calls against the optimum (and the same
//   game with a pause at the end of every animation, as the animation
//   sources will have it);
// both print door / optimum per kind of frame (menus, game screen, maps,
// tables, travel, exchange, animations). The optimum is taken of the
// frames that stand, the ones followed by a pause or a wait for a key: a
// frame the door flushed only because a clear or a screen file covered it
// at once counts with the next, and where it showed one of the game's
// texts that stand for no time (the start-up scan's lines, "ZIEL
// GECHECKT"), the pair is named apart: those bytes are the game's, not
// waste. VEMO_LINE_SHOW=<frame> prints what the door sent for a frame and
// the optimum; VEMO_LINE_FRAMES=1 every frame of the whole game.
// The AVATAR figures are those of the codes every real host and terminal
// take (doorkit/terminal/codes.h); `lf_safe_cost_%` is what that subset costs
// against unrestricted AVATAR, measured by sending the same frames with it.
// Figures only:
//
//     scripts/run-benchmarks    (or build-r/bench/door_bench --benchmark_filter=Line)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/optimal_encoder.h"
#include "bench/six_players.h"
#include "doorkit/base/errors.h"
#include "doorkit/terminal/frame.h"
#include "doorkit/testing/file_bytes.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/line_figures.h"
#include "doorkit/testing/work_dir.h"
#include "frontend/door_startup.h"
#include "games/gamerecord.h"
#include "games/logbook.h"
#include "play/rules.h"
#include "play/test_planner.h"
#include "players/best_lists.h"
#include "players/player_file.h"

namespace {

namespace fs = std::filesystem;
using doorkit::testing::FileBytes;
using doorkit::Screen;

using bench::kNames;
using bench::WriteFileBytes;

/// A door directory of its own: GRAPH/ as built (with a pause added at the
/// end of each animation, if asked), the node's configuration, game 1 of
/// six after Mr. X's first move, eleven more games for the main screen's
/// list, and a player file of the six and 500 more.
class Installation {
 public:
  explicit Installation(bool animation_pause = false) : dir_("vemo-line-bench") {
    fs::copy(fs::path(VEMO_BINARY_DIR) / "door" / "GRAPH", "GRAPH", fs::copy_options::recursive);
    if (animation_pause)
      for (const char* name : {"flugani", "zugani", "busani", "shipani"})
        for (const char* ext : {".ANS", ".AVT"}) {
          const fs::path file = fs::path("GRAPH") / (std::string(name) + ext);
          WriteFileBytes(file, FileBytes(file) + "\x17");
        }
    const std::string dir = fs::current_path().string();
    WriteFileBytes("vemofang.cf1", "BOXNAME=Line-Box\r\nDROPFILE=DORINFO1.DEF\r\nBBSPATH=" + dir +
                                       "/\r\nMAXGAMES=20\r\nMAXGAMESPLAYER=5\r\nMAXINIT=3\r\nCOUNTDOWN=30\r\n");
    const doorkit::DateTime now{2026, 3, 14, 6, 18, 7, 0, 0};
    for (int number = 1; number <= 12; ++number) {
      games::Game game = bench::SixPlayerGame(number, number % 3 == 0 ? 4 : 6);
      game.Slot(1).Tickets(screens::TicketKind::kBus) = 11;  // Mr. X's first move
      for (int k = 1; k <= game.player_count; ++k) {
        games::GameSlot& s = game.Slot(k);
        s.move = static_cast<int8_t>(number == 1 ? (k == 1 ? 1 : 0) : number % 4 == 1 ? 26 : 1);
        s.score = games::SlotScore(k, s);
      }
      WriteFileBytes(game.files.dat, games::JoinedSlotBytes(game));
      WriteFileBytes(game.files.log, "Fahrtenbuch\r\n");
      WriteFileBytes(game.files.msg, "Messagebuch\r\n");
      std::string travel(games::kNewTravelRecord);
      travel += games::TravelBlockText(1, screens::TicketKind::kBus, 15, now);
      WriteFileBytes(game.files.tim, travel);
    }
    bench::WritePlayerFile(500);
    std::vector<players::BestListEntry> old(10, {"Alt", "-5000"});
    WriteFileBytes(players::kMysListName, players::SerializeBestList(old));
    WriteFileBytes(players::kDetListName, players::SerializeBestList(old));
  }

 private:
  doorkit::testing::TempWorkDir dir_;
};

/// What the AVATAR subset's rules (doorkit/terminal/codes.h) cost in a frame: each
/// code priced against what it would be without them.
struct RuleCost {
  size_t lf = 0;     // no 10 or 13 in a code: moves to row or column 10 or 13, runs of 10 or 13
  size_t qodem = 0;  // SGR for 0A/0D (^V^A 8A without qodem), ^L's colours, runs for ^V^G on a colour
};

RuleCost RulesCost(Screen s, std::string_view frame) {
  RuleCost cost;
  s.SetAvatar(true);
  size_t moves = 0;  // bytes of the moves since the last other code
  bool cleared = false;
  std::string last_run;
  auto code_length = [&](size_t i) -> size_t {
    const unsigned char b = static_cast<unsigned char>(frame[i]);
    if (b == 0x19) return 3;
    if (b == 0x1b) return frame.find('m', i) - i + 1;
    if (b != 0x16 || i + 1 >= frame.size()) return 1;
    switch (frame[i + 1]) {
      case 0x01: return 3;
      case 0x08: return 4;
      default: return 2;
    }
  };
  for (size_t i = 0; i < frame.size();) {
    const size_t n = code_length(i);
    const std::string_view code = frame.substr(i, n);
    const bool move = (code[0] == 0x16 && (code[1] == 0x08 || (code[1] >= 0x03 && code[1] <= 0x06))) ||
                      code == "\r" || code == "\n";
    const int start_column = s.column(), start_row = s.row();
    s.Feed(code);
    if (move) {
      moves += n;
    } else {
      if (moves > 4 && (s.column() == 10 || s.column() == 13 || s.row() == 10 || s.row() == 13)) cost.lf += moves - 4;
      moves = 0;
    }
    if (code[0] == 0x1b) cost.qodem += n - 3;
    if (code == std::string_view("", 2) || (code.size() == 3 && code[0] == 0x16 && code[1] == 0x01)) {
      if (i + n < frame.size() && frame[i + n] == 0x0c) cost.qodem += 3;  // the colour before ^L
      else if (cleared && code[2] == 3) cost.qodem += 3;                   // colour 3 again after ^L
      cleared = false;
    }
    if (code == "\x0c") cleared = true;
    if (!last_run.empty()) {
      // The second part of a run of 10 or 13.
      const int count = static_cast<unsigned char>(last_run[2]);
      if ((code.size() == 1 && code[0] == last_run[1] && (count == 9 || count == 12)) ||
          (code.size() == 3 && code[0] == 0x19 && code[1] == last_run[1] && (count == 8 || count == 11)))
        cost.lf += n;
    }
    last_run.clear();
    if (code[0] == 0x19) {
      const int count = static_cast<unsigned char>(code[2]);
      // A run of blanks on a colour to the end of the row: ^V^G without qodem's rule.
      if (code[1] == ' ' && (s.attribute() & 0x70) && start_column + count - 1 == 80 && s.row() == start_row + 1)
        cost.qodem += 1;
      last_run = std::string(code);
    }
    i += n;
  }
  return cost;
}

/// One frame as it went on the line.
struct FrameFigures {
  std::string screen;      // the screen file last shown, "+" for frames after its first
  size_t sent = 0;         // bytes on the line
  // The optimal encoding of the change from the terminal as the last frame
  // that stood left it to this one (0 for a frame that did not stand: it
  // counts with the next); see Stands.
  size_t optimal = 0;
  bool stands = true;      // seen for a while: a pause or a key wait follows it
  std::string wiped;       // text it showed that the next frame wiped at once (a rule's cost), "" if none
  double planner_us = 0;   // the frame planner's time for it
  bool avatar = false;     // sent in AVATAR
  RuleCost rules;          // AVATAR: what the subset's rules cost in it
  size_t written = 0;      // what the door wrote since the last frame
  size_t after_clear = 0;  // of that, from its last clear on (0: no clear): the screen as written
  // AVATAR, in the screen as written: codes that carry a byte 10 or 13 (a
  // host that puts CR before LF breaks them), ^V^G (qodem clears black)
  // and text right after ^L in the colour ^L leaves (qodem leaves another).
  size_t written_lf_unsafe = 0, written_clear_eol = 0;
  bool written_after_clear_colour = false;
};

/// The kinds of frames, by the screen file they show.
std::string KindOf(std::string screen) {
  screen = screen.substr(0, screen.find(' '));
  auto starts = [&](const char* p) { return screen.rfind(p, 0) == 0; };
  if (screen == "gamer1") return "game screen";
  if (starts("karte") || starts("atlas") || screen == "flugplan") return "maps";
  if (screen == "gamer2" || screen == "points" || screen == "bestlist" || starts("top10") || screen == "endgame" ||
      screen == "logkopf" || screen == "notkopf")
    return "tables";
  if (screen == "rbuero") return "travel";
  if (screen == "umtausch") return "exchange";
  if (screen == "zugani" || screen == "busani" || screen == "flugani" || screen == "shipani") return "animations";
  if (screen == "title" || screen == "intro" || screen == "main" || screen == "help" || starts("onhelp") ||
      screen == "sysnote" || screen == "(start)")
    return "menus";
  return "other";
}

/// Texts the door shows for no time: drawn and, with no pause or key
/// between, wiped (they stay: the game shows them). The frame that draws
/// them costs the line what the optimum of the standing frames saves.
const char* WipedText(const Screen& s) {
  const char* texts[] = {"NOW Scanning", "CHECKING", "ANALYSE :", "ZIEL GECHECKT"};
  for (int r = 1; r <= Screen::kRows; ++r) {
    const std::string row = s.RowText(r);
    for (const char* t : texts)
      if (row.find(t) != std::string::npos) return t;
  }
  return nullptr;
}

/// The frame planner's CPU time for the change from `shown` (nullptr: a
/// terminal not known) to `now`, in microseconds (the best of three; the
/// thread's CPU clock, so that other work on the machine counts less).
double PlannerMicroseconds(const Screen* shown, const Screen& now, bool avatar) {
  auto cpu_us = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
  };
  double best = 1e30;
  doorkit::FrameRenderer r(avatar);
  if (shown) r.Sent(avatar ? shown->AvatarImage() : shown->AnsiImage(), doorkit::Frame::Cut{0, true, true});
  for (int k = 0; k < 3; ++k) {
    const double start = cpu_us();
    const doorkit::Frame f = r.Render(now, now.column(), now.row());
    const double end = cpu_us();
    benchmark::DoNotOptimize(f.bytes.data());
    best = std::min(best, end - start);
  }
  return best;
}

/// Bytes as C escapes, for reading.
std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    char buffer[8];
    if (c >= 0x20 && c < 0x7F && c != '\\') out += ch;
    else std::snprintf(buffer, sizeof buffer, "\\x%02x", c), out += buffer;
  }
  return out;
}

/// Whether text follows a ^L at the start of `written` before any colour.
bool TextInTheColourOfTheClear(std::string_view written) {
  if (written.empty() || written[0] != 0x0c) return false;
  for (size_t i = 1; i < written.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(written[i]);
    if (c == 0x16 && i + 1 < written.size() && written[i + 1] == 1) return false;
    if (c == 0x16) i += written[i + 1] == 8 ? 3 : 1;
    else if (c == 0x19) i += 2;
    else if (c >= 0x20) return true;
  }
  return false;
}

/// The AVATAR codes of `written` that the door's subset would not send as
/// they are: with a byte 10 or 13 inside (^V^A a, ^V^H r c, ^Y c n), and ^V^G.
std::pair<size_t, size_t> UnsafeAvatarCodes(std::string_view written) {
  size_t lf = 0, eol = 0;
  auto bad = [](unsigned char c) { return c == 10 || c == 13; };
  for (size_t i = 0; i < written.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(written[i]);
    if (c == 0x19 && i + 2 < written.size()) {
      lf += bad(written[i + 1]) || bad(written[i + 2]);
      i += 2;
    } else if (c == 0x16 && i + 1 < written.size()) {
      const unsigned char op = static_cast<unsigned char>(written[i + 1]);
      const size_t args = op == 1 ? 1 : op == 8 ? 2 : 0;
      if (i + 1 + args >= written.size()) break;
      bool carries = false;
      for (size_t k = 1; k <= args; ++k) carries = carries || bad(written[i + 1 + k]);
      lf += carries;
      eol += op == 7;
      i += 1 + args;
    }
  }
  return {lf, eol};
}

/// Screen files found in what the door wrote: a stretch from inside each
/// file (its text, which no code of the door's changes on the way).
class ScreenNames {
 public:
  explicit ScreenNames(const std::string& extension) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator("GRAPH"))
      if (entry.path().extension() == extension)
        files.push_back({entry.path().stem().string(), FileBytes(entry.path())});
    for (const auto& [name, bytes] : files) {
      // The first stretch of text bytes, 12 long, that no other file has.
      for (size_t i = 0; i + 12 <= bytes.size(); ++i) {
        const std::string stretch = bytes.substr(i, 12);
        if (std::any_of(stretch.begin(), stretch.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '`'; }))
          continue;
        if (std::none_of(files.begin(), files.end(), [&](const auto& other) {
              return other.first != name && other.second.find(stretch) != std::string::npos;
            })) {
          signatures_.push_back({name, stretch});
          break;
        }
      }
    }
  }
  /// The file shown last in `segment`, "" if none.
  std::string Last(const std::string& segment) const {
    std::string name;
    size_t at = 0;
    for (const auto& [file, signature] : signatures_) {
      const size_t found = segment.rfind(signature);
      if (found != std::string::npos && (name.empty() || found >= at)) name = file, at = found;
    }
    return name;
  }

 private:
  std::vector<std::pair<std::string, std::string>> signatures_;
};

/// Runs calls and keeps the figures of every frame.
class Line {
 public:
  explicit Line(bool avatar) : avatar_(avatar), names_(avatar ? ".AVT" : ".ANS") {}

  /// One call of `who` with these keys (after the graphics choice).
  void Call(const std::string& who, const std::vector<std::string>& keys, const std::vector<int>& random = {}) {
    const std::string first = who.substr(0, who.find(' ')), last = who.substr(who.find(' ') + 1);
    WriteFileBytes("DORINFO1.DEF",
                   "Line BBS\r\nS\r\nL\r\nCOM1\r\n0\r\n0\r\n" + first + "\r\n" + last + "\r\nX\r\n1\r\n");
    doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
    info.program_dir = fs::current_path().string() + "/";
    doorkit::testing::DoorHarness h(info);
    for (int n : random) h.random().Push(n);
    h.Type(avatar_ ? "4" : "2");  // with animations
    for (const std::string& k : keys) h.Type(k);
    doorkit::Door& door = h.door();
    std::string segment;
    size_t clear_at = std::string::npos;
    bool known = false;  // the caller's terminal: not known before the call's first frame
    size_t sent = 0;
    Screen shown;
    std::string last_screen = "(start)";
    size_t last_chunk = 0;
    door.SetWriteObserver([&](std::string_view bytes) {
      // The door's clear: ^L, or the colour and ESC[2J ESC[H.
      if (bytes == "\x0c") clear_at = segment.size();
      if (bytes == "\x1b[2J\x1b[H") clear_at = segment.compare(last_chunk, 2, "\x1b[") == 0 ? last_chunk : segment.size();
      last_chunk = segment.size();
      segment += bytes;
    });
    // The terminal as the last standing frame left it: each frame is
    // measured from there (a frame that did not stand counts with the next).
    Screen stood;
    bool stood_known = false;
    Screen previous;  // the terminal after the previous frame
    int64_t last_ms = 0;
    size_t first_chunk_at = std::string::npos;  // segment offset where writing after the previous frame began
    size_t stood_at = 0;  // the line's bytes up to the last frame that stood
    auto close_last = [&](bool stands) {
      if (frames_.empty() || frames_.size() <= first_frame_) return;
      FrameFigures& f = frames_.back();
      f.stands = stands;
      if (!stands) {
        if (const char* text = WipedText(previous)) f.wiped = text;
        return;
      }
      const std::string optimal = bench::OptimalFrame(stood_known ? &stood : nullptr, true, true, previous,
                                                      previous.column(), previous.row(), f.avatar);
      f.optimal = optimal.size();
      // VEMO_LINE_SHOW=<frame number> prints what the door sent for it (since
      // the last frame that stood) and the optimum, C-escaped.
      if (const char* show = std::getenv("VEMO_LINE_SHOW"); show && std::atoi(show) == static_cast<int>(frames_.size()))
        std::printf("frame %zu\n  door:    %s\n  optimum: %s\n", frames_.size(),
                    Escaped(std::string_view(h.sent()).substr(stood_at, sent - stood_at)).c_str(), Escaped(optimal).c_str());
      stood = previous;
      stood_known = true;
      stood_at = sent;
    };
    door.SetFrameObserver([&](const Screen& now) {
      // The frame before stood if time passed (a pause, a wait) or it was
      // not flushed for a clear or a screen file that covered it at once.
      const bool covered = first_chunk_at != std::string::npos &&
                           (segment.compare(first_chunk_at, 1, "\x0c") == 0 ||
                            segment.find("\x1b[2J", first_chunk_at) < first_chunk_at + 24 ||
                            segment.size() - first_chunk_at >= 400);
      close_last(h.clock().MonotonicMs() != last_ms || !covered ||
                 std::pair(previous.column(), previous.row()) == doorkit::RestingPlace(previous));
      FrameFigures f;
      const std::string name = names_.Last(segment);
      f.screen = name.empty() ? last_screen + " +" : name;
      if (!name.empty()) last_screen = name;
      f.sent = h.sent().size() - sent;
      sent = h.sent().size();
      f.written = segment.size();
      f.after_clear = clear_at == std::string::npos ? 0 : segment.size() - clear_at;
      if (f.after_clear && door.UsingAvatar())
      {
        const std::string_view as_written = std::string_view(segment).substr(clear_at);
        std::tie(f.written_lf_unsafe, f.written_clear_eol) = UnsafeAvatarCodes(as_written);
        f.written_after_clear_colour = TextInTheColourOfTheClear(as_written);
      }
      const bool avatar = door.UsingAvatar();
      if (avatar) f.rules = RulesCost(known ? shown : Screen(), std::string_view(h.sent()).substr(sent - f.sent));
      f.planner_us = PlannerMicroseconds(known ? &shown : nullptr, now, avatar);
      f.avatar = avatar;
      frames_.push_back(f);
      shown = now;
      previous = now;
      last_ms = h.clock().MonotonicMs();
      known = true;
      segment.clear();
      clear_at = std::string::npos;
      last_chunk = 0;
      first_chunk_at = 0;
    });
    try {
      frontend::RunDoor(door);
      door.Flush();
    } catch (const doorkit::CallEnded&) {
    } catch (const doorkit::EndProgram&) {
    }
    close_last(true);
    door.SetFrameObserver(nullptr);
    door.SetWriteObserver(nullptr);
    first_frame_ = frames_.size();
    ++calls_;
  }

  const std::vector<FrameFigures>& frames() const { return frames_; }
  int calls() const { return calls_; }
  size_t Sent() const { return Sum(&FrameFigures::sent); }
  size_t Optimal() const { return Sum(&FrameFigures::optimal); }

  /// The frames from one that stood to the next that stands, as one.
  struct Group {
    std::string screen, kind;
    size_t sent = 0, optimal = 0;
    std::string wiped;  // the text a frame in it showed for no time, "" if none
  };
  std::vector<Group> Groups() const {
    std::vector<Group> groups;
    Group g;
    for (const FrameFigures& f : frames_) {
      g.sent += f.sent;
      if (g.wiped.empty()) g.wiped = f.wiped;
      if (!f.stands) continue;
      g.screen = f.screen;
      g.kind = KindOf(f.screen);
      g.optimal = f.optimal;
      groups.push_back(std::move(g));
      g = Group{};
    }
    return groups;
  }

  void Counters(benchmark::State& state) const {
    doorkit::testing::LineCounters(state, "", Sent());
    state.counters["optimal_bytes"] = static_cast<double>(Optimal());
    state.counters["door/optimum"] = Ratio(Sent(), Optimal());
    size_t sent = 0, optimal = 0, over = 0, big = 0;
    for (const Group& g : Groups()) {
      if (!g.wiped.empty()) continue;
      sent += g.sent, optimal += g.optimal;
      if (g.sent >= 100) ++big, over += static_cast<double>(g.sent) > 1.02 * static_cast<double>(g.optimal);
    }
    state.counters["door/optimum_unwiped"] = Ratio(sent, optimal);
    state.counters["frames_over_2%"] = static_cast<double>(over);
    state.counters["frames_of_100B"] = static_cast<double>(big);
    state.counters["frames"] = static_cast<double>(frames_.size());
    double us = 0, worst_us = 0;
    for (const FrameFigures& f : frames_) us += f.planner_us, worst_us = std::max(worst_us, f.planner_us);
    state.counters["planner_us/frame"] = us / static_cast<double>(std::max<size_t>(frames_.size(), 1));
    state.counters["planner_us_worst"] = worst_us;
    if (avatar_) {
      // What the subset costs: the frames' codes against the same codes
      // without its rules.
      size_t lf = 0, qodem = 0;
      for (const FrameFigures& f : frames_) lf += f.rules.lf, qodem += f.rules.qodem;
      const double free = static_cast<double>(Sent() - lf - qodem);
      state.counters["lf_safe_cost_%"] = 100.0 * static_cast<double>(lf) / free;
      state.counters["qodem_cost_%"] = 100.0 * static_cast<double>(qodem) / free;
    }
    state.counters["calls"] = calls_;
    state.SetLabel(avatar_ ? "AVATAR" : "ANSI");
  }

  /// Every frame, one line each.
  void Print(const char* what) const {
    std::printf("\n%s, %s: frame, screen, sent, optimum, ratio, planner us, written (after its clear)\n", what,
                avatar_ ? "AVATAR" : "ANSI");
    int i = 0;
    size_t group_sent = 0;
    for (const FrameFigures& f : frames_) {
      group_sent += f.sent;
      std::printf("  %3d %-14s %6zu", ++i, f.screen.c_str(), f.sent);
      if (f.stands) {
        const double ratio = Ratio(group_sent, f.optimal);
        std::printf(" %6zu  %5.3f%s", f.optimal, ratio, ratio > 1.02 ? " *" : "  ");
        group_sent = 0;
      } else {
        std::printf("  (wiped at once%s%s: counts with the next)", f.wiped.empty() ? "" : ": ", f.wiped.c_str());
      }
      std::printf(" %7.1f", f.planner_us);
      if (f.after_clear) std::printf("  %6zu%s", f.after_clear, f.sent > f.after_clear ? " over" : "");
      if (f.after_clear && f.sent > f.after_clear)
        std::printf(": as written %zu codes with 10 or 13, %zu ^V^G%s", f.written_lf_unsafe, f.written_clear_eol,
                    f.written_after_clear_colour ? ", text in the colour ^L leaves" : "");
      std::printf("\n");
    }
    std::printf("  all: sent %zu, optimum %zu (%.3f)\n", Sent(), Optimal(), Ratio(Sent(), Optimal()));
  }

  /// Door / optimum per kind of frame, and the frames the game's texts
  /// make costly, named.
  void PrintKinds(const char* what) const {
    std::map<std::string, std::pair<size_t, size_t>> kinds, wiped;
    size_t sent = 0, optimal = 0;
    for (const Group& g : Groups()) {
      auto& [s, o] = (g.wiped.empty() ? kinds[g.kind] : wiped[g.wiped + " (" + g.screen + ")"]);
      s += g.sent, o += g.optimal;
      if (g.wiped.empty()) sent += g.sent, optimal += g.optimal;
    }
    std::printf("\n%s, %s: kind of frame, sent, optimum, door/optimum\n", what, avatar_ ? "AVATAR" : "ANSI");
    for (const auto& [kind, f] : kinds)
      std::printf("  %-40s %8zu %8zu  %5.3f\n", kind.c_str(), f.first, f.second, Ratio(f.first, f.second));
    std::printf("  %-40s %8zu %8zu  %5.3f\n", "all but the texts below", sent, optimal, Ratio(sent, optimal));
    std::printf("  drawn and wiped with no pause between, as the game shows them:\n");
    for (const auto& [kind, f] : wiped)
      std::printf("  %-40s %8zu %8zu  %5.3f\n", kind.c_str(), f.first, f.second, Ratio(f.first, f.second));
    std::printf("  %-40s %8zu %8zu  %5.3f\n", "all", Sent(), Optimal(), Ratio(Sent(), Optimal()));
  }

 private:
  size_t Sum(size_t FrameFigures::*field) const {
    size_t n = 0;
    for (const FrameFigures& f : frames_) n += f.*field;
    return n;
  }

  static double Ratio(size_t a, size_t b) { return static_cast<double>(a) / static_cast<double>(std::max<size_t>(b, 1)); }

  bool avatar_;
  ScreenNames names_;
  std::vector<FrameFigures> frames_;
  size_t first_frame_ = 0;  // the first frame of the call under way
  int calls_ = 0;
};

games::Game Game1() {
  games::Game game;
  games::Load(game, 1);
  return game;
}

/// Kai looks at everything there is, then makes his move (by train, animated).
void LookAtEverything(Line& line) {
  std::vector<std::string> keys = {"x", "U", " ", " ", "D", " ", " ", "A", " ", " ", "S", " ", "H", " ", " ",
                                   " ", " ", " ", " ", " ", "W", "1\r", "P", " ", "Z", " ", "K", "3", "x",
                                   "F", "x", "O", " ", "N", " ", "L", "x", "!", " ", "("};
  for (const std::string& k : play::testing::Keys(play::testing::PlanMove(Game1(), 5, play::testing::Aim::kEscape)))
    keys.push_back(k);
  for (const char* k : {" ", "Q", "Q"}) keys.push_back(k);
  line.Call("Kai Dorn", keys);
}

/// The game to its end, each move one call of its player.
void WholeGame(Line& line) {
  for (int calls = 0; calls < 400; ++calls) {
    const games::Game game = Game1();
    if (game.Over()) return;
    int mover = 0;
    for (int k = 1; k <= 6 && mover == 0; ++k)
      if (play::TurnOf(game, k) == play::Turn::kTravel || play::TurnOf(game, k) == play::Turn::kEscape) mover = k;
    std::vector<std::string> keys = {"x", "W", "1\r"};
    if (play::TurnOf(game, mover) == play::Turn::kTravel) {
      for (const std::string& k : play::testing::Keys(play::testing::PlanMove(game, mover, play::testing::Aim::kEscape)))
        keys.push_back(k);
    } else {
      for (const char* k : {"r", " ", " ", " "}) keys.push_back(k);
    }
    for (const char* k : {"q", "Q"}) keys.push_back(k);
    line.Call(kNames[mover - 1], keys);
  }
}

void BM_LineCall(benchmark::State& state) {
  const bool avatar = state.range(0) != 0;
  for (auto _ : state) {
    Installation install;
    Line line(avatar);
    LookAtEverything(line);
    line.Counters(state);
    line.Print("A call that looks at every screen and travels");
    line.PrintKinds("A call that looks at every screen and travels");
  }
}
BENCHMARK(BM_LineCall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LineWholeGame(benchmark::State& state) {
  const bool avatar = state.range(0) != 0;
  const bool pause = state.range(1) != 0;
  for (auto _ : state) {
    Installation install(pause);
    Line line(avatar);
    WholeGame(line);
    line.Counters(state);
    // VEMO_LINE_FRAMES=1 prints every frame of the game as well.
    if (std::getenv("VEMO_LINE_FRAMES")) line.Print("A whole game");
    line.PrintKinds(pause ? "A whole game (pause after animations)" : "A whole game");
  }
  state.SetLabel(std::string(avatar ? "AVATAR" : "ANSI") + (pause ? ", pause after animations" : ""));
}
BENCHMARK(BM_LineWholeGame)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
