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

// substr clamps to the length of s, so a shorter text simply compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view s, std::string_view suffix) {
  // The size test must come first: with a longer suffix the unsigned subtraction would wrap and
  // substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace


GameTexts ReadGame(const std::string& dir, int number) {
  const games::GameFiles files = games::FilesOf(number);
  return {number, FileBytes(dir + "/" + files.dat), FileBytes(dir + "/" + files.log),
          FileBytes(dir + "/" + files.msg), FileBytes(dir + "/" + files.tim)};
}

namespace {

using doorkit::operator""_cp;

/// One game's audit: each part reads one file or holds two against each
/// other, and leaves what the later parts need (the logbook's moves, towns
/// and end) in the members.
class GameAuditor {
 public:
  explicit GameAuditor(const GameTexts& files) : files_(files), rule_(games::RuleLine()) {}

  GameAudit Run() {
    ReadRecord();
    ReadWholeLines();
    ReadLogbook();
    ReadMessageBook();
    HoldTravelRecordToMoves();
    HoldRecordToLogbook();
    return a_;
  }

 private:
  void Problem(const std::string& what) {
    a_.problems.push_back("game " + std::to_string(files_.number) + ": " + what);
  }
  std::string_view Line(std::size_t k) const { return k < log_.size() ? std::string_view(log_[k]) : ""; }
  const games::Game& Game() const { return a_.game; }

  void ReadRecord() {
    if (!games::IsWholeGameRecord(files_.dat)) Problem("the record is no whole game record");
    a_.game.files = games::FilesOf(files_.number);
    games::ParseGameRecord(files_.dat, a_.game);
    a_.over = a_.game.Over();
    mr_x_ = a_.game.Slot(1).name;
  }

  /// The books end with a whole line, the travel record is whole blocks.
  void ReadWholeLines() {
    for (auto [name, text] : {std::pair{"logbook", &files_.log}, std::pair{"message book", &files_.msg}})
      if (!EndsWith(*text, "\r\n")) Problem(std::string(name) + " does not end with a whole line");
    if (files_.tim != games::kNewTravelRecord) {
      const auto lines = games::SplitTextLines(files_.tim, 255);
      if (!StartsWith(files_.tim, " ") || !EndsWith(files_.tim, "\r\n") || lines.size() % 9 != 0)
        Problem("the travel record is no whole set of blocks");
      blocks_ = games::ParseTravelRecord(files_.tim);
    }
  }

  void ReadLogbook() {
    log_ = games::SplitTextLines(files_.log, 255);
    std::size_t i = ReadLogbookHead();
    for (; i < log_.size(); ++i) {
      const std::string_view l = Line(i);
      if (ended_) {
        Problem("logbook goes on after GAME OVER: " + std::string(l));
        break;
      }
      if (l == rule_) {
        ReadRuledGroup(i);
        continue;
      }
      if (ReadGamble(l)) continue;
      if (ReadDetectiveMove(i)) continue;
      Problem("logbook: unexpected line " + std::string(l));
    }
    if (ended_ != a_.over)
      Problem(a_.over ? "the record is over, the logbook tells of no end"
                      : "the logbook tells of an end the record does not hold");
  }

  /// The header, the start and the joins, whose names must be the slots',
  /// and the lines where a full game begins. Returns the first line after.
  std::size_t ReadLogbookHead() {
    const games::Game& g = Game();
    if (Line(0) != std::string("Fahrtenbuch für Spiel : "_cp) + std::to_string(files_.number))
      Problem("logbook header: " + std::string(Line(0)));
    if (Line(1) != games::ShortRuleLine()) Problem("logbook: no short rule under the header");
    std::vector<std::string> slot_names;
    {
      const std::string_view started = " initialisiert Spiel am ";
      const std::size_t at = Line(2).find(started);
      if (at == std::string_view::npos) Problem("logbook: no start line");
      else slot_names.emplace_back(Line(2).substr(0, at));
    }
    std::size_t i = 3;
    for (; i < log_.size(); ++i) {
      const std::string_view l = Line(i);
      const std::size_t at = l.find(" beschliesst am ");
      if (at == std::string_view::npos || !EndsWith(l, " Uhr mitzuspielen")) break;
      slot_names.emplace_back(l.substr(0, at));
    }
    if (static_cast<int>(slot_names.size()) != g.player_count)
      Problem("logbook names " + std::to_string(slot_names.size()) + " players, the record holds " +
              std::to_string(g.player_count));
    for (std::size_t k = 0; k < slot_names.size() && k < games::kSlots; ++k)
      if (g.Slot(static_cast<int>(k + 1)).name != slot_names[k])
        Problem("slot " + std::to_string(k + 1) + " is " + g.Slot(static_cast<int>(k + 1)).name +
                ", the logbook says " + slot_names[k]);
    if (g.player_count == games::kSlots) {
      if (Line(i) != rule_ || Line(i + 1) != "Das Spiel kann beginnen, der Unbekannte muss den ersten Zug machen" ||
          Line(i + 2) != rule_)
        Problem("logbook: no lines where the game begins");
      i += 3;
    }
    return i;
  }

