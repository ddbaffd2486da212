// The configuration file of the door and the bulletin maker.
//
// One key-value line per setting, in the syntax of the kit's control files:
//
//     ; a comment runs from the first ';' to the line end
//     BOXNAME   = Die Box          ; key = value, blanks around either ignored
//     maxgames=10                  ; keys in any case, values keep theirs
//
// Lines end with CR LF (a lone LF or CR is taken as well, the last line may
// have none, and a DOS end-of-file mark ^Z ends the file). A line counts up
// to 255 characters; the rest of a longer line is passed over. Blanks are the
// characters 0, 9, 32 and 255. A line with text but no '=', with nothing
// before the '=' or nothing after it is a syntax error, reported with the
// three lines the sysop sees and the line number (a 16-bit counter over all
// lines, blank and comment lines included).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/base/numbers.h"

namespace config {

/// The lines that tell the sysop about a syntax error (CP437).
struct ConfigError {
  std::vector<std::string> lines;
};

/// A syntax error met by ReadConfigLine when no ConfigError was handed in.
class ConfigSyntaxError : public std::runtime_error {
 public:
  explicit ConfigSyntaxError(ConfigError error)
      : std::runtime_error("configuration syntax error"), error_(std::move(error)) {}
  const ConfigError& error() const { return error_; }

 private:
  ConfigError error_;
};

/// An open control file: its bytes, the read position and the line counter.
struct ConfigLineReader {
  std::string contents;
  std::string file_name;  // as named in the error lines
  size_t position = 0;
  uint16_t line_counter = 0;
};

/// Longest line the reader takes; the rest of a longer line is skipped.
inline constexpr size_t kMaxConfigLine = 255;
/// DROPFILE is kept to this many characters.
inline constexpr size_t kMaxDropFileName = 12;

/// Reads the next key-value line into `key` (upper case) and `value`.
/// Returns true when the file is done (no more pairs; key and value empty).
/// On a syntax error the three lines go to `error` (or are thrown as
/// ConfigSyntaxError when `error` is null) and true is returned.
bool ReadConfigLine(ConfigLineReader& reader, int& line_number, std::string& key,
                    std::string& value, ConfigError* error);

/// The values of the configuration file, as texts; a missing key stays empty.
struct Config {
  std::string boxname;
  std::string sysopfirst;
  std::string sysoplast;
  std::string dropfile;  // cut to 12 characters
  std::string bbspath;
  std::string maxgames;
  std::string maxgamesplayer;
  std::string maxinit;
  std::string countdown;
  std::string bullpath;

  /// The drop file's full name: BBSPATH followed directly by DROPFILE.
  std::string DropFilePath() const { return bbspath + dropfile; }
};

enum class ConfigStatus { kOk, kOpenFailed, kSyntaxError };

struct ConfigResult {
  ConfigStatus status = ConfigStatus::kOk;
  Config config;
  int os_errno = 0;   // kOpenFailed: why the file could not be opened
  int dos_code = 0;   // kOpenFailed: the DOS error number (2: file missing)
  std::vector<std::string> error_lines;  // kSyntaxError: the three lines
};

/// Reads the values from the text of a configuration file; `file_name` is
/// the name the error lines give.
ConfigResult ParseConfig(std::string_view contents, const std::string& file_name);

/// Opens the file (name matched without regard to case) and reads it. A read
/// error after the open throws doorkit::RuntimeError.
ConfigResult ReadConfig(const std::string& path);

/// The door's configuration file for a node: ProgramDir, "vemofang.cf" and the
/// node number's decimal digits (vemofang.cf3, vemofang.cf12).
std::string DoorConfigPath(const std::string& program_dir, int node);
/// The bulletin maker's configuration file, in the current directory.
std::string BullConfigPath();

/// The shared text-to-number rule (doorkit/base/numbers.h).
using doorkit::NumberFromText;
using doorkit::Int16FromText;

}  // namespace config
