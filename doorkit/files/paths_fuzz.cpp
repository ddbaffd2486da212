// The case-insensitive path lookup on random relative paths inside a small
// directory tree made once (names that differ only in case, a link, a
// dangling link, high bytes). Paths that climb out of the tree are skipped.
// Checks: a found path exists and is found again as itself; ResolvePath
// gives the found path, or a name to create.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "doorkit/files/paths.h"
#include "doorkit/testing/work_dir.h"

namespace {

std::string g_root;

const std::string& Root() {
  if (g_root.empty()) {
    static const doorkit::testing::TempDir tree("vemo-paths-fuzz");  // gone at exit
    g_root = tree.dir().string();
    namespace fs = std::filesystem;
    const fs::path root(g_root);
    fs::create_directories(root / "Graph" / "Sub");
    fs::create_directories(root / "graph");
    for (const char* name : {"Graph/MAIN.ans", "Graph/main.ANS", "Graph/Sub/x.AVT", "graph/x", "PLAYERS.DAT",
                             "Players.dat", "game0001.dat", "\x84rger.TXT", "M\xc3\xbcll"})
      std::ofstream(root / name) << "x";
    fs::create_directory_symlink("Graph/Sub", root / "Link");
    fs::create_symlink("nowhere", root / "dangling");
  }
  return g_root;
}

// False when `path` names something above the tree (or holds a NUL).
bool StaysInside(std::string_view path) {
  int depth = 0;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    pos = end + 1;
  }
  return path.find('\0') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view relative(reinterpret_cast<const char*>(data), size);
  if (!StaysInside(relative)) return 0;
  const std::string path = Root() + "/" + std::string(relative);
  const auto found = doorkit::FindPath(path);
  const std::string resolved = doorkit::ResolvePath(path);
  if (found) {
    struct stat st {};
    if (stat(found->c_str(), &st) != 0) std::abort();
    if (found->compare(0, Root().size(), Root()) != 0) std::abort();
    if (doorkit::FindPath(*found) != *found) std::abort();
    if (resolved != *found) std::abort();
  } else if (resolved.empty()) {
    std::abort();
  }
  return 0;
}
