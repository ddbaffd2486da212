#include "play/test_audit.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "doorkit/files/sharedfile.h"
#include "doorkit/terminal/cp437.h"
#include "games/logbook.h"
#include "games/textfile.h"
#include "players/best_lists.h"
#include "players/player_record.h"
#include "screens/towns.h"

namespace play::testing {

using screens::TicketKind;
using screens::TownName;

namespace {

/// The towns of a name as the logbook writes it (two towns are called Detmold).
std::vector<int> TownNumbers(std::string_view name) {
  std::vector<int> towns;
  for (int town = 1; town <= screens::kTownCount; ++town)
    if (TownName(town) == name) towns.push_back(town);
  return towns;
}

/// The ticket of "Flugticket" ... "Schiffticket"; -1 for none.
int TicketOfName(std::string_view name) {
  for (int kind = 0; kind < screens::kTicketKinds; ++kind)
    if (games::TicketName(static_cast<TicketKind>(kind)) == name) return kind;
  return -1;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace


GameTexts ReadGame(const std::string& dir, int number) {
  const games::GameFiles files = games::FilesOf(number);
  return {number, FileBytes(dir + "/" + files.dat), FileBytes(dir + "/" + files.log),
          FileBytes(dir + "/" + files.msg), FileBytes(dir + "/" + files.tim)};
}

GameAudit Audit(const GameTexts& files) {
  using doorkit::operator""_cp;
  GameAudit a;
  auto problem = [&](const std::string& what) { a.problems.push_back("game " + std::to_string(files.number) + ": " + what); };

  // ---- the record
  if (!games::IsWholeGameRecord(files.dat)) problem("the record is no whole game record");
  a.game.files = games::FilesOf(files.number);
  games::ParseGameRecord(files.dat, a.game);
  const games::Game& g = a.game;
  a.over = g.Over();

  // ---- whole lines only
  for (auto [name, text] : {std::pair{"logbook", &files.log}, std::pair{"message book", &files.msg}})
    if (!EndsWith(*text, "\r\n")) problem(std::string(name) + " does not end with a whole line");
  std::vector<games::TravelBlock> blocks;
  if (files.tim != games::kNewTravelRecord) {
    const auto lines = games::SplitTextLines(files.tim, 255);
    if (!StartsWith(files.tim, " ") || !EndsWith(files.tim, "\r\n") || lines.size() % 9 != 0)
      problem("the travel record is no whole set of blocks");
    blocks = games::ParseTravelRecord(files.tim);
  }

  // ---- the logbook
  const std::vector<std::string> log = games::SplitTextLines(files.log, 255);
  const std::string rule = games::RuleLine();
  std::size_t i = 0;
  auto line = [&](std::size_t k) -> std::string_view { return k < log.size() ? std::string_view(log[k]) : ""; };
  if (line(0) != std::string("Fahrtenbuch für Spiel : "_cp) + std::to_string(files.number))
    problem("logbook header: " + std::string(line(0)));
  if (line(1) != games::ShortRuleLine()) problem("logbook: no short rule under the header");
  std::vector<std::string> slot_names;
  {
    const std::string_view started = " initialisiert Spiel am ";
    const std::size_t at = line(2).find(started);
    if (at == std::string_view::npos) problem("logbook: no start line");
    else slot_names.emplace_back(line(2).substr(0, at));
  }
  i = 3;
  for (; i < log.size(); ++i) {
    const std::string_view l = line(i);
    const std::size_t at = l.find(" beschliesst am ");
    if (at == std::string_view::npos || !EndsWith(l, " Uhr mitzuspielen")) break;
    slot_names.emplace_back(l.substr(0, at));
  }
  if (static_cast<int>(slot_names.size()) != g.player_count)
    problem("logbook names " + std::to_string(slot_names.size()) + " players, the record holds " +
            std::to_string(g.player_count));
  for (std::size_t k = 0; k < slot_names.size() && k < games::kSlots; ++k)
    if (g.Slot(static_cast<int>(k + 1)).name != slot_names[k])
      problem("slot " + std::to_string(k + 1) + " is " + g.Slot(static_cast<int>(k + 1)).name + ", the logbook says " +
              slot_names[k]);
  if (g.player_count == games::kSlots) {
    if (line(i) != rule || line(i + 1) != "Das Spiel kann beginnen, der Unbekannte muss den ersten Zug machen" ||
        line(i + 2) != rule)
      problem("logbook: no lines where the game begins");
    i += 3;
  }

  const std::string mr_x = g.Slot(1).name;
  std::array<int, games::kSlots + 1> last_town{};  // a detective's last destination
  std::array<int, games::kSlots + 1> moved_in{};   // the move of Mr. X a detective last answered
  std::vector<int> mr_x_tickets;
  std::vector<int> end_towns;  // where the game ended, by the logbook
  bool ended = false;
  std::string last_gamble;
  for (; i < log.size(); ++i) {
    const std::string_view l = line(i);
    if (ended) {
      problem("logbook goes on after GAME OVER: " + std::string(l));
      break;
    }
    if (l == rule) {
      const std::string_view next = line(i + 1);
      const std::string_view zug = "ZUG NR. ";
      const std::string_view used = " des Unbekannten - Er benutzte am ";
      if (StartsWith(next, zug) && next.find(used) != std::string_view::npos) {
        const std::string number(next.substr(zug.size(), next.find(used) - zug.size()));
        ++a.mr_x_moves;
        if (number != std::to_string(a.mr_x_moves)) problem("Mr. X's move " + number + " where " + std::to_string(a.mr_x_moves) + " was due");
        const std::size_t ein = next.rfind(" ein ");
        mr_x_tickets.push_back(ein == std::string_view::npos ? -1 : TicketOfName(next.substr(ein + 5)));
        if (line(i + 2) != rule) problem("Mr. X's move " + number + " without its closing rule");
        i += 2;
        last_gamble.clear();
        continue;
      }
      if (next == mr_x + std::string(" setzt sich in die Südsee ab :-) "_cp)) {
        a.ending = Ending::kEscape;
        if (!StartsWith(line(i + 2), mr_x + " gewinnt das Spiel am ") ||
            line(i + 3) != "Die Detektive waren unfaehig ihn zu fangen :-(" || line(i + 4) != rule ||
            line(i + 5) != "GAME OVER")
          problem("escape lines torn");
        i += 5;
        ended = true;
        continue;
      }
      const std::string drives = mr_x + std::string(" fährt nach "_cp);
      if (StartsWith(next, drives) && EndsWith(next, ".")) {
        a.ending = Ending::kSurrender;
        const std::string town(next.substr(drives.size(), next.size() - drives.size() - 1));
        end_towns = TownNumbers(town);
        if (!StartsWith(line(i + 2), mr_x + " ergibt sich am ") || !EndsWith(line(i + 2), " Uhr in " + town + ".") ||
            line(i + 3) != rule || line(i + 4) != "GAME OVER")
          problem("surrender lines torn");
        i += 4;
        ended = true;
        continue;
      }
      problem("logbook: a rule before " + std::string(next));
      continue;
    }
    if (EndsWith(l, " versuchte sein Glueck im Gewinnspiel.")) {
      ++a.gambles;
      if (last_gamble == l) problem("two gambles in a row: " + std::string(l));
      last_gamble = std::string(l);
      if (g.SlotOf(l.substr(0, l.size() - std::string_view(" versuchte sein Glueck im Gewinnspiel.").size())) < 2)
        problem("a gamble of no detective: " + std::string(l));
      continue;
    }
    const std::size_t uses = l.find(" benutzt am ");
    const std::size_t to = l.rfind(" nach ");
    const std::size_t ein = l.rfind(" ein ", to);
    if (uses != std::string_view::npos && to != std::string_view::npos && ein != std::string_view::npos &&
        EndsWith(l, ".")) {
      last_gamble.clear();
      const std::string name(l.substr(0, uses));
      const int slot = g.SlotOf(name);
      const int kind = TicketOfName(l.substr(ein + 5, to - ein - 5));
      const std::vector<int> towns = TownNumbers(l.substr(to + 6, l.size() - to - 7));
      if (slot < 2 || kind < 0 || towns.empty()) {
        problem("a detective's move that names no detective, ticket or town: " + std::string(l));
        continue;
      }
      ++a.moves[slot];
      if (a.mr_x_moves == 0) problem(name + " moved before Mr. X's first move");
      if (moved_in[slot] == a.mr_x_moves) problem(name + " moved twice after Mr. X's move " + std::to_string(a.mr_x_moves));
      moved_in[slot] = a.mr_x_moves;
      // The town of the name that the ticket reaches from his last town;
      // before that is known, a name of one town only.
      int town = towns.size() == 1 ? towns[0] : 0;
      if (last_town[slot] != 0) {
        town = 0;
        for (int t : towns)
          if (screens::Destinations(last_town[slot]).IsDestination(static_cast<TicketKind>(kind), t)) town = t;
        if (town == 0)
          problem(name + ": no " + std::string(l.substr(ein + 5, to - ein - 5)) + " from " +
                  std::string(TownName(last_town[slot])) + " to " + std::string(TownName(towns[0])));
      }
      last_town[slot] = town;
      const std::string_view next = line(i + 1);
      if (next == name + " entlarvt den Unbekannten ** " + mr_x + " **") {
        a.ending = Ending::kCapture;
        a.concerned = slot;
        end_towns = towns;
        if (!StartsWith(line(i + 2), "am ") ||
            !EndsWith(line(i + 2), " Uhr in " + std::string(TownName(towns[0])) + ".") || line(i + 3) != rule ||
            line(i + 4) != "GAME OVER")
          problem("capture lines torn");
        i += 4;
        ended = true;
      }
      continue;
    }
    problem("logbook: unexpected line " + std::string(l));
  }
  if (ended != a.over) problem(a.over ? "the record is over, the logbook tells of no end" : "the logbook tells of an end the record does not hold");

  // ---- the message book
  const std::vector<std::string> msg = games::SplitTextLines(files.msg, 255);
  if (msg.size() < 2 || msg[0] != std::string("Messagebuch für Spiel : "_cp) + std::to_string(files.number) ||
      msg[1] != games::ShortRuleLine())
    problem("message book header");
  for (std::size_t k = 2; k < msg.size(); ++k) {
    const std::string_view l = msg[k];
    if (EndsWith(l, " hat NICHT gezogen !!:-(((")) {
      const int slot = g.SlotOf(l.substr(0, l.size() - std::string_view(" hat NICHT gezogen !!:-(((").size()));
      if (slot < 2) problem("a missed move of no detective: " + std::string(l));
      else ++a.missed[slot];
    } else if (l.find(" teilt Euch am ") != std::string_view::npos && EndsWith(l, " folgendes mit :")) {
      ++a.messages;
      ++k;  // the text
    } else {
      problem("message book: unexpected line " + std::string(l));
    }
  }

  // ---- the travel record against Mr. X's moves
  if (static_cast<int>(blocks.size()) != a.mr_x_moves)
    problem(std::to_string(blocks.size()) + " travel-record blocks, " + std::to_string(a.mr_x_moves) + " moves of Mr. X in the logbook");
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const games::TravelBlock& b = blocks[k];
    const int move = static_cast<int>(k + 1);
    if (b[0] != (move == 1 ? " 1" : std::to_string(move))) problem("block " + std::to_string(move) + " numbered " + b[0]);
    if (k < mr_x_tickets.size() &&
        (mr_x_tickets[k] < 0 || b[1] != games::TicketWord(static_cast<TicketKind>(mr_x_tickets[k]))))
      problem("block " + std::to_string(move) + " has ticket " + b[1] + ", the logbook another");
    const int town = std::atoi(b[2].c_str());
    if (town < 1 || town > screens::kTownCount) problem("block " + std::to_string(move) + " town " + b[2]);
    if (k > 0 && k < mr_x_tickets.size() && mr_x_tickets[k] >= 0 &&
        !screens::Destinations(std::atoi(blocks[k - 1][2].c_str()))
             .IsDestination(static_cast<TicketKind>(mr_x_tickets[k]), town))
      problem("Mr. X's move " + std::to_string(move) + " is no journey from the town before");
    if (b[8].empty() || b[8][0] < '0' || b[8][0] > '6') problem("block " + std::to_string(move) + " weekday " + b[8]);
  }

  // ---- the record against the logbook
  if (g.player_count < games::kSlots) {
    if (a.mr_x_moves != 0 || g.Slot(1).move != 0) problem("a game not yet filled has moves");
    return a;
  }
  std::array<int, games::kSlots + 1> counted{};
  counted[1] = a.mr_x_moves;
  for (int k = 2; k <= games::kSlots; ++k) counted[k] = a.moves[k] + a.missed[k];
  if (!blocks.empty() && g.Slot(1).town != std::atoi(blocks.back()[2].c_str()))
    problem("Mr. X stands in " + std::to_string(g.Slot(1).town) + ", his last block says " + blocks.back()[2]);
  for (int k = 2; k <= games::kSlots; ++k) {
    if (last_town[k] != 0 && g.Slot(k).town != last_town[k])
      problem(g.Slot(k).name + " stands in " + std::to_string(g.Slot(k).town) + ", his last move went to " +
              std::to_string(last_town[k]));
    // A missed move time of a detective with no ticket to lose is written,
    // again at every sweep that finds him behind, and counts no move: he
    // has none left to win back either.
    const games::GameSlot& d = g.Slot(k);
    const bool ticketless = d.tickets == std::array<uint8_t, screens::kTicketKinds>{};
    if (a.mr_x_moves > 0 && (counted[k] > a.mr_x_moves || counted[k] < a.mr_x_moves - 1) &&
        !(ticketless && a.moves[k] <= a.mr_x_moves && d.move >= a.moves[k]))
      problem(g.Slot(k).name + " has " + std::to_string(counted[k]) + " moves to Mr. X's " + std::to_string(a.mr_x_moves));
    if (ticketless && d.move >= a.moves[k] && d.move < counted[k]) counted[k] = d.move;
  }
  if (!a.over) {
    for (int k = 1; k <= games::kSlots; ++k) {
      if (g.Slot(k).move != counted[k])
        problem(g.Slot(k).name + " at move " + std::to_string(g.Slot(k).move) + ", the files count " + std::to_string(counted[k]));
      // Joins write their slot as it is (score 0); the first save of a
      // move or exchange scores all six.
      if (g.Slot(k).score != games::SlotScore(k, g.Slot(k)) && !(a.mr_x_moves == 0 && g.Slot(k).score == 0))
        problem(g.Slot(k).name + "'s score " + std::to_string(g.Slot(k).score) + " is not the formula's");
    }
    return a;
  }
  // Over: one end, all at 26, the final scores.
  switch (a.ending) {
    case Ending::kEscape:
      for (int k = 1; k <= games::kSlots; ++k)
        if (counted[k] != kLastMove) problem(g.Slot(k).name + " escaped from or chased with " + std::to_string(counted[k]) + " moves");
      break;
    case Ending::kCapture:
      if (g.Slot(1).town != g.Slot(a.concerned).town ||
          std::find(end_towns.begin(), end_towns.end(), g.Slot(1).town) == end_towns.end())
        problem("the capture is not where Mr. X stands");
      break;
    case Ending::kSurrender:
      for (int k = 2; k <= games::kSlots && a.concerned == 0; ++k)
        if (std::find(end_towns.begin(), end_towns.end(), g.Slot(k).town) != end_towns.end()) a.concerned = k;
      if (a.concerned == 0) problem("Mr. X gave himself up where no detective stands");
      break;
  }
  for (int k = 1; k <= games::kSlots; ++k) {
    games::GameSlot s = g.Slot(k);
    if (s.move != games::kGameOverMove) problem(s.name + " not at move 26 in a finished game");
    s.move = static_cast<int8_t>(counted[k]);
    int score = games::SlotScore(k, s);
    if (a.ending == Ending::kEscape) score += k == 1 ? 1000 : 0;
    else score += (k == 1 ? -1000 : 500) + (k == a.concerned ? 500 : 0);
    if (static_cast<int16_t>(score) != g.Slot(k).score)
      problem(s.name + "'s final score " + std::to_string(g.Slot(k).score) + ", the files make it " + std::to_string(score));
    a.results.push_back({s.name, g.Slot(k).score, k == 1});
  }
  return a;
}

std::vector<std::string> AuditPlayerFile(std::string_view bytes, const std::vector<std::string>& names,
                                                const std::vector<Result>& results) {
  std::vector<std::string> problems;
  if (bytes.size() % players::kPlayerRecordSize != 0) problems.push_back("PLAYERS.DAT holds a torn record");
  const auto records = players::ParsePlayerFile(bytes);
  if (records.size() != names.size())
    problems.push_back("PLAYERS.DAT holds " + std::to_string(records.size()) + " players, not " + std::to_string(names.size()));
  for (std::size_t k = 0; k < records.size(); ++k)
    if (records[k].number != static_cast<int>(k + 1)) problems.push_back("player " + records[k].Name() + " numbered " + std::to_string(records[k].number));
  for (const std::string& name : names) {
    int found = 0;
    for (const auto& r : records) {
      if (r.Name() != name) continue;
      ++found;
      for (const bool mr_x : {true, false}) {
        players::RoleStats want;
        for (const Result& result : results) {
          if (result.name != name || result.mr_x != mr_x) continue;
          ++want.games;
          want.sum += result.score;
          want.highest = want.games == 1 ? result.score : std::max(want.highest, result.score);
          want.lowest = want.games == 1 ? result.score : std::min(want.lowest, result.score);
        }
        if (want.games > 0) want.average = want.sum / want.games;
        const players::RoleStats& got = mr_x ? r.mrx : r.detective;
        if (!(got == want))
          problems.push_back(name + (mr_x ? " as Mr. X: " : " as detective: ") + std::to_string(got.games) + " games, sum " +
                             std::to_string(got.sum) + "; the games played make " + std::to_string(want.games) +
                             " games, sum " + std::to_string(want.sum));
      }
    }
    if (found != 1) problems.push_back(name + " is " + std::to_string(found) + " times in PLAYERS.DAT");
  }
  return problems;
}

std::vector<std::string> AuditBestList(std::string_view bytes, const std::string& file,
                                              const std::vector<Result>& results) {
  std::vector<std::string> problems;
  const auto list = players::ParseBestList(bytes);
  if (list.size() != players::kBestListEntries || games::SplitTextLines(bytes, 255).size() != 2 * players::kBestListEntries)
    problems.push_back(file + " is no list of ten entries");
  std::vector<int> scores;
  std::multiset<std::pair<std::string, int>> offered;
  for (const Result& r : results)
    if (r.score > 0) {
      scores.push_back(r.score);
      offered.insert({r.name, r.score});
    }
  std::sort(scores.rbegin(), scores.rend());
  scores.resize(players::kBestListEntries, 0);
  for (std::size_t k = 0; k < list.size() && k < scores.size(); ++k) {
    const auto& e = list[k];
    const std::string want = scores[k] > 0 ? std::to_string(scores[k]) : "";
    if (e.score != want) problems.push_back(file + " entry " + std::to_string(k + 1) + " scores '" + e.score + "', the games '" + want + "'");
    if (!e.score.empty()) {
      auto at = offered.find({e.name, std::atoi(e.score.c_str())});
      if (at == offered.end()) problems.push_back(file + " entry " + std::to_string(k + 1) + " (" + e.name + " " + e.score + ") is no result, or there twice");
      else offered.erase(at);
    } else if (!e.name.empty()) {
      problems.push_back(file + " entry " + std::to_string(k + 1) + " names " + e.name + " without a score");
    }
  }
  // Left over: results that did not get in. None may beat the tenth.
  for (const auto& [name, score] : offered)
    if (score > scores.back()) problems.push_back(file + " lacks " + name + " " + std::to_string(score));
  return problems;
}

}  // namespace play::testing