  /// A group that opens with a rule at line `i`: a move of Mr. X, his
  /// escape or his surrender. `i` is left on the group's last line.
  void ReadRuledGroup(std::size_t& i) {
    const std::string_view next = Line(i + 1);
    const std::string_view zug = "ZUG NR. ";
    const std::string_view used = " des Unbekannten - Er benutzte am ";
    if (StartsWith(next, zug) && next.find(used) != std::string_view::npos) {
      const std::string number(next.substr(zug.size(), next.find(used) - zug.size()));
      ++a_.mr_x_moves;
      if (number != std::to_string(a_.mr_x_moves))
        Problem("Mr. X's move " + number + " where " + std::to_string(a_.mr_x_moves) + " was due");
      const std::size_t ein = next.rfind(" ein ");
      mr_x_tickets_.push_back(ein == std::string_view::npos ? -1 : TicketOfName(next.substr(ein + 5)));
      if (Line(i + 2) != rule_) Problem("Mr. X's move " + number + " without its closing rule");
      i += 2;
      last_gamble_.clear();
      return;
    }
    if (next == mr_x_ + std::string(" setzt sich in die Südsee ab :-) "_cp)) {
      a_.ending = Ending::kEscape;
      if (!StartsWith(Line(i + 2), mr_x_ + " gewinnt das Spiel am ") ||
          Line(i + 3) != "Die Detektive waren unfaehig ihn zu fangen :-(" || Line(i + 4) != rule_ ||
          Line(i + 5) != "GAME OVER")
        Problem("escape lines torn");
      i += 5;
      ended_ = true;
      return;
    }
    const std::string drives = mr_x_ + std::string(" fährt nach "_cp);
    if (StartsWith(next, drives) && EndsWith(next, ".")) {
      a_.ending = Ending::kSurrender;
      const std::string town(next.substr(drives.size(), next.size() - drives.size() - 1));
      end_towns_ = TownNumbers(town);
      if (!StartsWith(Line(i + 2), mr_x_ + " ergibt sich am ") || !EndsWith(Line(i + 2), " Uhr in " + town + ".") ||
          Line(i + 3) != rule_ || Line(i + 4) != "GAME OVER")
        Problem("surrender lines torn");
      i += 4;
      ended_ = true;
      return;
    }
    Problem("logbook: a rule before " + std::string(next));
  }

  /// A detective's gamble: never two in a row.
  bool ReadGamble(std::string_view l) {
    const std::string_view tried = " versuchte sein Glueck im Gewinnspiel.";
    if (!EndsWith(l, tried)) return false;
    ++a_.gambles;
    if (last_gamble_ == l) Problem("two gambles in a row: " + std::string(l));
    last_gamble_ = std::string(l);
    if (Game().SlotOf(l.substr(0, l.size() - tried.size())) < 2) Problem("a gamble of no detective: " + std::string(l));
    return true;
  }

