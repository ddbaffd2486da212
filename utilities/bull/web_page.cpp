/*
 * Turns the two rankings, the player records and the running games into one HTML string.
 * RunningGames reduces the stored games to plain rows, and WebPage takes those rows as a
 * parameter, so the page code never touches a game record. WebPage writes the frame and lets
 * BestList, Standings and Games append to the same string in page order, so their calls fix the
 * layout. Names and scores from the records go through Escaped on the way in, while titles, styles
 * and numbers are appended as they are. Nothing is kept between calls.
 */
#include "utilities/bull/web_page.h"

#include <algorithm>
#include <string_view>

#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/options.h"
#include "play/rules.h"

namespace bull {
namespace {

// The ANSI bulletin's look: a light grey panel with a white and a black
// edge on black, the title in black, red and yellow, the column titles in
// green, entry 1 framed in yellow, then cyan, blue and dark blue by rank,
// the footer in cyan. Shades a little darker than the terminal's where
// text stands on the grey, so that it reads on a phone in daylight.
constexpr std::string_view kStyle = R"(
body{margin:0;padding:1em .5em;background:#000;color:#aaa;font-family:"DejaVu Sans Mono",Consolas,monospace;
line-height:1.35}
main{max-width:46em;margin:0 auto}
.panel{background:#aaa;color:#000;border:.25em solid;border-color:#fff #555 #555 #fff;padding:.6em .8em;
margin-bottom:1.2em}
h1{margin:.1em 0 .4em;font-size:1.6em;letter-spacing:.12em;text-align:center;color:#000}
h1 .best{color:#a50}
h2{margin:.2em 0 .4em;font-size:1.05em;color:#060}
.lists{display:flex;flex-wrap:wrap;gap:1em}
.lists section{flex:1 1 18em}
table{border-collapse:collapse;width:100%}
th,td{padding:.15em .35em;text-align:left;vertical-align:top}
th{color:#060;border-bottom:1px solid #555;font-weight:bold}
td.n{text-align:right;white-space:nowrap}
.r1{background:#000;color:#ff5;font-weight:bold}
.r2{color:#055}
.r3{color:#00a}
.r4{color:#006}
.wide{overflow-x:auto}
td.name{white-space:nowrap}
@media (max-width:32em){.wide table{font-size:.8em}}
.none{color:#555}
.turn{font-weight:bold;color:#a00}
footer{text-align:center;color:#5ff;margin-top:1em}
footer .mid{color:#55f}
)";

// Control bytes are blanked while the text is still CP437, before the conversion to UTF-8.
// Escaping byte by byte afterwards cannot split a character, since every byte of a multi-byte
// UTF-8 sequence is 0x80 or above. "M\x81ller & S\x94hne" becomes "Müller &amp; Söhne".
std::string Escaped(std::string_view cp437) {
  const std::string utf8 = doorkit::Cp437ToUtf8(doorkit::BlankControls(cp437));
  std::string out;
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A field of a bulletin entry without the dots that fill it up.
std::string Unfilled(const std::string& field) {
  // Only dots at the end go: "Uwe Ast................." gives "Uwe Ast", and a field of nothing
  // but dots gives "". A name's own final dot is lost with the filling.
  const std::size_t end = field.find_last_not_of('.');
  return end == std::string::npos ? "" : field.substr(0, end + 1);
}

// k counts from 0, so place 1 is r1, places 2 to 4 are r2, 5 to 7 are r3 and the rest r4.
std::string RankClass(std::size_t k) { return k == 0 ? "r1" : k <= 3 ? "r2" : k <= 6 ? "r3" : "r4"; }

// The title is appended unescaped, so it must be ready-made HTML and never data.
void BestList(std::string& out, const char* title, const Ranking& ranking) {
  out += "<section><h2>";
  out += title;
  out += "</h2>\n<table>\n<tr><th>Platz</th><th>Name</th><th>Punkte</th></tr>\n";
  for (std::size_t k = 0; k < ranking.size(); ++k) {
    const std::string name = Unfilled(ranking[k].name), score = Unfilled(ranking[k].score);
    out += "<tr class=\"" + RankClass(k) + "\"><td class=\"n\">" + std::to_string(k + 1) + ".</td><td>" +
           (name.empty() ? "<span class=\"none\">&ndash;</span>" : Escaped(name)) + "</td><td class=\"n\">" +
           Escaped(score) + "</td></tr>\n";
  }
  out += "</table></section>\n";
}

// Takes its own copy of the records because it sorts them; the caller's order stays as it was.
void Standings(std::string& out, std::vector<players::PlayerRecord> players) {
  out += "<div class=\"panel\"><h2>Rangliste der Spieler</h2>\n";
  // This early return has to close the panel's div itself, or the next panel would nest inside it.
  if (players.empty()) {
    out += "<p class=\"none\">Noch keine Spieler.</p></div>\n";
    return;
  }
  // The first sum is widened before the addition, so the total is formed in 64 bits.
  auto total = [](const players::PlayerRecord& p) { return int64_t{p.mrx.sum} + p.detective.sum; };
  // Highest total first. Equal totals keep the order of the records, yet still get consecutive
  // place numbers.
  std::stable_sort(players.begin(), players.end(),
                   [&](const players::PlayerRecord& a, const players::PlayerRecord& b) { return total(a) > total(b); });
  out += "<div class=\"wide\"><table>\n<tr><th>Platz</th><th>Name</th><th>Punkte</th><th>Spiele als Mr. X</th>"
         "<th>Schnitt</th><th>Spiele als Detektiv</th><th>Schnitt</th></tr>\n";
  for (std::size_t k = 0; k < players.size(); ++k) {
    const players::PlayerRecord& p = players[k];
    out += "<tr><td class=\"n\">" + std::to_string(k + 1) + ".</td><td class=\"name\">" + Escaped(p.Name()) +
           "</td><td class=\"n\">" +
           std::to_string(total(p)) + "</td><td class=\"n\">" + std::to_string(p.mrx.games) + "</td><td class=\"n\">" +
           std::to_string(p.mrx.average) + "</td><td class=\"n\">" + std::to_string(p.detective.games) +
           "</td><td class=\"n\">" + std::to_string(p.detective.average) + "</td></tr>\n";
  }
  out += "</table></div></div>\n";
}

void Games(std::string& out, const std::vector<RunningGame>& running) {
  out += "<div class=\"panel\"><h2>Laufende Spiele</h2>\n";
  if (running.empty()) {
    out += "<p class=\"none\">Zur Zeit l&auml;uft kein Spiel.</p></div>\n";
    return;
  }
  out += "<div class=\"wide\"><table>\n<tr><th>Spiel</th><th>Mr. X und Detektive</th><th>Zug</th>"
         "<th>Am Zug</th></tr>\n";
  for (const RunningGame& g : running) {
    std::string names;
    for (std::size_t k = 0; k < g.players.size(); ++k)
      names += (k == 0 ? "" : ", ") + Escaped(g.players[k]) + (k == 0 ? " (Mr. X)" : "");
    std::string turn;
    if (g.filling) turn = "wartet auf Mitspieler (" + std::to_string(g.players.size()) + " von 6)";
    // Shares the cell with the filling text and puts no separator between them, which relies on
    // at_turn being empty while a game fills. If neither applies, the cell stays empty.
    for (std::size_t k = 0; k < g.at_turn.size(); ++k) turn += (k == 0 ? "" : ", ") + Escaped(g.at_turn[k]);
    out += "<tr><td class=\"n\">" + std::to_string(g.number) + "</td><td>" + names + "</td><td class=\"n\">" +
           std::to_string(g.move) + "</td><td class=\"turn\">" + turn + "</td></tr>\n";
  }
  out += "</table></div></div>\n";
}

}  // namespace

std::vector<RunningGame> RunningGames(const std::vector<games::Game>& games) {
  std::vector<RunningGame> running;
  for (const games::Game& game : games) {
    // The damage check comes first, so a damaged game's other fields are not consulted. Skipping
    // games without players means slot 1 is taken when it is read below.
    if (game.damaged || game.player_count == 0 || game.Over()) continue;
    RunningGame g;
    g.number = game.number();
    g.move = game.Slot(1).move;
    for (int k = 1; k <= game.player_count; ++k) {
      g.players.push_back(game.Slot(k).name);
      const play::Turn turn = play::TurnOf(game, k);
      // Several slots can qualify at once: with moves 5, 5, 4, 5, 4, 5 the detectives in slots 3
      // and 5 are both listed.
      if (turn == play::Turn::kTravel || turn == play::Turn::kEscape) g.at_turn.push_back(game.Slot(k).name);
      // Slot 1 alone decides whether the game counts as filling.
      if (k == 1) g.filling = turn == play::Turn::kFilling;
    }
    running.push_back(std::move(g));
  }
  std::sort(running.begin(), running.end(),
            [](const RunningGame& a, const RunningGame& b) { return a.number < b.number; });
  return running;
}

std::string WebPage(const Ranking& mr_x, const Ranking& detectives, const std::vector<players::PlayerRecord>& players,
                    const std::vector<RunningGame>& running) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>VEMO FANG - Bestenlisten</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<main>\n<div class=\"panel\">\n"
         "<h1>VEMO FANG'S <span class=\"best\">BEST</span></h1>\n<div class=\"lists\">\n";
  BestList(out, "All Time Best Mysterious", mr_x);
  BestList(out, "All Time Best Detectives", detectives);
  out += "</div>\n</div>\n";
  Standings(out, players);
  Games(out, running);
  out += "<footer>---==<span class=\"mid\">&equiv;&equiv;</span>==--- VEMO FANG " + std::string(doorkit::kVersion) +
         " ---==<span class=\"mid\">&equiv;&equiv;</span>==---</footer>\n</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace bull
