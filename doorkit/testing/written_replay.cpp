/*
 * Searches a recorded byte stream for the contents of known screen files, then plays it through
 * one Screen and compares cells to see what was drawn over each picture. ScreenFiles supplies the
 * map of names to bytes that ReplayWritten looks for. `fed` counts the bytes already played: in
 * bulk or singly, each goes in once and in order, so the final screen is that of the whole stream.
 */
#include "doorkit/testing/written_replay.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>

#include "doorkit/files/sharedfile.h"

namespace doorkit::testing {
namespace {

// Compares characters only, so blanks on a coloured background pass too.
bool AllBlank(const Screen& s) {
  for (int r = 1; r <= Screen::kRows; ++r)
    if (s.RowText(r) != std::string(Screen::kColumns, ' ')) return false;
  return true;
}

}  // namespace

std::map<std::string, std::string> ScreenFiles(const std::string& graph_dir, const std::string& extension) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(graph_dir))
    if (entry.path().extension() == extension)
      files[entry.path().stem().string()] = ReadWholeFile(entry.path().string()).value_or("");
  return files;
}

std::vector<ReplaySegment> ReplayWritten(const std::string& written, const std::map<std::string, std::string>& files,
                                         bool avatar, Screen* end) {
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const auto& [name, bytes] : files) {
    // An empty text matches everywhere and would never move the search on.
    if (bytes.empty()) continue;
    for (std::size_t at = written.find(bytes); at != std::string::npos; at = written.find(bytes, at + bytes.size()))
      found.push_back({at, name});
  }
  std::sort(found.begin(), found.end());
  Screen screen;
  screen.SetAvatar(avatar);
  std::vector<ReplaySegment> segments;
  std::size_t fed = 0;
  for (std::size_t k = 0; k < found.size(); ++k) {
    const std::size_t file_end = found[k].first + files.at(found[k].second).size();
    if (file_end <= fed) continue;  // a screen inside another
    // Bytes ahead of the first file go in with it, uncompared.
    screen.Feed(std::string_view(written).substr(fed, file_end - fed));
    fed = file_end;
    const std::size_t stop = k + 1 < found.size() ? std::max(found[k + 1].first, fed) : written.size();
    ReplaySegment segment{found[k].second, {}};
    for (; fed < stop; ++fed) {
      // One byte can alter many cells (an erase, a scroll), hence the full comparison.
      const Screen before = screen;
      const char byte = written[fed];
      screen.Feed(std::string_view(written).substr(fed, 1));
      // A cleared screen ends the segment: what follows is written on
      // black, until the next screen file.
      if ((byte == 'J' || byte == '\x0C') && AllBlank(screen)) {
        // Fed without comparing, so the next segment still starts from the right screen.
        screen.Feed(std::string_view(written).substr(fed + 1, stop - fed - 1));
        fed = stop;
        break;
      }
      for (int r = 1; r <= Screen::kRows; ++r)
        for (int c = 1; c <= Screen::kColumns; ++c)
          if (!(before.At(c, r) == screen.At(c, r))) segment.changed.insert({c, r});
    }
    segments.push_back(std::move(segment));
  }
  screen.Feed(std::string_view(written).substr(fed));
  if (end != nullptr) *end = screen;
  return segments;
}

}  // namespace doorkit::testing