  /// A detective's move at line `i`: at most one per move of Mr. X, a
  /// journey from his town before; with a capture after it, `i` is left on
  /// GAME OVER.
  bool ReadDetectiveMove(std::size_t& i) {
    const std::string_view l = Line(i);
    const std::size_t uses = l.find(" benutzt am ");
    const std::size_t to = l.rfind(" nach ");
    const std::size_t ein = l.rfind(" ein ", to);
    if (uses == std::string_view::npos || to == std::string_view::npos || ein == std::string_view::npos ||
        !EndsWith(l, "."))
      return false;
    last_gamble_.clear();
    const std::string name(l.substr(0, uses));
    const int slot = Game().SlotOf(name);
    const int kind = TicketOfName(l.substr(ein + 5, to - ein - 5));
    const std::vector<int> towns = TownNumbers(l.substr(to + 6, l.size() - to - 7));
    if (slot < 2 || kind < 0 || towns.empty()) {
      Problem("a detective's move that names no detective, ticket or town: " + std::string(l));
      return true;
    }
    ++a_.moves[slot];
    if (a_.mr_x_moves == 0) Problem(name + " moved before Mr. X's first move");
    if (moved_in_[slot] == a_.mr_x_moves)
      Problem(name + " moved twice after Mr. X's move " + std::to_string(a_.mr_x_moves));
    moved_in_[slot] = a_.mr_x_moves;
    // The town of the name that the ticket reaches from his last town;
    // before that is known, a name of one town only.
    int town = towns.size() == 1 ? towns[0] : 0;
    if (last_town_[slot] != 0) {
      town = 0;
      for (int t : towns)
        if (screens::Destinations(last_town_[slot]).IsDestination(static_cast<TicketKind>(kind), t)) town = t;
      if (town == 0)
        Problem(name + ": no " + std::string(l.substr(ein + 5, to - ein - 5)) + " from " +
                std::string(TownName(last_town_[slot])) + " to " + std::string(TownName(towns[0])));
    }
    last_town_[slot] = town;
    const std::string_view next = Line(i + 1);
    if (next == name + " entlarvt den Unbekannten ** " + mr_x_ + " **") {
      a_.ending = Ending::kCapture;
      a_.concerned = slot;
      end_towns_ = towns;
      if (!StartsWith(Line(i + 2), "am ") ||
          !EndsWith(Line(i + 2), " Uhr in " + std::string(TownName(towns[0])) + ".") || Line(i + 3) != rule_ ||
          Line(i + 4) != "GAME OVER")
        Problem("capture lines torn");
      i += 4;
      ended_ = true;
    }
    return true;
  }

  /// The header, missed move times of detectives and messages.
  void ReadMessageBook() {
    const std::vector<std::string> msg = games::SplitTextLines(files_.msg, 255);
    if (msg.size() < 2 || msg[0] != std::string("Messagebuch für Spiel : "_cp) + std::to_string(files_.number) ||
        msg[1] != games::ShortRuleLine())
      Problem("message book header");
    for (std::size_t k = 2; k < msg.size(); ++k) {
      const std::string_view l = msg[k];
      if (EndsWith(l, " hat NICHT gezogen !!:-(((")) {
        const int slot = Game().SlotOf(l.substr(0, l.size() - std::string_view(" hat NICHT gezogen !!:-(((").size()));
        if (slot < 2) Problem("a missed move of no detective: " + std::string(l));
        else ++a_.missed[slot];
      } else if (l.find(" teilt Euch am ") != std::string_view::npos && EndsWith(l, " folgendes mit :")) {
        ++a_.messages;
        ++k;  // the text
      } else {
        Problem("message book: unexpected line " + std::string(l));
      }
    }
  }

  /// One block per move of Mr. X in the logbook, with its ticket, a journey
  /// from the town before.
  void HoldTravelRecordToMoves() {
    if (static_cast<int>(blocks_.size()) != a_.mr_x_moves)
      Problem(std::to_string(blocks_.size()) + " travel-record blocks, " + std::to_string(a_.mr_x_moves) +
              " moves of Mr. X in the logbook");
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
      const games::TravelBlock& b = blocks_[k];
      const int move = static_cast<int>(k + 1);
      if (b[0] != (move == 1 ? " 1" : std::to_string(move)))
        Problem("block " + std::to_string(move) + " numbered " + b[0]);
      if (k < mr_x_tickets_.size() &&
          (mr_x_tickets_[k] < 0 || b[1] != games::TicketWord(static_cast<TicketKind>(mr_x_tickets_[k]))))
        Problem("block " + std::to_string(move) + " has ticket " + b[1] + ", the logbook another");
      const int town = std::atoi(b[2].c_str());
      if (town < 1 || town > screens::kTownCount) Problem("block " + std::to_string(move) + " town " + b[2]);
      if (k > 0 && k < mr_x_tickets_.size() && mr_x_tickets_[k] >= 0 &&
          !screens::Destinations(std::atoi(blocks_[k - 1][2].c_str()))
               .IsDestination(static_cast<TicketKind>(mr_x_tickets_[k]), town))
        Problem("Mr. X's move " + std::to_string(move) + " is no journey from the town before");
      if (b[8].empty() || b[8][0] < '0' || b[8][0] > '6')
        Problem("block " + std::to_string(move) + " weekday " + b[8]);
    }
  }

