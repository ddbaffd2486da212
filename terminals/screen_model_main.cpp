// vemoscreen: the screen a door's bytes draw, in the kit's own screen model.
//
//   vemoscreen [--telnet] [--avatar-from N] [--rows R] FILE OFFSET...
//
// Reads the bytes a door sent (FILE; with --telnet as they went over its
// telnet socket, commands and doubled 255s included) and prints, for each
// OFFSET, the screen after the first OFFSET bytes: a line "cursor C R",
// then 25 lines of 80 cells, each cell four hex digits (character, PC
// attribute). From byte N on, AVATAR codes are read too (the door's
// choice of AVATAR display turns them on). With --rows the terminal has R
// rows (a status line) until the door asks it to give up its status line
// (ESC [ 0 $ ~), after which it has 25; the rows below are printed blank.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/terminal/screen.h"
#include "doorkit/line/telnet.h"

int main(int argc, char** argv) {
  bool telnet = false;
  long long avatar_from = -1;
  int rows = doorkit::Screen::kRows;
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t i = 0;
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    if (args[i] == "--telnet") telnet = true;
    else if (args[i] == "--avatar-from" && i + 1 < args.size()) avatar_from = std::atoll(args[++i].c_str());
    else if (args[i] == "--rows" && i + 1 < args.size()) rows = std::atoi(args[++i].c_str());
    else {
      std::fprintf(stderr, "vemoscreen: unknown option %s\n", args[i].c_str());
      return 2;
    }
  }
  if (i >= args.size()) {
    std::fprintf(stderr, "usage: vemoscreen [--telnet] [--avatar-from N] [--rows R] FILE OFFSET...\n");
    return 2;
  }
  std::ifstream f(args[i], std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "vemoscreen: cannot read %s\n", args[i].c_str());
    return 1;
  }
  std::stringstream s;
  s << f.rdbuf();
  const std::string bytes = s.str();

  doorkit::Screen screen;
  screen.SetRows(rows);
  // The terminal's bytes; its status line goes where the door asks.
  constexpr std::string_view kStatusLineOff = "\x1b[0$~";
  std::string recent;  // the last bytes fed, for a code split between pieces
  auto feed = [&](std::string_view data) {
    for (const char c : data) {
      screen.Feed(std::string_view(&c, 1));
      recent = (recent + c).substr(recent.size() + 1 > kStatusLineOff.size() ? recent.size() + 1 - kStatusLineOff.size() : 0);
      if (recent == kStatusLineOff) screen.SetRows(doorkit::Screen::kRows);
    }
  };
  doorkit::telnet::Decoder decoder;
  size_t done = 0;
  for (++i; i < args.size(); ++i) {
    const size_t until = std::min<size_t>(static_cast<size_t>(std::atoll(args[i].c_str())), bytes.size());
    while (done < until) {
      // The door's switch to AVATAR falls between two of its bytes.
      size_t end = until;
      if (avatar_from >= 0 && done < static_cast<size_t>(avatar_from))
        end = std::min(end, static_cast<size_t>(avatar_from));
      const std::string_view piece(bytes.data() + done, end - done);
      if (telnet) {
        std::string data, replies;
        decoder.Decode(piece, data, replies);
        feed(data);
      } else {
        feed(piece);
      }
      done = end;
      if (avatar_from >= 0 && done == static_cast<size_t>(avatar_from)) screen.SetAvatar(true);
    }
    std::printf("cursor %d %d\n", screen.column(), screen.row());
    for (int r = 1; r <= doorkit::Screen::kRows; ++r) {
      for (int c = 1; c <= doorkit::Screen::kColumns; ++c)
        std::printf("%02x%02x", screen.At(c, r).ch, screen.At(c, r).attr);
      std::printf("\n");
    }
  }
  return 0;
}
