/*
 * Lays out a league view as a text screen, with or without ANSI colours, from one and the same
 * code. LeagueBulletin turns rankings and best lists into Cells, Columns prints two such lists
 * side by side, and Writer gathers the bytes and leaves the colour codes out when ANSI is off. At
 * the end the boards are listed with their player counts, wrapped by hand. Without a view a short
 * notice takes the place of all this.
 */
#include "utilities/league/league_bulletin.h"

#include <ctime>
#include <vector>

#include "doorkit/terminal/cp437.h"
#include "utilities/league/league.h"
#include "utilities/league/league_view.h"

namespace league {

using doorkit::operator""_cp;

namespace {

// One column is 4 for the rank, 1 space, 28 for the name, 6 for the number and 1 space: 40
// characters, so two fill the 80 columns exactly.
constexpr std::size_t kWho = 28;  // "Hans Meier @ Vemo-Box", cut
constexpr std::string_view kRule = "──────────────────────────────────────────────────────────────────────────────"_cp;

class Writer {
 public:
  explicit Writer(bool ansi) : ansi_(ansi) {}
  Writer& Colour(std::string_view sgr) {
    if (ansi_) out_ += "\x1b[" + std::string(sgr) + "m";
    return *this;
  }
  Writer& Text(std::string_view t) {
    out_ += t;
    return *this;
  }
  // Resets the colour before the line break, so no line passes its colour on to the next.
  void End() {
    if (ansi_) out_ += "\x1b[0m";
    out_ += "\r\n";
  }
  // Moves the text out, so the writer is finished after this call.
  std::string Take() { return std::move(out_); }

 private:
  bool ansi_;
  std::string out_;
};

struct Cell {
  std::string who;
  std::string number;
};

// Returns exactly `width` bytes, padded or cut. In CP437 a byte is one character, so bytes and
// screen columns agree.
std::string Padded(std::string t, std::size_t width) {
  if (t.size() < width) t.append(width - t.size(), ' ');
  return t.substr(0, width);
}

std::string RightAligned(const std::string& t, std::size_t width) {
  return t.size() >= width ? t.substr(0, width) : std::string(width - t.size(), ' ') + t;
}

// Two columns of up to ten, ranked, under their headings.
void Columns(Writer& w, std::string_view left, std::string_view right, const std::vector<Cell>& a,
             const std::vector<Cell>& b) {
  // Two spaces and 38 characters put the right heading at column 40, where the second list starts.
  w.Colour("1;33").Text("  " + Padded(std::string(left), 38)).Text(right).End();
  // All ten rows are printed, however short the lists; a missing entry keeps its rank number and
  // is filled with blanks of the same width, so the right column stays in line.
  for (std::size_t k = 0; k < kBestEntries; ++k) {
    // The first place has its own colour, then places 2 to 4, 5 to 7 and 8 to 10 share one each.
    const char* colour = k == 0 ? "1;33" : k < 4 ? "1;36" : k < 7 ? "1;34" : "0;37";
    w.Colour(colour);
    for (const auto* column : {&a, &b}) {
      std::string rank = RightAligned(std::to_string(k + 1) + ".", 4);
      if (k < column->size())
        w.Text(rank + " " + Padded((*column)[k].who, kWho) + RightAligned((*column)[k].number, 6) + " ");
      else
        w.Text(rank + std::string(1 + kWho + 6 + 1, ' '));
    }
    w.End();
  }
}

}  // namespace

std::string LeagueBulletin(const std::optional<LeagueView>& view, bool ansi) {
  Writer w(ansi);
  // Resets the colours and clears the screen before the first line.
  if (ansi) w.Text("\x1b[0m\x1b[2J");
  if (!view) {
    w.Colour("1;37").Text(" VEMO FANG - Liga der Boxen").End();
    w.Colour("0;36").Text(" " + std::string(kRule)).End();
    w.Colour("0;37").Text(" Die Liga ist noch nicht eingetroffen.").End();
    return w.Take();
  }
  w.Colour("1;37")
      .Text(" VEMO FANG - Liga " + view->league + ", " + std::to_string(view->boards.size()) +
            (view->boards.size() == 1 ? " Box" : " Boxen") + ", Stand " + Stand(view->time))
      .End();
  w.Colour("0;36").Text(" " + std::string(kRule)).End();
  // Ranks again from the players in the view, since these come in board and file order and not by
  // average.
  auto ranked = [&](players::Role role) {
    std::vector<Cell> cells;
    for (const LeaguePlayer* p : Ranking(view->players, role, kBestEntries))
      cells.push_back(
          {PlayerAtBoard(p->standing.name, view->BoardName(p->board), kWho),
           std::to_string((role == players::Role::kMrX ? p->standing.mrx : p->standing.detective).average)});
    return cells;
  };
  auto best = [&](const std::vector<LeagueBest>& list) {
    std::vector<Cell> cells;
    for (const LeagueBest& b : list)
      cells.push_back({PlayerAtBoard(b.entry.name, view->BoardName(b.board), kWho), std::to_string(b.entry.score)});
    return cells;
  };
  Columns(w, "Unbekannte nach Schnitt", "Detektive nach Schnitt", ranked(players::Role::kMrX),
          ranked(players::Role::kDetective));
  w.End();
  Columns(w, "Die besten Spiele als Unbekannter", "Die besten Spiele als Detektiv", best(view->best_mrx),
          best(view->best_detectives));
  w.Colour("0;36").Text(" " + std::string(kRule)).End();
  std::string line = " Boxen:";
  for (std::size_t i = 0; i < view->boards.size(); ++i) {
    std::string one =
        (i == 0 ? " " : ", ") + view->boards[i].name + " (" + std::to_string(view->boards[i].players) + ")";
    // A board that would push the line past 79 characters starts a new one.
    if (line.size() + one.size() > 79) {
      w.Colour("0;37").Text(line).End();
      // Drops the comma but keeps the space after it. With the seven blanks in front, the name
      // starts right under the first one after " Boxen:".
      line = "       " + one.substr(i == 0 ? 0 : 1);
    } else {
      line += one;
    }
  }
  // The loop prints a line only when the next board does not fit, so the last one is still waiting
  // here.
  w.Colour("0;37").Text(line).End();
  return w.Take();
}

}  // namespace league
