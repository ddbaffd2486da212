// The kit's own start options (the door's programs read none of their own):
// node (-N), drop file (-D), socket handle (-S) or the host's local port
// (-P), UTF-8 terminal (-U), local mode (-L), --no-pause, the sysop's
// --check, --help and --version, and the node and socket hosts append
// without letters. They are one table in options.cpp,
// which both the parser and KitUsage read.
// Options may be written "-N3" or "-N 3", in any case.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace doorkit {

/// Node numbers a host may hand out.
inline constexpr int kMaxNode = 255;

struct KitOptions {
  int node = 0;            // 0: not given
  std::string drop_file;   // empty: not given
  int socket = -1;         // -1: not given
  int port = 0;            // 0: not given
  bool utf8 = false;
  bool local = false;
  bool no_pause = false;
  bool check = false;      // check the installation instead of a call
  bool help = false;       // --help: the usage, no call
  bool version = false;    // --version: the version, no call
  std::string error;       // non-empty: the options were wrong; says why
};

/// `args` as main() gets them: args[0], the program, is skipped.
KitOptions ParseKitOptions(const std::vector<std::string>& args);

/// The usage lines the kit prints for wrong options.
std::string KitUsage(const std::string& program);

/// The version every program of the door prints for --version.
inline constexpr const char* kVersion = "1.2";

/// For the sysop programs, which take no options of the kit: --help prints
/// `usage` and --version the version on standard output (exit code 0); any
/// other argument but those in `allowed` is refused with `usage` on
/// standard error (1). nullopt: the program goes on.
std::optional<int> AnswerStandardOptions(const std::vector<std::string>& args, const std::string& program,
                                         const std::string& usage, const std::vector<std::string>& allowed = {});

}  // namespace doorkit