  /// The record's move numbers, towns and scores against what the books
  /// count: the formula's scores while the game runs, the final ones with
  /// the bonuses of its one end once it is over.
  void HoldRecordToLogbook() {
    const games::Game& g = Game();
    if (g.player_count < games::kSlots) {
      if (a_.mr_x_moves != 0 || g.Slot(1).move != 0) Problem("a game not yet filled has moves");
      return;
    }
    const std::array<int, games::kSlots + 1> counted = CountedMoves();
    if (!a_.over) return HoldRunningScores(counted);
    HoldEnd(counted);
    HoldFinalScores(counted);
  }

  /// The moves the books count per slot (a detective's moves and missed
  /// move times), held against Mr. X's and the towns they went to.
  std::array<int, games::kSlots + 1> CountedMoves() {
    const games::Game& g = Game();
    std::array<int, games::kSlots + 1> counted{};
    counted[1] = a_.mr_x_moves;
    for (int k = 2; k <= games::kSlots; ++k) counted[k] = a_.moves[k] + a_.missed[k];
    if (!blocks_.empty() && g.Slot(1).town != std::atoi(blocks_.back()[2].c_str()))
      Problem("Mr. X stands in " + std::to_string(g.Slot(1).town) + ", his last block says " + blocks_.back()[2]);
    for (int k = 2; k <= games::kSlots; ++k) {
      if (last_town_[k] != 0 && g.Slot(k).town != last_town_[k])
        Problem(g.Slot(k).name + " stands in " + std::to_string(g.Slot(k).town) + ", his last move went to " +
                std::to_string(last_town_[k]));
      // A missed move time of a detective with no ticket to lose is written,
      // again at every sweep that finds him behind, and counts no move: he
      // has none left to win back either.
      const games::GameSlot& d = g.Slot(k);
      const bool ticketless = d.tickets == std::array<uint8_t, screens::kTicketKinds>{};
      if (a_.mr_x_moves > 0 && (counted[k] > a_.mr_x_moves || counted[k] < a_.mr_x_moves - 1) &&
          !(ticketless && a_.moves[k] <= a_.mr_x_moves && d.move >= a_.moves[k]))
        Problem(g.Slot(k).name + " has " + std::to_string(counted[k]) + " moves to Mr. X's " +
                std::to_string(a_.mr_x_moves));
      if (ticketless && d.move >= a_.moves[k] && d.move < counted[k]) counted[k] = d.move;
    }
    return counted;
  }

  void HoldRunningScores(const std::array<int, games::kSlots + 1>& counted) {
    const games::Game& g = Game();
    for (int k = 1; k <= games::kSlots; ++k) {
      if (g.Slot(k).move != counted[k])
        Problem(g.Slot(k).name + " at move " + std::to_string(g.Slot(k).move) + ", the files count " +
                std::to_string(counted[k]));
      // Joins write their slot as it is (score 0); the first save of a
      // move or exchange scores all six.
      if (g.Slot(k).score != games::SlotScore(k, g.Slot(k)) && !(a_.mr_x_moves == 0 && g.Slot(k).score == 0))
        Problem(g.Slot(k).name + "'s score " + std::to_string(g.Slot(k).score) + " is not the formula's");
    }
  }

  /// The one end as the record has it: an escape after all moves, a capture
  /// where Mr. X stands; a surrender's concerned detective is one in the
  /// town he gave himself up in.
  void HoldEnd(const std::array<int, games::kSlots + 1>& counted) {
    const games::Game& g = Game();
    switch (a_.ending) {
      case Ending::kEscape:
        for (int k = 1; k <= games::kSlots; ++k)
          if (counted[k] != kLastMove)
            Problem(g.Slot(k).name + " escaped from or chased with " + std::to_string(counted[k]) + " moves");
        break;
      case Ending::kCapture:
        if (g.Slot(1).town != g.Slot(a_.concerned).town ||
            std::find(end_towns_.begin(), end_towns_.end(), g.Slot(1).town) == end_towns_.end())
          Problem("the capture is not where Mr. X stands");
        break;
      case Ending::kSurrender:
        for (int k = 2; k <= games::kSlots && a_.concerned == 0; ++k)
          if (std::find(end_towns_.begin(), end_towns_.end(), g.Slot(k).town) != end_towns_.end()) a_.concerned = k;
        if (a_.concerned == 0) Problem("Mr. X gave himself up where no detective stands");
        break;
    }
  }

