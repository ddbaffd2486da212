/*
 * Fills a door directory from an installation by working through one list of items, each either
 * linked or copied. An item whose name is already taken is skipped, so a second run only adds what
 * is missing. A failed item is reported and the loop goes on; only a door directory that cannot be
 * made ends the run early.
 */
#include "frontend/door_setup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace frontend {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrograms[] = {"vemofang", "vemoedit", "vemorecord", "vemobull", "vemokill", "vemoliga"};

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;  // a dangling link is there too
}

// An empty path stays empty: a slash added to it would turn it into the root directory.
std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::string ShareDirFor(const std::string& program_dir) {
  std::error_code ec;
  const fs::path system = fs::path(program_dir) / ".." / ".." / "share" / "vemofang";
  // With /usr/lib/vemofang/ this tests /usr/share/vemofang/GRAPH. An error in the test counts as
  // no directory and leads to the fallback.
  if (fs::is_directory(system / "GRAPH", ec)) return WithSlash(fs::weakly_canonical(system, ec).string());
  return WithSlash(program_dir);
}

int RunDoorSetup(const DoorSetup& setup, std::ostream& out, std::ostream& err) {
  const std::string dir = WithSlash(setup.door_dir);
  int status = 0;
  auto failed = [&](const std::string& what, int e) {
    err << "vemofang --setup: " << what << ": " << std::strerror(e) << "\n";
    status = 1;
  };
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Without an error code the path may still be something other than a directory, hence ENOTDIR.
  if (ec || !fs::is_directory(dir)) {
    failed(dir + " cannot be made", ec ? ec.value() : ENOTDIR);
    return status;
  }
  // Links to what the package keeps up to date; copies of what the sysop
  // changes. Nothing that is there is touched.
  struct Item {
    std::string name;
    std::string from;
    bool link;
  };
  std::vector<Item> items;
  for (const char* program : kPrograms) items.push_back({program, setup.program_dir + program, true});
  items.push_back({"GRAPH", setup.share_dir + "GRAPH", true});
  for (int node = 1; node <= 9; ++node) {
    const std::string name = "vemofang.cf" + std::to_string(node);
    items.push_back({name, setup.share_dir + name, false});
  }
  items.push_back({"vemofang.cfg", setup.share_dir + "vemofang.cfg", false});
  for (const char* list : {"VEMOFANG.MYS", "VEMOFANG.DET"}) items.push_back({list, setup.share_dir + list, false});

  for (const Item& item : items) {
    const std::string to = dir + item.name;
    if (Exists(to)) {
      out << "kept    " << to << "\n";
      continue;
    }
    // Checked first because a symlink can be created to a target that does not exist.
    if (!Exists(item.from)) {
      failed(item.from + " is missing in the installation", ENOENT);
      continue;
    }
    if (item.link) {
      fs::create_symlink(item.from, to, ec);
    } else {
      // With no overwrite option, a file that appeared since the check above gives an error and is
      // not replaced.
      fs::copy_file(item.from, to, fs::copy_options::none, ec);
      // Mode 0644, whatever mode the template has.
      if (!ec) fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                       fs::perms::others_read, ec);
    }
    if (ec) {
      failed(to + " cannot be made", ec.value());
      continue;
    }
    out << "made    " << to << (item.link ? " -> " + item.from : "") << "\n";
  }
  if (status == 0)
    out << "The door directory " << dir << " is ready: give it to the BBS's user (chown -R), then check it with\n"
        << "  cd " << dir << " && ./vemofang --check\n";
  return status;
}

}  // namespace frontend
