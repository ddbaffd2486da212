/*
 * Checks an installed door from the outside and prints one finding after another for the sysop.
 * RunInstallCheck reads the -D drop file first, because its node number decides which node
 * configuration matters, then goes through configurations, screens, league, data files, lock file,
 * log, disk space and file system. The Check functions take one shared Report, which writes a
 * finding as soon as it is added and counts the warnings and errors for the exit status. The
 * configuration of the call's node is carried from CheckConfigs to CheckDropFile, since its
 * DROPFILE setting can override -D. Files in the program directory are addressed by plain
 * concatenation, so program_dir has to end in a slash or be empty, while data files are looked up
 * relative to the working directory.
 */
#include "frontend/install_check.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/dropfile.h"
#include "doorkit/files/kit_log.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/filesystem.h"
#include "doorkit/base/numbers.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "frontend/call.h"
#include "games/directory.h"
#include "games/gamerecord.h"
#include "players/best_lists.h"
#include "players/player_file.h"
#include "screens/fields.h"
#include "utilities/league/league_config.h"
#include "utilities/league/league_view.h"

namespace frontend {
namespace {

// The order matters: Report::Add uses the numeric value as an index into its tag table, so a new
// level needs its tag at the same position.
enum class Level { kOk, kWarning, kError };

/// The findings as they are printed, and their count.
class Report {
 public:
  // Keeps a reference to the stream, which therefore has to outlive the report.
  explicit Report(std::ostream& out) : out_(out) {}

  // Prints at once and counts, so findings appear in the order of the checks. The strings in
  // `more` become continuation lines under the same finding and do not add to the counts.
  void Add(Level level, const std::string& text, const std::vector<std::string>& more = {}) {
    // The tags are padded to eight characters, the same width as the indent of the continuation
    // lines below, so that the texts line up in one column.
    static constexpr std::string_view kTags[] = {"ok      ", "warning ", "error   "};
    out_ << kTags[static_cast<int>(level)] << text << '\n';
    for (const std::string& line : more) out_ << "        " << line << '\n';
    if (level == Level::kWarning) ++warnings_;
    if (level == Level::kError) ++errors_;
  }

