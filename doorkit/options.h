// The kit's own start options (the door's programs read none of their own):
// node (-N), drop file (-D), socket handle (-S) or the host's local port
// (-P), UTF-8 terminal (-U), local mode (-L), --no-pause, the sysop's
// --check, and the node and socket hosts append without letters. They are one table in options.cpp,
// which both the parser and KitUsage read.
// Options may be written "-N3" or "-N 3", in any case.
#pragma once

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
  std::string error;       // non-empty: the options were wrong; says why
};

/// `args` as main() gets them: args[0], the program, is skipped.
KitOptions ParseKitOptions(const std::vector<std::string>& args);

/// The usage lines the kit prints for wrong options.
std::string KitUsage(const std::string& program);

}  // namespace doorkit
