// The kit's reading of the drop files.
//
// DORINFOx.DEF (one value a line): 1 BBS name, 7 caller's first name,
// 8 last name, 10 graphics (any non-zero value: ANSI), 12 minutes left.
// DOOR32.SYS: 1 comm type, 2 comm or socket handle, 4 BBS software,
// 6 real name, 7 handle, 9 minutes left, 10 emulation (0 ASCII, 1 ANSI,
// 2 AVATAR, 3 RIP, 4 max graphics), 11 node.
//
// Lines end in LF or CR LF; trailing blanks are cut. A number is read after
// leading blanks, with a sign; a text that is not a whole number gives 0,
// one too large for an int saturates. A missing or empty minutes line keeps
// the default of 60 minutes; any value given is clamped to 1..1440, so a 0
// from the host does not end the call at once. Names are kept as given.
// WWIV (line 4 "WWIV 5.9.0" and the like) writes the time left of a
// DOOR32.SYS in seconds, not minutes: it is read as seconds, cut to whole
// minutes.
#include "doorkit/kit/dropfile.h"

#include "doorkit/base/numbers.h"

#include <sys/stat.h>

#include <climits>
#include <span>
#include <vector>

#include "doorkit/terminal/cp437.h"
#include "doorkit/files/paths.h"
#include "doorkit/base/text_lines.h"

namespace doorkit {
namespace {

constexpr int kMinMinutes = 1, kMaxMinutes = 1440;

constexpr LineRules kDropFileLines{.end = LineEnd::kLf, .cut_trailing_blanks = true};

// Line `n` (1-based), empty when the file is shorter.
const std::string& LineAt(const std::vector<std::string>& lines, size_t n) {
  static const std::string empty;
  return n >= 1 && n <= lines.size() ? lines[n - 1] : empty;
}

int Minutes(const std::string& line, int fallback) {
  if (line.empty()) return fallback;
  int m = NumberFromText(line);
  return m < kMinMinutes ? kMinMinutes : m > kMaxMinutes ? kMaxMinutes : m;
}

// Whether the host that wrote a DOOR32.SYS gives its time left in seconds.
bool TimeLeftInSeconds(std::string_view software) {
  return software.size() >= 4 && EqualsNoCase(software.substr(0, 4), "WWIV");
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

KitDropFile ParseKitDropFile(std::string_view contents, KitDropFile::Kind kind) {
  const std::vector<std::string> lines = SplitLines(contents, kDropFileLines);
  KitDropFile d;
  d.kind = kind;
  if (kind == KitDropFile::Kind::kDorinfo) {
    d.bbs_name = LineAt(lines, 1);
    // The kit's name of the caller, for its log and the text codes: the
    // halves that are there, blanks cut. It is not the door's player name:
    // the door reads the DORINFO file itself (frontend/door_startup.cpp) and
    // names the player exactly as written, first name, one blank, last
    // name, cut to 24 ("Hans " is another player than "Hans"), a line this
    // reading would change.
    const std::string& first = LineAt(lines, 7);
    const std::string& last = LineAt(lines, 8);
    d.caller_name = first.empty() || first == last ? last : last.empty() ? first : first + " " + last;
    d.ansi = NumberFromText(LineAt(lines, 10)) != 0;
    d.minutes_left = Minutes(LineAt(lines, 12), d.minutes_left);
    return d;
  }
  if (!LineAt(lines, 1).empty()) d.comm_type = NumberFromText(LineAt(lines, 1));
  if (!LineAt(lines, 2).empty()) d.handle = NumberFromText(LineAt(lines, 2));
  d.bbs_name = LineAt(lines, 4);
  d.caller_name = LineAt(lines, 7).empty() ? LineAt(lines, 6) : LineAt(lines, 7);
  const std::string& time_left = LineAt(lines, 9);
  if (TimeLeftInSeconds(d.bbs_name) && !time_left.empty())
    d.minutes_left = Minutes(std::to_string(NumberFromText(time_left) / 60), d.minutes_left);
  else
    d.minutes_left = Minutes(time_left, d.minutes_left);
  const int emulation = NumberFromText(LineAt(lines, 10));
  d.ansi = emulation >= 1;
  d.avatar = emulation == 2 || emulation == 4;
  const int node = NumberFromText(LineAt(lines, 11));
  d.node = node > 0 ? node : 0;
  return d;
}

int DropFileMisfit(std::string_view contents, KitDropFile::Kind kind) {
  const std::vector<std::string> lines = SplitLines(contents, kDropFileLines);
  constexpr size_t kLinesOfADropFile = 13;  // DORINFO's; DOOR32.SYS has 11
  for (size_t i = 0; i < lines.size() && i < kLinesOfADropFile; ++i)
    if (lines[i].find('\0') != std::string::npos) return static_cast<int>(i + 1);
  auto whole_number = [](const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at != std::string::npos && (line[at] == '-' || line[at] == '+')) ++at;
    if (at == std::string::npos || at == line.size() || line.size() - at > 10) return false;
    return line.find_first_not_of("0123456789", at) == std::string::npos;
  };
  static constexpr int kDorinfoNumbers[] = {10, 12};
  static constexpr int kDoor32Numbers[] = {1, 2, 9, 10};
  const std::span<const int> numbers = kind == KitDropFile::Kind::kDorinfo ? std::span<const int>(kDorinfoNumbers)
                                                                           : std::span<const int>(kDoor32Numbers);
  for (int n : numbers)
    if (!whole_number(LineAt(lines, static_cast<size_t>(n)))) return n;
  return 0;
}

std::optional<KitDropFile::Kind> DropFileKindFromName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (EqualsNoCase(name, "door32.sys")) return KitDropFile::Kind::kDoor32;
  if (name.size() >= 11 && EqualsNoCase(name.substr(0, 7), "dorinfo") &&
      EqualsNoCase(name.substr(name.size() - 4), ".def"))
    return KitDropFile::Kind::kDorinfo;
  return std::nullopt;
}

std::optional<std::string> FindDropFile(const std::string& dir, int node) {
  std::string base = NormalizeSeparators(dir);
  if (!base.empty() && base.back() != '/') base += '/';
  std::vector<std::string> names = {"door32.sys"};
  if (node >= 1 && node <= 9) {
    names.push_back("dorinfo" + std::to_string(node) + ".def");
  } else if (node >= 10 && node <= 35) {
    names.push_back(std::string("dorinfo") + static_cast<char>('a' + (node - 10)) + ".def");
    if (node == 10) names.push_back("dorinfo0.def");
  }
  names.push_back("dorinfo1.def");
  for (const std::string& name : names) {
    if (auto found = FindPath(base + name); found && IsRegularFile(*found)) return found;
  }
  return std::nullopt;
}

}  // namespace doorkit