  // Prints the closing line and gives the exit status: 0 when nothing was found, 1 as soon as
  // there is a single warning or error. One error and two warnings print "1 error, 2 warnings".
  int Finish() {
    out_ << "vemofang --check: ";
    if (errors_ + warnings_ == 0) {
      out_ << "all is well\n";
      return 0;
    }
    // Adds the plural s for any number but 1. Zero does not get here, because both uses below are
    // guarded by a count above 0.
    auto count = [](int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
    if (errors_ > 0) out_ << count(errors_, "error") << (warnings_ > 0 ? ", " : "");
    if (warnings_ > 0) out_ << count(warnings_, "warning");
    out_ << '\n';
    return 1;
  }

 private:
  std::ostream& out_;
  int warnings_ = 0, errors_ = 0;
};

/// A name from the file system or the command line: control bytes as '?'.
std::string Shown(std::string_view name) {
  // Works on a copy and replaces byte for byte, so the length stays the same. The cast in the test
  // below matters where char is signed: the bytes of a UTF-8 letter would be negative there, count
  // as below 32 and turn into question marks.
  std::string out(name);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

/// A text from one of the door's files (CP437) for the sysop's terminal.
std::string FromFile(std::string_view cp437) { return doorkit::Cp437ToUtf8(cp437); }

// Takes CP437 text from the door's files. Names from the file system go through Shown instead, as
// they are not CP437.
std::string Quoted(std::string_view cp437) { return "\"" + FromFile(cp437) + "\""; }

/// A path as a shell takes it: quoted where it holds anything but the plain characters.
std::string ForShell(const std::string& path) {
  // Tested on the path as it is, before Shown replaces anything. A path with a control byte is
  // therefore not plain and gets quotes, which also keep the shell from expanding the '?' put in
  // its place.
  const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+", c) != nullptr;
  });
  if (plain) return Shown(path);
  std::string quoted = "'";
  // Inside single quotes a shell has no escape for a single quote, so the quoting is closed, an
  // escaped quote added and the quoting opened again: it's becomes 'it'\''s'.
  for (char c : Shown(path)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string FileNameOf(const std::string& path) {
  const std::string p = doorkit::NormalizeSeparators(path);
  // Without a slash rfind gives npos, and npos + 1 wraps round to 0, so the whole string is
  // returned. A path that ends in a slash gives an empty name.
  return p.substr(p.rfind('/') + 1);
}

// The name of the effective user, or "uid 1234" where the user database has no entry for the
// number, as can happen in a container.
std::string UserName() {
  if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
  return "uid " + std::to_string(::geteuid());
}

// Used for the heading alone; the checks themselves address the directory as ".". Falls back to
// "." when getcwd fails, for instance on a path too long for the buffer.
std::string WorkingDir() {
  std::array<char, 4096> buffer{};
  return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string(".");
}

// Four octal digits as chmod takes them. The mask cuts off the file type bits: a plain file's
// 0100644 becomes "0644".
std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Counts in steps of 1024, with one decimal. From 1 GB on the unit changes, so 1536 MB is printed
// as "1.5 GB"; smaller amounts stay in MB, down to "0.0 MB".
std::string Size(unsigned long long bytes) {
  char text[32];
  if (bytes >= 1024ull * 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
  else
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024));
  return text;
}

/// "a, b and c".
std::string Listed(const std::vector<std::string>& names, std::size_t shown = 6) {
  // Names beyond `shown` are only counted: five names with shown = 3 give "a, b, c and 2 more".
  std::string out;
  const std::size_t n = std::min(names.size(), shown);
  for (std::size_t i = 0; i < n; ++i) {
    // The " and " before the last name is used only when no name is left out. Otherwise the tail
    // added after the loop brings its own " and ", and there would be two of them.
    if (i > 0) out += i + 1 == n && names.size() == n ? " and " : ", ";
    out += names[i];
  }
  if (names.size() > n) out += " and " + std::to_string(names.size() - n) + " more";
  return out;
}

/// "1-9, 12".
std::string Ranges(const std::vector<int>& nodes) {
  // Expects ascending numbers without duplicates, as CheckConfigs collects them; a repeated number
  // would start a new range. 1, 2, 3, 12 gives "1-3, 12".
  std::string out;
  for (std::size_t i = 0; i < nodes.size();) {
    // j runs to the last number of the unbroken run that starts at i. The next round starts behind
    // it, so the outer loop has no step of its own.
    std::size_t j = i;
    while (j + 1 < nodes.size() && nodes[j + 1] == nodes[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(nodes[i]);
    if (j > i) out += "-" + std::to_string(nodes[j]);
    i = j + 1;
  }
  return out;
}

// ---- the node configurations --------------------------------------------

constexpr std::string_view kConfigKeys[] = {"BOXNAME",        "SYSOPFIRST", "SYSOPLAST", "DROPFILE",  "BBSPATH",
                                            "MAXGAMES",       "MAXGAMESPLAYER", "MAXINIT", "COUNTDOWN", "BULLPATH"};
// The upper bound in CheckLimit: a limit above the number of possible games cannot be reached.
constexpr int kMostGames = games::kMaxGameNumber;

// One file that passed the name test of NodeConfigs, with a node from 1 to 255.
struct NodeConfig {
  int node;
  std::string name;  // as in the directory
};

/// The vemofang.cf<N> files of the program's directory, in node order; the
/// names that no node reads (vemofang.cf0, vemofang.cf01) go to `unread`.
std::vector<NodeConfig> NodeConfigs(const std::string& program_dir, std::vector<std::string>& unread) {
  std::vector<NodeConfig> found;
  // Compared without regard to case, so VEMOFANG.CF3 is found as well. The name is kept in its own
  // spelling, since the path to open is built from it.
  constexpr std::string_view kStem = "vemofang.cf";
  for (const std::string& name : doorkit::DirectoryEntries(program_dir)) {
    // The length test also drops a bare "vemofang.cf", so there is at least one character behind
    // the stem and digits[0] below exists.
    if (name.size() <= kStem.size() || !doorkit::EqualsNoCase(std::string_view(name).substr(0, kStem.size()), kStem))
      continue;
    const std::string digits = name.substr(kStem.size());
    // Names with anything but digits behind the stem, such as vemofang.cf1.bak, are passed over
    // without a finding. Only purely numeric ones can end up in `unread`.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    // More than three digits cannot be a node and become 0, which the next test turns away. This
    // also keeps std::stoi from throwing on a number too long for an int.
    const int node = digits.size() <= 3 ? std::stoi(digits) : 0;
    // A leading zero is refused even when the value would fit: "012" is unread, not node 12. So
    // are 0 and anything above 255.
    if (digits[0] == '0' || node < 1 || node > 255) {
      unread.push_back(Shown(name));
      continue;
    }
    found.push_back({node, name});
  }
  // CheckConfigs depends on this order: it recognises a second file of the same node by its
  // neighbour, takes the first entry as the model for copies and hands the numbers to Ranges.
  std::sort(found.begin(), found.end(), [](const NodeConfig& a, const NodeConfig& b) { return a.node < b.node; });
  return found;
}

/// A limit of the game starts and joins: at 0 or below every one is
/// refused, above 80 it limits nothing.
void CheckLimit(Report& report, const std::string& file, std::string_view key, const std::string& text, int value,
                std::string_view refused) {
  // `text` is what the file says and is used for display; `value` is the number the caller made of
  // it and decides the level. Values from 1 to kMostGames add no finding.
  const std::string shown = std::string(key) + (text.empty() ? " missing" : " " + FromFile(text));
  if (value <= 0)
    report.Add(Level::kError, file + ": " + shown + ": " + std::string(refused));
  else if (value > kMostGames)
    report.Add(Level::kWarning, file + ": " + shown + " is above " + std::to_string(kMostGames) +
                                    ", the most games there can be: it limits nothing");
}

// COUNTDOWN of 0 to 6 passes without a finding, 7 to 12 is a warning, anything else an error.
void CheckCountdown(Report& report, const std::string& file, const std::string& text) {
  const int days = doorkit::Int16FromText(text);
  const std::string shown = "COUNTDOWN " + FromFile(text);
  // From 13 on even a move on weekday 0 gives a sum above 12, the last one the rule in the message
  // brings back into the week, so no weekday can match.
  if (days < 0 || days >= 13)
    report.Add(Level::kError, file + ": " + shown + ": the time-out sweep never punishes a detective",
               {"(it compares weekdays only: the weekday of Mr. X's move plus COUNTDOWN, less 7 from 7 to 12;",
                "0 to 6 days are what it can count)"});
  else if (days >= 7)
    report.Add(Level::kWarning, file + ": " + shown + " counts as " + std::to_string(days - 7) +
                                    " days, and after a move late in the week never (weekdays only: use 0 to 6)");
}

/// Keys the door passes over without a word: a misspelled key is a
/// setting the sysop believes made.
void CheckKeys(Report& report, const std::string& file, const std::string& path) {
  auto contents = doorkit::ReadWholeFile(path, nullptr, doorkit::kMaxConfigFileBytes);
  // No finding here: CheckNodeConfig calls this after it has read the same file, and it reports
  // files that cannot be read itself.
  if (!contents) return;
  config::ConfigLineReader reader{*contents, file};
  config::ConfigError error;
  for (;;) {
    int line = 0;
    std::string key, value;
    // A true result ends the loop, be it the end of the file or an error. The error text is not
    // used, because syntax errors were reported from ReadConfig before this function is called.
    if (config::ReadConfigLine(reader, line, key, value, &error)) break;
    if (std::find(std::begin(kConfigKeys), std::end(kConfigKeys), key) == std::end(kConfigKeys))
      report.Add(Level::kWarning, file + ": line " + std::to_string(line) + ": " + FromFile(key) +
                                      " is no key of the door; the line is passed over");
  }
}

/// One node configuration as the door reads it; its values, or nullopt.
std::optional<config::Config> CheckNodeConfig(Report& report, const NodeConfig& nc, const std::string& program_dir) {
  // Two forms of the name: `file` has its control bytes replaced and is for messages, `path` keeps
  // the real bytes and is for opening.
  const std::string file = Shown(nc.name);
  const std::string path = program_dir + nc.name;
  config::ConfigResult result;
  try {
    result = config::ReadConfig(path);
  } catch (const doorkit::RuntimeError& error) {
    report.Add(Level::kError, file + ": cannot be read (" + Shown(error.detail()) + ")");
    return std::nullopt;
  }
  // The numbers come from the reader: os_errno is the system's reason and picks the wording,
  // dos_code is the runtime error number that the finding announces for calls on this node.
  if (result.status == config::ConfigStatus::kOpenFailed) {
    const int e = result.os_errno;
    const std::string calls_end =
        "calls on node " + std::to_string(nc.node) + " end with Runtime error " + std::to_string(result.dos_code);
    // These three codes mean that the file was refused for its kind or size, so UnreadableReason
    // words the finding. Other codes are ordinary failures to open, for which strerror is enough.
    if (e == ENODEV || e == EISDIR || e == EFBIG)
      report.Add(Level::kError, file + " " + Shown(doorkit::UnreadableReason(path, e, doorkit::kMaxConfigFileBytes)) +
                                    ": the door does not read it (\"Datei " + file +
                                    " kann nicht gelesen werden !!\"); " + calls_end);
    else
      report.Add(Level::kError, file + ": cannot be opened (" + std::strerror(e) + "): " + calls_end);
    return std::nullopt;
  }
  if (result.status == config::ConfigStatus::kSyntaxError) {
    std::vector<std::string> lines;
    // The lines are in CP437, as the caller would see them, and are converted for the sysop's
    // terminal.
    for (const std::string& line : result.error_lines) lines.push_back(FromFile(line));
    report.Add(Level::kError, file + ": the door shows its caller these lines and ends the call:", lines);
    return std::nullopt;
  }
  const config::Config& c = result.config;
  const int max_games = doorkit::Int16FromText(c.maxgames);
  const int max_init = doorkit::NumberFromText(c.maxinit);
  const int max_games_player = doorkit::NumberFromText(c.maxgamesplayer);
  auto number = [](const std::string& text) { return text.empty() ? std::string("(missing)") : FromFile(text); };
  // Printed before the values are judged, so that the warnings and errors which follow can be read
  // against the settings they concern. It vouches for the file having been read, not for its
  // limits.
  report.Add(Level::kOk, file + ": node " + std::to_string(nc.node) + ", BOXNAME " +
                             (c.boxname.empty() ? std::string("(missing)") : Quoted(c.boxname)) +
                             ", MAXGAMES " + number(c.maxgames) + ", MAXGAMESPLAYER " + number(c.maxgamesplayer) +
                             ", MAXINIT " + number(c.maxinit) + ", COUNTDOWN " + number(c.countdown) + " days");
  CheckKeys(report, file, path);
  CheckLimit(report, file, "MAXGAMES", c.maxgames, max_games, "no game can be started (\"nur 0 aktive Spiele erlaubt!\")");
  CheckLimit(report, file, "MAXGAMESPLAYER", c.maxgamesplayer, max_games_player,
             "no caller may start or join a game (\"Du darfst bloss in 0 Spielen mitspielen !\")");
  CheckLimit(report, file, "MAXINIT", c.maxinit, max_init,
             "no caller may start a game (\"Du darfst nur 0 Spiele starten !\")");
  CheckCountdown(report, file, c.countdown);
  // DROPFILE alone triggers the warning, whatever BBSPATH holds. CheckDropFile takes the same
  // setting up again and compares the caller's name in that file with the one from -D.
  if (!c.dropfile.empty())
    report.Add(Level::kWarning, file + ": DROPFILE " + Quoted(c.dropfile) + " with BBSPATH " + Quoted(c.bbspath) +
                                    ": the door takes the caller from " + Quoted(c.DropFilePath()) +
                                    " before the drop file the host names with -D",
               {"(leave both keys out unless the host always writes that DORINFO file there for the call)"});
  // Returned even when limits were reported as errors: nullopt means that the file could not be
  // read or parsed, and CheckDropFile then leaves out its DROPFILE comparison.
  return c;
}

/// Every node configuration; returns the values of node `node`'s, if read.
std::optional<config::Config> CheckConfigs(Report& report, const std::string& program_dir, int node,
                                           bool node_given) {
  std::vector<std::string> unread;
  const std::vector<NodeConfig> configs = NodeConfigs(program_dir, unread);
  std::optional<config::Config> chosen;
  std::vector<int> nodes;
  for (const NodeConfig& nc : configs) {
    // Comparing with the last number is enough because the list is sorted by node. On a
    // case-sensitive file system vemofang.cf1 and VEMOFANG.CF1 can both exist; one of them is
    // checked, and which one sorts first is not fixed.
    if (!nodes.empty() && nodes.back() == nc.node) continue;  // the same node's file in another case
    nodes.push_back(nc.node);
    auto values = CheckNodeConfig(report, nc, program_dir);
    // Stays empty when the node has no file or its file was not readable, which the caller cannot
    // tell apart; both have been reported by then.
    if (nc.node == node) chosen = values;
  }
  for (const std::string& name : unread)
    report.Add(Level::kWarning, name + ": read by no node (node 1 reads vemofang.cf1, node 12 vemofang.cf12)");

  // The configuration with the lowest node number serves as the model in the suggested cp
  // commands. It is empty without any configuration, and copy_line is not used in that case.
  const std::string first = configs.empty() ? "" : program_dir + configs.front().name;
  auto copy_line = [&](int n) {
    return "cp " + ForShell(first) + " " + ForShell(program_dir + "vemofang.cf" + std::to_string(n));
  };
  if (configs.empty()) {
    report.Add(Level::kError, "no vemofang.cf<node> in " + Shown(program_dir) +
                                  ": every call ends with Runtime error 2 (install again: cmake --install)");
  } else if (node_given) {
    // With -N the question is whether this one node has its file. Without it the nodes found are
    // listed as ranges, with a command for node 10 as the example.
    const std::string name = "vemofang.cf" + std::to_string(node);
    if (std::find(nodes.begin(), nodes.end(), node) != nodes.end())
      report.Add(Level::kOk, "node " + std::to_string(node) + " reads " + name);
    else
      report.Add(Level::kError,
                 "node " + std::to_string(node) + ": " + name + " is missing: its calls end with \"Datei " + name +
                     " nicht gefunden !!\" (Runtime error 2); make it a copy of " + FileNameOf(first) + ":",
                 {copy_line(node)});
  } else {
    report.Add(Level::kOk, "nodes with a configuration: " + Ranges(nodes) +
                               " (hosts hand out node 10 and up once nine callers are on; for node 10: " +
                               copy_line(10) + ")");
  }
  return chosen;
}

// ---- the league -------------------------------------------------------------

// A directory the league's packets go through: there, and open to this user.
void CheckLeagueDirectory(Report& report, const std::string& key, const std::string& dir) {
  const std::string path = doorkit::NormalizeSeparators(dir);
  struct stat st {};
  // stat follows links, so a link to a directory passes. Both reading and writing are asked for
  // below, and the execute bit too, without which the files in a directory cannot be reached.
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    report.Add(Level::kError, std::string(league::kLeagueConfigName) + ": " + key + " " + Shown(path) +
                                  " is no directory: the mailer's files cannot pass");
  else if (::access(path.c_str(), R_OK | W_OK | X_OK) != 0)
    report.Add(Level::kError, std::string(league::kLeagueConfigName) + ": " + key + " " + Shown(path) +
                                  " is not open to " + UserName() + " for reading and writing");
}

void CheckLeague(Report& report, const std::string& program_dir) {
  const std::string path = program_dir + league::kLeagueConfigName;
  std::vector<std::string> problems;
  const auto config = league::ReadLeagueConfig(path, &problems);
  // Without a usable configuration there are no directories to look at, so the problems the reader
  // collected are the whole result.
  if (!config) {
    for (const std::string& p : problems)
      report.Add(Level::kError, std::string(league::kLeagueConfigName) + ": " + FromFile(p));
    return;
  }
  // It holds the league's keys: whoever reads it can sign packets.
  struct stat st {};
  // A warning and not an error, since the league works all the same. Only the read bit for others
  // is tested; read permission for the group raises nothing.
  if (const auto found = doorkit::FindPath(path); found && ::stat(found->c_str(), &st) == 0 && (st.st_mode & S_IROTH))
    report.Add(Level::kWarning, std::string(league::kLeagueConfigName) +
                                    " can be read by every user of this machine, and it holds the league's keys: "
                                    "chmod o-r " + ForShell(*found));
  // Both roles need INBOUND. A board has one OUTBOUND besides, while the hub has an outbox for
  // each member, checked in the loop below.
  CheckLeagueDirectory(report, "INBOUND", config->inbound);
  if (config->role == league::LeagueConfig::Role::kBoard) {
    CheckLeagueDirectory(report, "OUTBOUND", config->outbound);
    // Says what the configuration sets up. It is printed even when a directory above was reported
    // as an error, so it does not cancel those findings.
    report.Add(Level::kOk, std::string(league::kLeagueConfigName) + ": board " + config->board + " (" +
                               Quoted(config->board_name) + ") of league " + config->league +
                               ": the main menu offers the league (key L)");
  } else {
    for (const league::Member& m : config->members) CheckLeagueDirectory(report, "MEMBER " + m.board, m.outbox);
    report.Add(Level::kOk, std::string(league::kLeagueConfigName) + ": the hub of league " + config->league + ", " +
                               std::to_string(config->members.size()) + " boards, dropped after " +
                               std::to_string(config->drop_days) + " days of silence");
  }
}

// ---- screen files ---------------------------------------------------------

void CheckGraph(Report& report, const std::string& program_dir, bool league) {
  const auto dir = doorkit::FindPath(program_dir + "GRAPH");
  struct stat st {};
  // Ends here without the directory, as otherwise the list below would name nearly every screen
  // for one and the same cause.
  if (!dir || ::stat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    report.Add(Level::kError, "GRAPH/ is missing in " + Shown(program_dir) + ": every screen stays blank");
    return;
  }
  std::vector<std::string> bad;
  int total = 0;
  for (const screens::ScreenFields& screen : screens::kScreens) {
    if (!league && std::find(std::begin(league::kLeagueScreens), std::end(league::kLeagueScreens), screen.screen) !=
                       std::end(league::kLeagueScreens))
      continue;  // shown only where a league is configured
    for (const char* extension : {".ANS", ".AVT"}) {
      ++total;
      const std::string name = std::string(screen.screen) + extension;
      const auto path = doorkit::FindPath(program_dir + "GRAPH/" + name);
      struct stat file {};
      // The tests run from left to right: `file` is filled by stat before its fields are read. A
      // link to a plain file passes, because stat looks at its target; CheckDataFiles is stricter
      // and uses lstat.
      if (!path || ::stat(path->c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_size == 0 ||
          static_cast<unsigned long long>(file.st_size) > doorkit::kMaxScreenFileBytes ||
          ::access(path->c_str(), R_OK) != 0)
        bad.push_back(name);
    }
  }
  if (bad.empty())
    report.Add(Level::kOk, "GRAPH/: all " + std::to_string(total) + " screen files, ANSI (.ANS) and AVATAR (.AVT)");
  else
    report.Add(Level::kError, "GRAPH/: " + std::to_string(bad.size()) + " of " + std::to_string(total) +
                                  " screen files missing, empty or unreadable: " + Listed(bad, 10) +
                                  " (those screens stay blank)");
}

// ---- data files -----------------------------------------------------------

void CheckDataFiles(Report& report) {
  const std::string user = UserName();
  struct stat dir {};
  // The directory itself has to be writable, as new files are created in it. If this fails, the
  // findings on single files would add nothing, so the check of the data files ends here.
  if (::stat(".", &dir) != 0 || ::access(".", R_OK | W_OK | X_OK) != 0) {
    report.Add(Level::kError, "the working directory is not readable and writable by " + user +
                                  ": the door can neither make game files nor rewrite its files");
    return;
  }
  // These three are looked for in any case, and their absence is dealt with below. Game files are
  // added only if they exist, since a game that was not started has none.
  std::vector<std::string> names = {players::kPlayerFileName, players::kMysListName, players::kDetListName};
  const games::GameFilesOnDisk disk;
  for (int n = 1; n <= games::kMaxGameNumber; ++n)
    for (int part = 0; part < games::kGameParts; ++part)
      if (disk.Has(n, static_cast<games::GamePart>(part))) names.push_back(disk.Name(n, static_cast<games::GamePart>(part)));

  std::vector<std::string> closed;  // others cannot read them
  // 0055 stands for read and execute for the group and for others. The directory counts as closed
  // when none of these bits is set, as with 0700; 0750 does not count.
  if ((dir.st_mode & 0055) == 0) closed.push_back("the directory itself (mode " + Mode(dir.st_mode) + ")");
  // Cleared by a file of the wrong kind or without access, which suppresses the summarising ok
  // line further down. An oversized player file leaves it set, because that line speaks of kind
  // and access only.
  bool all_plain = true;
  std::vector<std::string> present;
  for (const std::string& wanted : names) {
    const auto path = doorkit::FindPath(wanted);
    if (!path) {
      // A missing player file is not a warning: it comes with the first call and is mentioned in
      // the closing line instead.
      if (wanted == players::kMysListName || wanted == players::kDetListName)
        report.Add(Level::kWarning, wanted + " is missing: the best lists show \"Datei " + wanted +
                                        " nicht gefunden !!\" until a game ends (cmake --install makes it empty)");
      continue;
    }
    const std::string shown = Shown(FileNameOf(*path));
    present.push_back(shown);
    struct stat st {};
    // lstat and not stat, so that a link shows up as a link instead of as the file behind it. A
    // file that vanished since FindPath, as when a game ends during the check, is passed over.
    if (::lstat(path->c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
      all_plain = false;
      report.Add(Level::kError, shown + (S_ISLNK(st.st_mode) ? " is a link" : " is no plain file") +
                                    ": the door refuses it (\"Datei " + shown +
                                    " ist keine gewöhnliche Datei\"); keep the file itself here, or link the whole "
                                    "door directory");
      continue;
    }
    // Comes after the test for links, because access follows them and would judge the target.
    if (::access(path->c_str(), R_OK | W_OK) != 0) {
      all_plain = false;
      report.Add(Level::kError, shown + ": not readable and writable by " + user + " (mode " + Mode(st.st_mode) +
                                    ", " + std::strerror(errno) + ")");
      continue;
    }
    // Only the read bits of group and others count: 0600 is closed, 0640 is not. The names are
    // gathered for one warning at the end instead of one per file.
    if ((st.st_mode & 0044) == 0) closed.push_back(shown);
    if (wanted == players::kPlayerFileName && players::PlayerFileTooLarge(st.st_size))
      report.Add(Level::kError,
                 shown + ": " + Size(static_cast<unsigned long long>(st.st_size)) + ", " +
                     std::to_string(static_cast<unsigned long long>(st.st_size) / players::kPlayerRecordSize) +
                     " records, more than the " + std::to_string(players::kMaxPlayerRecords) +
                     " a start reads: every call ends at once (\"Die Spielerdatei PLAYERS.DAT ist zu gross\"); "
                     "the door leaves the file as it is",
                 {"(no board has so many players: a damaged or planted file; put back a copy from before)"});
  }
  // Added to either form of the ok line as long as there is no player file, so that its absence
  // does not look like a fault.
  const std::string first_call = doorkit::FindPath(players::kPlayerFileName) ? "" : " (PLAYERS.DAT comes with the first call)";
  if (present.empty())
    report.Add(Level::kOk, "data files: none yet" + first_call);
  else if (all_plain)
    report.Add(Level::kOk, "data files " + Listed(present, 3) + ": plain, readable and writable by " + user +
                               first_call);
  if (!closed.empty())
    report.Add(Level::kWarning,
               "only " + user + " can read " + Listed(closed) +
                   ": a cron job or web server running as another user cannot read the games, PLAYERS.DAT or "
                   "the best lists",
               {"(a umask of 077 makes every new file so; Synchronet starts doors with it: set umask = 022, or",
                "002 with a group shared with those users, in the [UNIX] section of ctrl/sbbs.ini, and chmod",
                "go+r the files made so far: the door keeps a file's mode when it rewrites it)"});
}

// ---- free space and file system -----------------------------------------------

constexpr unsigned long long kFewMegabytes = 5ull * 1024 * 1024;

// Uses f_bavail, the blocks open to ordinary users, and not f_bfree, which includes those reserved
// for root. The cast comes before the multiplication so that it is done in 64 bits: 256 blocks of
// 4096 bytes are 1048576, or 1.0 MB.
std::optional<unsigned long long> FreeBytes(const std::string& dir) {
  struct statvfs vfs {};
  if (::statvfs(dir.c_str(), &vfs) != 0) return std::nullopt;
  return static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
}

void CheckSpace(Report& report, const InstallCheck& check) {
  // A caller can supply its own free_bytes function in place of the system's answer. An empty
  // result means that the space could not be found out, and the message then takes the reason from
  // errno.
  const auto free = check.free_bytes ? check.free_bytes(".") : FreeBytes(".");
  if (!free)
    report.Add(Level::kWarning, "free space: cannot be told (" + std::string(std::strerror(errno)) + ")");
  else if (*free < kFewMegabytes)
    report.Add(Level::kWarning, "free space: only " + Size(*free) +
                                    ": on a full disk no move can be stored (\"Zug kann nicht gespeichert werden\")");
  else
    report.Add(Level::kOk, "free space: " + Size(*free));
}

void CheckFileSystem(Report& report) {
  // Describes the working directory, where the data files lie; the program's directory is looked
  // at in CheckNetworkSettings.
  const doorkit::FileSystemInfo fs = doorkit::DescribeFileSystem(".");
  const std::string line = "file system: " + Shown(fs.Describe());
  // An empty type is tested first, since without a mount table entry nothing is known about the
  // locks. Locks that stay on one machine are an error, unknown ones a warning.
  if (fs.type.empty())
    report.Add(Level::kWarning, line + " (the mount table cannot be read)");
  else if (fs.locks == doorkit::LockSharing::kLocalOnly)
    report.Add(Level::kError, line,
               {"(a door on another machine does not see this one's locks, so their steps would overwrite each",
                "other's: keep all nodes on this machine, or use GlusterFS, or NFS without local_lock)"});
  else if (fs.locks == doorkit::LockSharing::kUnknown)
    report.Add(Level::kWarning, line + " (keep all nodes on one machine unless you know they are)");
  else
    report.Add(Level::kOk, line);
}

/// The client caches of the door directory's network file system that let
/// one machine read what another changed a second ago, and programs that
/// lie on a network file system (a mapped program dies of SIGBUS when its
/// server goes).
void CheckNetworkSettings(Report& report, const std::string& program_dir) {
  const doorkit::FileSystemInfo fs = doorkit::DescribeFileSystem(".");
  // The caches matter only on a network mount, so a local directory gives no finding about them.
  if (fs.network) {
    bool unknown = false;
    const std::vector<doorkit::StaleCache> caches = doorkit::StaleCachesOfMount(fs, &unknown);
    // Asked before the list is looked at: when the settings cannot be read, an empty list does not
    // mean that the caches are off.
    if (unknown) {
      report.Add(Level::kWarning, "caches of " + Shown(fs.mount_point) + ": cannot be told (" +
                                      Shown(fs.mount_point) + "/.meta cannot be read); mount with",
                 {"entry-timeout=0,attribute-timeout=0,negative-timeout=0 and switch the volume's caches off"});
    } else if (caches.empty()) {
      report.Add(Level::kOk, "caches of " + Shown(fs.mount_point) + ": off, each machine reads what the others wrote");
    } else {
      std::vector<std::string> more;
      bool seen = false;
      for (const doorkit::StaleCache& c : caches) {
        more.push_back(c.setting + ": " + c.fix);
        // One cache marked seen_to_fail is enough to raise the whole finding from a warning to an
        // error; the others are listed with it all the same.
        seen = seen || c.seen_to_fail;
      }
      more.push_back("(a machine answers from what it holds after another changed a file: callers are turned");
      more.push_back("away with stale handles, lines of the books land on each other; see README, several machines)");
      report.Add(seen ? Level::kError : Level::kWarning,
                 "caches of " + Shown(fs.mount_point) + " (" + fs.type + ") are on:", more);
    }
  }
  // A second look, because programs and data can lie on different file systems. An empty
  // program_dir stands for the current directory.
  const doorkit::FileSystemInfo programs = doorkit::DescribeFileSystem(program_dir.empty() ? "." : program_dir);
  if (programs.network)
    report.Add(Level::kWarning, "the programs in " + Shown(program_dir) + " lie on " + programs.type + " " +
                                    Shown(programs.source) + ":",
               {"a door whose program file is on a network file system dies (SIGBUS) when the server goes;",
                "keep the programs and GRAPH/ on each machine's local disk, only the door directory shared"});
}

// ---- the drop file ---------------------------------------------------------

constexpr std::time_t kStaleSeconds = 60 * 60;

std::string Graphics(const doorkit::KitDropFile& d) {
  if (!d.ansi) return "no ANSI (the door sends him away)";
  return d.avatar ? "AVATAR" : "ANSI";
}

// Tells whether a name is written in capitals throughout. One lower-case letter settles it, and at
// least two capitals are needed, so a lone initial proves nothing. Only A to Z count: spaces,
// digits and CP437 letters decide neither way.
bool UpperCaseName(const std::string& name) {
  int letters = 0;
  for (unsigned char c : name) {
    if (c >= 'a' && c <= 'z') return false;
    if (c >= 'A' && c <= 'Z') ++letters;
  }
  return letters >= 2;
}

/// The node the door would take: -N, else the DOOR32.SYS's line 11, else 1.
int NodeOfCall(const InstallCheck& check, const std::optional<doorkit::KitDropFile>& drop) {
  if (check.node > 0) return check.node;
  if (drop && drop->kind == doorkit::KitDropFile::Kind::kDoor32 && drop->node >= 1 && drop->node <= 255)
    return drop->node;
  return 1;
}

/// A drop file as the kit reads it (name matched without regard to case).
struct DropRead {
  std::optional<doorkit::KitDropFile> drop{};  // only when it has a drop file's shape
  std::string contents{};                      // likewise
  doorkit::KitDropFile::Kind kind = doorkit::KitDropFile::Kind::kDorinfo;
  int err = 0;     // why it was not read; 0 when it was
  int misfit = 0;  // the first line that no drop file of its kind holds
};

/// Reads the drop file at `path` as a file of `kind` (else of the kind its
/// name says). Nothing that is no plain file is waited on, nothing larger
/// than a drop file can be is read, and what is read is kept only when it
/// looks like a drop file: a link to another file is not shown.
DropRead ReadDrop(const std::string& path, std::optional<doorkit::KitDropFile::Kind> kind = std::nullopt) {
  DropRead read;
  // A kind given by the caller wins over the name. A name that tells nothing is treated as
  // DORINFO.
  read.kind = kind ? *kind : doorkit::DropFileKindFromName(path).value_or(doorkit::KitDropFile::Kind::kDorinfo);
  const auto found = doorkit::FindPath(doorkit::NormalizeSeparators(path));
  if (!found) {
    read.err = ENOENT;
    return read;
  }
  std::optional<std::string> contents;
  try {
    // The reason for a failure goes straight into read.err. An exception carries no such code, so
    // EIO stands in for it; without a code DropProblem would take the file for readable.
    contents = doorkit::ReadWholeFile(*found, &read.err, doorkit::kMaxDropFileBytes);
  } catch (const doorkit::RuntimeError&) {
    read.err = EIO;
  }
  if (!contents) return read;
  read.misfit = doorkit::DropFileMisfit(*contents, read.kind);
  // Leaves before contents is filled, so text from a file that is no drop file cannot reach a
  // message.
  if (read.misfit != 0) return read;
  // Moved first and parsed from its new place, because `contents` must not be used after the move.
  read.contents = std::move(*contents);
  read.drop = doorkit::ParseKitDropFile(read.contents, read.kind);
  return read;
}

/// "a DOOR32.SYS", "a DORINFO file".
std::string KindName(doorkit::KitDropFile::Kind kind) {
  return kind == doorkit::KitDropFile::Kind::kDoor32 ? "a DOOR32.SYS" : "a DORINFO file";
}

/// What is wrong with a drop file that was not read or has not the shape
/// of one; empty when it was read whole and has.
std::string DropProblem(const std::string& path, const DropRead& read) {
  // Files refused for their kind or size get the kit's wording, with the name as it is found on
  // disk if there is one. Read errors come before the shape, as misfit says nothing about a file
  // that was not read.
  if (read.err == ENODEV || read.err == EISDIR || read.err == EFBIG) {
    const auto found = doorkit::FindPath(doorkit::NormalizeSeparators(path));
    return Shown(doorkit::UnreadableReason(found.value_or(path), read.err, doorkit::kMaxDropFileBytes)) +
           ": the door does not read it";
  }
  if (read.err != 0) return std::string("cannot be read (") + std::strerror(read.err) + ")";
  if (read.misfit != 0)
    return "does not look like " + KindName(read.kind) + " (line " + std::to_string(read.misfit) +
           " is no number where every host writes one): another file? Nothing of it is shown";
  return "";
}

// Shows what the door would make of the file given with -D: who is calling, on which node and with
// what terminal. Each problem that leaves no caller ends the check; doubts such as a stale file
// are added as warnings and it goes on.
void CheckDropFile(Report& report, const InstallCheck& check, const std::optional<config::Config>& node_config) {
  const std::string given = Shown(check.drop_file);
  // Looked at before the file is searched for, as the sysop would otherwise read "not found" and
  // look in the wrong place. Any '{' or '%' in the path counts as a placeholder.
  if (check.drop_file.find('{') != std::string::npos || check.drop_file.find('%') != std::string::npos) {
    report.Add(Level::kError, "-D " + given + ": a placeholder the host did not fill in (ENiGMA½ fills in " +
                                  "{dropFilePath} only with dropFileType in the door's entry)");
    return;
  }
  const auto found = doorkit::FindPath(doorkit::NormalizeSeparators(check.drop_file));
  // Reads from the path that was found, which is kept for the later messages and the look at the
  // file's age. ENOENT covers both a file not found here and one gone by the time it is read.
  const DropRead read = found ? ReadDrop(*found) : DropRead{.err = ENOENT};
  if (read.err == ENOENT) {
    report.Add(Level::kError, "-D " + given + ": not found or not readable: the call would end with \"Datei :" +
                                  Shown(FileNameOf(check.drop_file)) + " nicht gefunden !!\"");
    return;
  }
  if (const std::string problem = DropProblem(*found, read); !problem.empty()) {
    report.Add(Level::kError, "-D " + given + " " + problem +
                                  (read.err != 0 ? " (the call would end with \"Datei :" +
                                                       Shown(FileNameOf(check.drop_file)) + " nicht gefunden !!\")"
                                                 : ""));
    return;
  }
  // An empty DropProblem means that err and misfit are 0 and ReadDrop came as far as parsing,
  // which the unchecked uses of drop-> below count on.
  const std::optional<doorkit::KitDropFile>& drop = read.drop;
  const std::string& contents = read.contents;
  const bool door32 = drop->kind == doorkit::KitDropFile::Kind::kDoor32;
  std::string caller;
  if (door32) {
    // The name is cut to 24 bytes, so a name of 30 bytes is shown and compared by its first 24.
    caller = drop->caller_name.substr(0, 24);
  } else {
    // A DORINFO file is parsed a second time with the door's own reader, which gives first and
    // last name separately; the test for a doubled name needs both.
    const DropFileValues values = ParseDoorDropFile(contents);
    caller = MakeCallerName(values.first_name, values.last_name);
    if (values.first_name == values.last_name && !values.first_name.empty())
      report.Add(Level::kWarning, "-D " + given + ": first and last name are both " + Quoted(values.first_name) +
                                      " (ENiGMA½ writes the first word twice, so two callers named alike are one "
                                      "player): use DOOR32.SYS");
  }
  // True for an empty name and for one made of spaces alone.
  if (caller.find_first_not_of(' ') == std::string::npos) {
    report.Add(Level::kError, "-D " + given + ": names no caller: the call would end with \"Datei :" +
                                  Shown(FileNameOf(*found)) + " nennt keinen Anrufer !!\"");
    return;
  }
  const int node = NodeOfCall(check, drop);
  std::string line = "-D " + given + ": caller " + Quoted(caller) + ", " + Graphics(*drop);
  if (door32 && drop->node > 0) line += ", node " + std::to_string(drop->node);
  // A socket counts only with comm_type 2 and a handle above 0; every other combination is
  // reported as the host's terminal.
  if (door32)
    line += drop->comm_type == 2 && drop->handle > 0 ? ", telnet on socket " + std::to_string(drop->handle)
                                                     : ", the host's terminal (stdin/stdout)";
  line += ", " + std::to_string(drop->minutes_left) + " minute" + (drop->minutes_left == 1 ? "" : "s") + " left";
  if (door32 && drop->bbs_name.starts_with("WWIV")) line += " (line 9 read as seconds, as WWIV writes it)";
  // A caller without ANSI is a warning, because the door sends him away although the file itself
  // is in order.
  report.Add(drop->ansi ? Level::kOk : Level::kWarning, line);
  if (!door32 && UpperCaseName(caller))
    report.Add(Level::kWarning, "-D " + given + ": the name is upper case (Synchronet writes DORINFO names so; the " +
                                    "same caller through DOOR32.SYS is another player): use DOOR32.SYS");
  // A node of 0 on either side means that none was given and is no contradiction. NodeOfCall
  // prefers -N in the same way.
  if (door32 && check.node > 0 && drop->node > 0 && drop->node != check.node)
    report.Add(Level::kWarning, "-D " + given + ": line 11 says node " + std::to_string(drop->node) + ", -N says " +
                                    std::to_string(check.node) + ": the door takes -N");

  struct stat st {};
  // The age is measured against the time in `check`, not the clock. More than an hour counts as
  // stale, so the whole hours printed are at least 1: 5400 seconds give "1 hour". A time stamp in
  // the future gives a negative age and no warning.
  if (::stat(found->c_str(), &st) == 0 && check.now - st.st_mtime > kStaleSeconds) {
    const long long hours = static_cast<long long>(check.now - st.st_mtime) / 3600;
    report.Add(Level::kWarning, "-D " + given + ": written " + std::to_string(hours) + " hour" +
                                    (hours == 1 ? "" : "s") + " ago: a stale file? Hosts write the drop file " +
                                    "just before they start the door");
  }

  // A configured DORINFO file comes first, whatever -D says.
  if (node_config && !node_config->dropfile.empty()) {
    const std::string configured = node_config->DropFilePath();
    const auto configured_found = doorkit::FindPath(doorkit::NormalizeSeparators(configured));
    // No finding when the configured file does not exist: there is then no second caller who could
    // contradict the one from -D.
    if (!configured_found) return;
    // The kind is forced to DORINFO whatever the file's name says, as that is the format DROPFILE
    // stands for.
    const DropRead other = ReadDrop(*configured_found, doorkit::KitDropFile::Kind::kDorinfo);
    if (const std::string problem = DropProblem(*configured_found, other); !problem.empty()) {
      report.Add(Level::kError, "node " + std::to_string(node) + " takes its caller from " + Quoted(configured) +
                                    " (DROPFILE), which " + problem);
      return;
    }
    const DropFileValues values = ParseDoorDropFile(other.contents);
    const std::string name = MakeCallerName(values.first_name, values.last_name);
    // A blank name in the configured file is not compared. Otherwise a difference is an error,
    // since the call would run under another caller's name, as with a file left over from an
    // earlier call.
    if (name.find_first_not_of(' ') != std::string::npos && name != caller)
      report.Add(Level::kError, "node " + std::to_string(node) + " takes its caller from " + Quoted(configured) +
                                    " (DROPFILE), which names " + Quoted(name) + ", not " + Quoted(caller));
  }
}

// ---- the directory's lock file ----------------------------------------------

/// The lock file of the game files (doorkit/files/sharedfile.h), which the door
/// makes itself: anything else under its name keeps every start and join
/// out. Only looked at, never opened: a FIFO there would hold the check up.
void CheckDirectoryLock(Report& report) {
  const std::string name = doorkit::kDirectoryLockName;
  struct stat st {};
  // lstat sees a link itself, even one that points nowhere, which stat would report as missing.
  if (::lstat(name.c_str(), &st) != 0) return;  // made by the first who needs it
  const std::string refused =
      ": the door refuses it (\"Datei ./" + name +
      " ist keine gewöhnliche Datei - Informiere Sysop\"): no game can be started or joined, and the start-up "
      "tidying of the game files is left out";
  if (S_ISLNK(st.st_mode)) {
    report.Add(Level::kError, name + " is " + doorkit::DescribeFileAt(name) + refused,
               {"(the door never writes through a link: remove the link, and the door makes the file itself)"});
  } else if (!S_ISREG(st.st_mode)) {
    report.Add(Level::kError, name + " is " + doorkit::DescribeFileAt(name) + refused,
               {"(the door leaves it alone: move it out of the way, and the door makes the file itself)"});
  } else if (::access(name.c_str(), R_OK | W_OK) != 0) {
    report.Add(Level::kError, name + ": not readable and writable by " + UserName() + " (mode " + Mode(st.st_mode) +
                                  "): no game can be started or joined (\"Spiel kann nicht angelegt werden - "
                                  "Informiere Sysop\")",
               {"(chmod u+rw " + name + ", or remove it: its contents mean nothing)"});
  }
}

}  // namespace

// Runs the checks in order and returns the exit status of Report::Finish. A failed check does not
// stop the ones after it, so one run shows as much as possible.
int RunInstallCheck(const InstallCheck& check, std::ostream& out) {
  Report report(out);
  const std::string work_dir = WorkingDir();
  out << "VEMOFANG installation check: program and configuration in " << Shown(check.program_dir)
      << ", data files in " << Shown(work_dir) << "\n";
  std::string program = check.program_dir;
  // program_dir ends in a slash for joining names to it; here it is taken off, except for the root
  // directory, where nothing would be left.
  if (program.size() > 1 && program.back() == '/') program.pop_back();
  struct stat a {}, b {};
  // Device and inode together identify a directory, so the same one reached through a link or
  // another spelling raises no warning. If either stat fails, the comparison is left out.
  if (::stat(program.c_str(), &a) == 0 && ::stat(".", &b) == 0 && (a.st_dev != b.st_dev || a.st_ino != b.st_ino))
    report.Add(Level::kWarning, "the working directory is not the program's: the door keeps its data files in the " +
                                    std::string("directory the host starts it in (its start-up directory)"));

  // Read here for the node number only. Problems with the file are not reported at this point;
  // CheckDropFile reads it again at the end and does so.
  const std::optional<doorkit::KitDropFile> drop =
      check.drop_file.empty() ? std::nullopt : ReadDrop(check.drop_file).drop;
  const int node = NodeOfCall(check, drop);
  // The last argument tells whether -N was given: only then is a missing file for that node an
  // error. The result is kept for CheckDropFile.
  const auto node_config = CheckConfigs(report, check.program_dir, node, check.node > 0);
  // Found out once and used twice: it decides whether the league's screens are expected and
  // whether its configuration is checked.
  const bool league = league::LeagueConfigured(check.program_dir);
  CheckGraph(report, check.program_dir, league);
  if (league) CheckLeague(report, check.program_dir);
  CheckDataFiles(report);
  CheckDirectoryLock(report);
  if (const std::string problem = doorkit::KitLogProblem(check.program_dir + doorkit::kKitLogName); !problem.empty())
    report.Add(Level::kError, problem + ": the kit's log is not written (every call goes on without it, and "
                                        "nothing tells you why a call ended)");
  CheckSpace(report, check);
  CheckFileSystem(report);
  CheckNetworkSettings(report, check.program_dir);
  if (!check.drop_file.empty()) CheckDropFile(report, check, node_config);
  return report.Finish();
}

}  // namespace frontend
