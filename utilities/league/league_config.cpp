/*
 * Reads the league's settings from key and value lines and checks them for the role they name.
 * ParseLeagueConfig first takes in every line, collecting complaints as it goes, then checks which
 * keys the role needs or forbids, and returns a configuration only if there was no complaint. A
 * user can thus see many mistakes in one go. ReadLeagueConfig adds the file access, and
 * LeagueConfigured only asks whether the file is there.
 */
#include "utilities/league/league_config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/config.h"
#include "doorkit/base/numbers.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"

namespace league {

// Searches from front to back, so it also works while the members are still being read and not yet
// sorted. The pointer is good only as long as `members` does not change.
const Member* LeagueConfig::FindMember(std::string_view id) const {
  for (const Member& m : members)
    if (m.board == id) return &m;
  return nullptr;
}

namespace {

// The words are views into `text` and must not outlive it.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

// The rest of `text` after its first `n` words.
std::string_view AfterWords(std::string_view text, int n) {
  // Spaces inside the rest are kept: "B1 KEY my dir" after two words gives "my dir".
  std::size_t i = 0;
  for (int k = 0; k < n; ++k) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return text.substr(i);
}

// Takes leading spaces and one sign, but nothing after the digits: " 30" passes, "30x" and an
// empty text do not. The range is left to the caller.
bool DigitsOnly(std::string_view t) {
  std::size_t i = t.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  t = t.substr(i);
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<LeagueConfig> ParseLeagueConfig(std::string_view text, std::vector<std::string>* problems) {
  // Complaints are collected here first, so the result is the same whether or not the caller
  // passed `problems`.
  std::vector<std::string> found;
  auto problem = [&](std::string line) { found.push_back(std::move(line)); };
  config::ConfigLineReader reader;
  reader.contents.assign(text);
  reader.file_name = kLeagueConfigName;
  int line = 0;
  std::string key, value;
  config::ConfigError syntax;
  LeagueConfig c;
  std::string role;
  bool have_key = false, have_days = false;
  // ReadConfigLine ends the loop by returning true.
  while (!config::ReadConfigLine(reader, line, key, value, &syntax)) {
    const std::string at = " (line " + std::to_string(line) + ")";
    if (key == "ROLE") {
      role = value;
      std::transform(role.begin(), role.end(), role.begin(), [](unsigned char ch) { return std::toupper(ch); });
      if (role != "BOARD" && role != "HUB") problem("ROLE must be BOARD or HUB, not " + value + at);
    } else if (key == "LEAGUE") {
      if (!ValidId(value)) problem("LEAGUE must be 1 to 8 of A-Z and 0-9" + at);
      // The value is stored even when it is refused, so that a bad id is not reported as missing
      // as well.
      c.league = value;
    } else if (key == "BOARD") {
      if (!ValidId(value)) problem("BOARD must be 1 to 8 of A-Z and 0-9" + at);
      c.board = value;
    } else if (key == "BOARDNAME") {
      auto name = CleanName(value, kMaxBoardName);
      if (!name) problem("BOARDNAME holds nothing to show" + at);
      c.board_name = name.value_or("");
    } else if (key == "KEY") {
      auto k = KeyFromHex(value);
      if (!k) problem("KEY must be 64 hexadecimal digits" + at);
      c.key = k.value_or("");
      have_key = k.has_value();
    } else if (key == "INBOUND") {
      c.inbound = value;
    } else if (key == "OUTBOUND") {
      c.outbound = value;
    } else if (key == "DROPDAYS") {
      c.drop_days = doorkit::NumberFromText(value);
      have_days = true;
      if (!DigitsOnly(value) || c.drop_days < 1 || c.drop_days > 3650)
        problem("DROPDAYS must be a number of days from 1 to 3650" + at);
    } else if (key == "MEMBER") {
      auto w = Words(value);
      Member m;
      if (w.size() < 3) {
        problem("MEMBER needs a board id, its key and its outbound directory" + at);
        // With fewer than three words there is no w[1] or directory to read, so the line is left
        // after its one complaint.
        continue;
      }
      auto k = KeyFromHex(w[1]);
      if (!ValidId(w[0])) problem("MEMBER " + std::string(w[0]) + ": the id must be 1 to 8 of A-Z and 0-9" + at);
      if (!k) problem("MEMBER " + std::string(w[0]) + ": the key must be 64 hexadecimal digits" + at);
      m.board = std::string(w[0]);
      m.key = k.value_or("");
      // The directory is the whole rest of the line, so its name may contain spaces.
      m.outbox = std::string(AfterWords(value, 2));
      // The search must come before push_back, or the new member would find itself.
      if (c.FindMember(m.board) != nullptr) problem("MEMBER " + m.board + " is named twice" + at);
      if (c.members.size() >= kMaxBoards) problem("more than " + std::to_string(kMaxBoards) + " members" + at);
      c.members.push_back(std::move(m));
    } else {
      problem("unknown key " + key + at);
    }
  }
  for (const std::string& l : syntax.lines) problem(l);
  // After a syntax error the checks for missing keys are skipped, since a key may seem missing
  // only because its line could not be read.
  if (syntax.lines.empty()) {
    if (role.empty()) problem("ROLE is missing (BOARD or HUB)");
    if (c.league.empty()) problem("LEAGUE is missing");
    if (c.inbound.empty()) problem("INBOUND is missing");
    // Any role but HUB becomes kBoard here; a wrong or empty one has already been reported, so
    // that configuration is never returned.
    c.role = role == "HUB" ? LeagueConfig::Role::kHub : LeagueConfig::Role::kBoard;
    if (role == "BOARD") {
      if (c.board.empty()) problem("BOARD is missing");
      if (c.board_name.empty()) problem("BOARDNAME is missing");
      if (!have_key) problem("KEY is missing");
      if (c.outbound.empty()) problem("OUTBOUND is missing");
      if (!c.members.empty() || have_days) problem("MEMBER and DROPDAYS are for the hub (ROLE = HUB)");
    } else if (role == "HUB") {
      if (c.members.empty()) problem("no MEMBER: the league has no boards");
      if (!c.board.empty() || have_key || !c.outbound.empty())
        problem("BOARD, KEY and OUTBOUND are for a board (ROLE = BOARD); a hub names its boards with MEMBER");
    }
  }
  // Sorted by id, which is also the order in which RunHub writes the members' packets.
  std::sort(c.members.begin(), c.members.end(), [](const Member& a, const Member& b) { return a.board < b.board; });
  // Appends to the caller's list and keeps what is already in it.
  if (problems != nullptr) problems->insert(problems->end(), found.begin(), found.end());
  if (!found.empty()) return std::nullopt;
  return c;
}

std::optional<LeagueConfig> ReadLeagueConfig(const std::string& path, std::vector<std::string>* problems) {
  int err = 0;
  auto text = doorkit::ReadWholeFile(doorkit::ResolvePath(path), &err, doorkit::kMaxConfigFileBytes);
  if (!text) {
    if (problems != nullptr)
      problems->push_back(path + " " + doorkit::UnreadableReason(path, err, doorkit::kMaxConfigFileBytes));
    return std::nullopt;
  }
  return ParseLeagueConfig(*text, problems);
}

// Tells only that the file exists, not that it is valid. `dir` must be empty or end in a
// separator.
bool LeagueConfigured(const std::string& dir) { return doorkit::FindPath(dir + kLeagueConfigName).has_value(); }

}  // namespace league
