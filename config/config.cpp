#include "config/config.h"

#include <cerrno>
#include <climits>
#include <optional>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/base/text_lines.h"

namespace config {
namespace {

using doorkit::operator""_cp;

// CR LF, LF or a lone CR end a line; ^Z ends the file.
constexpr doorkit::LineRules kConfigLines{
    .end = doorkit::LineEnd::kCrOrLf, .eof_mark = true, .max_length = kMaxConfigLine};

bool IsBlank(unsigned char c) { return c == 0 || c == 9 || c == 32 || c == 255; }

// The result is a view into the caller's text, so that text must outlive it.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && IsBlank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The rest of the file from the reader's position.
doorkit::LineReader Rest(const ConfigLineReader& r) {
  // The clamp keeps substr from throwing out_of_range should the position lie past the end.
  return doorkit::LineReader(std::string_view(r.contents).substr(std::min(r.position, r.contents.size())),
                             kConfigLines);
}

bool AtEnd(const ConfigLineReader& r) { return Rest(r).AtEnd(); }

// One physical line without its line end, cut to kMaxConfigLine characters.
std::string ReadPhysicalLine(ConfigLineReader& r) {
  doorkit::LineReader rest = Rest(r);
  std::string line(rest.Next().value_or(""));
  // The temporary reader counts from its own start, so its position is added, not assigned.
  r.position += rest.position();
  return line;
}

ConfigError MakeError(const std::string& file_name, std::string middle) {
  ConfigError e;
  e.lines.push_back(std::string("■ Error reading CTL file "_cp) + file_name);
  e.lines.push_back(std::move(middle));
  e.lines.push_back(std::string("■ Please correct and run again!"_cp));
  return e;
}

void Report(ConfigError e, ConfigError* out) {
  if (out == nullptr) throw ConfigSyntaxError(std::move(e));
  *out = std::move(e);
}

// Expects the key in upper case. An unknown key is dropped silently, and a repeated key overwrites
// the earlier value.
void Store(Config& c, const std::string& key, const std::string& value) {
  if (key == "BOXNAME") c.boxname = value;
  else if (key == "SYSOPFIRST") c.sysopfirst = value;
  else if (key == "SYSOPLAST") c.sysoplast = value;
  else if (key == "DROPFILE") c.dropfile = value.substr(0, kMaxDropFileName);
  else if (key == "BBSPATH") c.bbspath = value;
  else if (key == "MAXGAMES") c.maxgames = value;
  else if (key == "MAXGAMESPLAYER") c.maxgamesplayer = value;
  else if (key == "MAXINIT") c.maxinit = value;
  else if (key == "COUNTDOWN") c.countdown = value;
  else if (key == "BULLPATH") c.bullpath = value;
}

ConfigResult OpenFailed(int err) {
  ConfigResult r;
  r.status = ConfigStatus::kOpenFailed;
  r.os_errno = err;
  // Too large to be a configuration: a read error, as DOS had given on a
  // file it could not take in (not the disk write error EFBIG stands for).
  r.dos_code = err == EFBIG ? doorkit::kDosDiskReadError : doorkit::DosErrorFromErrno(err, false);
  return r;
}

}  // namespace

bool ReadConfigLine(ConfigLineReader& reader, int& line_number, std::string& key,
                    std::string& value, ConfigError* error) {
  key.clear();
  value.clear();
  while (key.empty() || value.empty()) {
    if (AtEnd(reader)) break;
    std::string line = ReadPhysicalLine(reader);
    ++reader.line_counter;
    line_number = reader.line_counter;
    std::string_view text = line;
    // The comment goes before the search for '=', so "A;=1" counts as a line with no '='.
    if (size_t semi = text.find(';'); semi != std::string_view::npos) text = text.substr(0, semi);
    text = TrimBlanks(text);
    if (text.empty()) continue;
    // Only the first '=' splits, so a value may hold more: "BoxName=Die a=b Box" gives "Die a=b
    // Box".
    size_t eq = text.find('=');
    std::string number = std::to_string(line_number);
    if (eq == std::string_view::npos) {
      Report(MakeError(reader.file_name, std::string("■ Missing '=' in line "_cp) + number), error);
      return true;
    }
    key = doorkit::Upcase(TrimBlanks(text.substr(0, eq)));
    value = std::string(TrimBlanks(text.substr(eq + 1)));
    if (key.empty() || value.empty()) {
      std::string middle =
          key.empty() ? std::string("■ Missing identifier before '=' in line "_cp) + number
                      : std::string("■ Missing value for '"_cp) + key + "' in line " + number;
      // Cleared after middle has quoted the key but before Report, which may throw, so the caller
      // finds both empty either way.
      key.clear();
      value.clear();
      Report(MakeError(reader.file_name, std::move(middle)), error);
      return true;
    }
  }
  // A pair on the last line leaves the reader at its end with a filled key, so it is returned with
  // false; the next call finds nothing and returns true.
  return AtEnd(reader) && key.empty();
}

ConfigResult ParseConfig(std::string_view contents, const std::string& file_name) {
  ConfigResult result;
  ConfigLineReader reader;
  reader.contents.assign(contents);
  reader.file_name = file_name;
  int line_number = 0;
  std::string key, value;
  ConfigError error;
  while (!ReadConfigLine(reader, line_number, key, value, &error)) Store(result.config, key, value);
  // ReadConfigLine returns true for the end and for an error; the error lines tell which. Pairs
  // stored before a faulty line stay in config.
  if (!error.lines.empty()) {
    result.status = ConfigStatus::kSyntaxError;
    result.error_lines = std::move(error.lines);
  }
  return result;
}

ConfigResult ReadConfig(const std::string& path) {
  std::optional<std::string> found = doorkit::FindPath(path);
  if (!found) return OpenFailed(ENOENT);
  // A FIFO or a device under the name is refused without waiting on it,
  // and a file far larger than any configuration without reading it.
  int err = 0;
  std::optional<std::string> contents = doorkit::ReadWholeFile(*found, &err, doorkit::kMaxConfigFileBytes);
  if (!contents) return OpenFailed(err);
  return ParseConfig(*contents, path);
}

std::string DoorConfigPath(const std::string& program_dir, int node) {
  // All the node's digits: node 12 reads vemofang.cf12, not node 1's file.
  return program_dir + "vemofang.cf" + std::to_string(node);
}

std::string BullConfigPath() { return "vemofang.cfg"; }

}  // namespace config