  /// Over: all at 26, the final scores (formula and bonuses) kept as results.
  void HoldFinalScores(const std::array<int, games::kSlots + 1>& counted) {
    const games::Game& g = Game();
    for (int k = 1; k <= games::kSlots; ++k) {
      games::GameSlot s = g.Slot(k);
      if (s.move != games::kGameOverMove) Problem(s.name + " not at move 26 in a finished game");
      s.move = static_cast<int8_t>(counted[k]);
      int score = games::SlotScore(k, s);
      if (a_.ending == Ending::kEscape) score += k == 1 ? 1000 : 0;
      else score += (k == 1 ? -1000 : 500) + (k == a_.concerned ? 500 : 0);
      if (static_cast<int16_t>(score) != g.Slot(k).score)
        Problem(s.name + "'s final score " + std::to_string(g.Slot(k).score) + ", the files make it " +
                std::to_string(score));
      a_.results.push_back({s.name, g.Slot(k).score, k == 1});
    }
  }

  const GameTexts& files_;
  const std::string rule_;
  GameAudit a_;
  std::string mr_x_;
  std::vector<games::TravelBlock> blocks_;
  std::vector<std::string> log_;
  std::array<int, games::kSlots + 1> last_town_{};  // a detective's last destination
  std::array<int, games::kSlots + 1> moved_in_{};   // the move of Mr. X a detective last answered
  std::vector<int> mr_x_tickets_;
  std::vector<int> end_towns_;  // where the game ended, by the logbook
  bool ended_ = false;
  std::string last_gamble_;
};

}  // namespace

GameAudit Audit(const GameTexts& files) { return GameAuditor(files).Run(); }

// The names are the players expected in the file; each must occur exactly once, with statistics
// that follow from the results.
std::vector<std::string> AuditPlayerFile(std::string_view bytes, const std::vector<std::string>& names,
                                                const std::vector<Result>& results) {
  std::vector<std::string> problems;
  if (bytes.size() % players::kPlayerRecordSize != 0) problems.push_back("PLAYERS.DAT holds a torn record");
  const auto records = players::ParsePlayerFile(bytes);
  if (records.size() != names.size())
    problems.push_back("PLAYERS.DAT holds " + std::to_string(records.size()) + " players, not " + std::to_string(names.size()));
  // A record's number is its place in the file, counted from 1.
  for (std::size_t k = 0; k < records.size(); ++k)
    if (records[k].number != static_cast<int>(k + 1)) problems.push_back("player " + records[k].Name() + " numbered " + std::to_string(records[k].number));
  for (const std::string& name : names) {
    int found = 0;
    for (const auto& r : records) {
      if (r.Name() != name) continue;
      ++found;
      // The two roles are kept apart, so a player's games as Mr. X do not touch his detective
      // figures.
      for (const bool mr_x : {true, false}) {
        players::RoleStats want;
        for (const Result& result : results) {
          if (result.name != name || result.mr_x != mr_x) continue;
          ++want.games;
          want.sum += result.score;
          // The first result sets both extremes. Starting from 0 instead would give a player whose
          // only score is -1000 a highest of 0.
          want.highest = want.games == 1 ? result.score : std::max(want.highest, result.score);
          want.lowest = want.games == 1 ? result.score : std::min(want.lowest, result.score);
        }
        // Without games the average keeps its initial value and nothing is divided by zero.
        if (want.games > 0) want.average = want.sum / want.games;
        const players::RoleStats& got = mr_x ? r.mrx : r.detective;
        // Compares the whole statistics, so a difference may lie in a value the message does not
        // print, such as the average or the extremes.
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
  // An entry takes two lines, so the number of raw lines is checked besides the number of parsed
  // entries.
  if (list.size() != players::kBestListEntries || games::SplitTextLines(bytes, 255).size() != 2 * players::kBestListEntries)
    problems.push_back(file + " is no list of ten entries");
  std::vector<int> scores;
  // A multiset, because one player can reach the same score in two games and then may stand in the
  // list twice.
  std::multiset<std::pair<std::string, int>> offered;
  for (const Result& r : results)
    if (r.score > 0) {
      scores.push_back(r.score);
      offered.insert({r.name, r.score});
    }
  // Sorting through reverse iterators puts the highest first. The resize then cuts the ranking to
  // the list's length or fills it with 0, which stands for an empty place.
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
