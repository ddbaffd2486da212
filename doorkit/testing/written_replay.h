// The bytes a door wrote on its screen (Door's write observer, the
// harness's written()), replayed screen file by screen file: for each
// screen file found in the stream, the cells the door changed after it
// until the next screen file or a clear. Every byte after a screen file
// is fed alone, so a cell written and later blanked again counts too.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "doorkit/terminal/screen.h"

namespace doorkit::testing {

struct ReplayCell {
  int column, row;
  auto operator<=>(const ReplayCell&) const = default;
};

/// One screen file as the caller got it, and the cells changed after it.
struct ReplaySegment {
  std::string screen;
  std::set<ReplayCell> changed;
};

/// The screen files of one extension in `graph_dir`, by name without it.
std::map<std::string, std::string> ScreenFiles(const std::string& graph_dir, const std::string& extension);

/// The segments of `written`; `end`, if given, gets the screen the whole
/// stream draws (to compare with the door's own). A screen file found
/// inside another starts no segment of its own.
std::vector<ReplaySegment> ReplayWritten(const std::string& written, const std::map<std::string, std::string>& files,
                                         bool avatar, Screen* end = nullptr);

}  // namespace doorkit::testing
