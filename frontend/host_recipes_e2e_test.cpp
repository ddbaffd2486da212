// The recipes for starting the door from each host, read from the
// sysops' page itself (docs/hosts.md) and started as that host starts a door: its placeholders
// filled in the host's way, its drop file where and as it writes it, its
// line (pty, telnet socket, a connection to its port). Each call reaches
// the main menu as the host's caller, and nobody else.
//
// A recipe is a fenced block whose info string names the host after the
// language ("```ini synchronet"). The door directory /opt/vemofang (and
// /bbs) stand for an installation made here with cmake --install.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "doorkit/testing/caller.h"

namespace frontend {
namespace {

namespace fs = std::filesystem;
using doorkit::testing::Caller;

struct Recipe {
  std::string host;  // synchronet, enigma, mystic, magicka, wwiv, envy
  std::string text;
  int line;          // where the block starts in docs/hosts.md
};

std::vector<Recipe> ReadmeRecipes() {
  std::ifstream in(std::string(VEMO_SOURCE_DIR) + "/docs/hosts.md");
  std::vector<Recipe> recipes;
  std::string line;
  Recipe* open = nullptr;
  bool in_other_block = false;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.starts_with("```")) {
      if (open) {
        open = nullptr;
      } else if (in_other_block) {
        in_other_block = false;
      } else {
        std::istringstream info(line.substr(3));
        std::string language, host;
        info >> language >> host;
        // The browser's blocks are web_terminal_e2e_test's.
        if (host.empty() || host.starts_with("browser-")) {
          in_other_block = true;
        } else {
          recipes.push_back({host, "", n});
          open = &recipes.back();
        }
      }
      continue;
    }
    if (open) open->text += line + "\n";
  }
  return recipes;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> SplitOnBlanks(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string Lines(const std::vector<std::string>& lines, const char* end) {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

/// One start of the door as a host makes it.
struct Start {
  std::string what;
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  Caller::Mode mode = Caller::Mode::kPty;
  bool utf8 = false;                    // the caller's terminal speaks UTF-8 (-U)
  std::map<std::string, std::string> drop_files;  // path -> contents ("{socket}": the handle)
  std::string socket_file;              // kTelnetSocket: the drop file that names the socket
  std::string player;                   // the caller the host names
};

// Synchronet's xtrn.ini bits and drop file type (sbbsdefs.h).
constexpr unsigned kMultiUser = 1u << 0, kStdio = 1u << 2, kUntranslated = 1u << 11, kNative = 1u << 14,
                   kLowerCaseNames = 1u << 17;
constexpr int kDoor32Type = 12;

/// Each [prog:...] section: Synchronet's command line expanded by its
/// rules (%# the node, %f the drop file's path, %H the socket, %% a %),
/// split at blanks, run in the start-up directory.
std::vector<Start> SynchronetStarts(const Recipe& recipe, const std::string& root) {
  std::vector<Start> starts;
  std::vector<std::map<std::string, std::string>> sections;
  std::istringstream in(recipe.text);
  for (std::string raw; std::getline(in, raw);) {
    const std::string line = raw.substr(std::min(raw.find_first_not_of(" \t"), raw.size()));
    if (line.starts_with("[prog:"))
      sections.push_back({{"[section]", line}});
    else if (!sections.empty() && line.find('=') != std::string::npos)
      sections.back()[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  }
  const int node = 3;
  for (auto& s : sections) {
    Start start;
    start.what = "Synchronet, docs/hosts.md line " + std::to_string(recipe.line) + ", " + s["[section]"];
    const unsigned settings = static_cast<unsigned>(std::stoul(s["settings"], nullptr, 0));
    EXPECT_TRUE(settings & kMultiUser) << start.what << ": Multiple Concurrent Users off";
    EXPECT_TRUE(settings & kNative) << start.what << ": not a native program";
    EXPECT_EQ(std::stoi(s["type"]), kDoor32Type) << start.what << ": drop file not DOOR32.SYS";
    EXPECT_FALSE(s["startup_dir"].empty()) << start.what << ": no start-up directory";
    EXPECT_EQ(s["cmd"].find_first_of("<>|;\""), std::string::npos) << start.what << ": would run through a shell";
    // An internal code has at most eight characters.
    const std::string& section = s["[section]"];
    const std::size_t code_at = section.rfind(':') + 1;
    EXPECT_LE(section.find(']') - code_at, 8u) << start.what << ": internal code longer than eight characters";
    // -U exactly for UTF-8 terminals, and then untranslated.
    const bool utf8_callers = s["ars"].find("UTF8") != std::string::npos && s["ars"].find("!UTF8") == std::string::npos;
    start.utf8 = SplitOnBlanks(s["cmd"]).back() == "-U" || s["cmd"].find(" -U ") != std::string::npos;
    EXPECT_EQ(start.utf8, utf8_callers) << start.what << ": -U without ars=UTF8, or the other way round";
    if (start.utf8) {
      EXPECT_TRUE(settings & kUntranslated) << start.what << ": -U with translated output";
    }

    const bool stdio = settings & kStdio;
    // Synchronet translates a socket door's output unless told not to.
    if (!stdio) {
      EXPECT_TRUE(settings & kUntranslated) << start.what << ": a socket door with translated output";
    }
    const std::string node_dir = root + "/sbbs/node" + std::to_string(node) + "/";
    const std::string drop = node_dir + (settings & kLowerCaseNames ? "door32.sys" : "DOOR32.SYS");
    std::string cmd = s["cmd"];
    std::string expanded;
    for (std::size_t i = 0; i < cmd.size(); ++i) {
      if (cmd[i] != '%' || i + 1 == cmd.size()) {
        expanded += cmd[i];
        continue;
      }
      const char code = cmd[++i];
      if (code == '#') expanded += std::to_string(node);
      else if (code == 'f' || code == 'F') expanded += drop;
      else if (code == 'H' || code == 'h') expanded += "{socket}";
      else if (code == '%') expanded += '%';
      else ADD_FAILURE() << start.what << ": a placeholder this test does not know: %" << code;
    }
    std::vector<std::string> argv = SplitOnBlanks(expanded);
    start.program = argv.front();
    start.args.assign(argv.begin() + 1, argv.end());
    // Without a start-up directory the door would run where Synchronet runs.
    start.cwd = s["startup_dir"].empty() ? root + "/sbbs/ctrl" : s["startup_dir"];
    start.mode = stdio ? Caller::Mode::kPty : Caller::Mode::kTelnetSocket;
    // Native doors get LF lines; standard I/O is "local" with no socket.
    start.player = "Paul Kraus";
    start.drop_files[drop] = Lines({stdio ? "0" : "2", stdio ? "-1" : "{socket}", "38400",
                                    "Synchronet BBS for Linux  Version 3.22a", "7", start.player, start.player,
                                    "50", "60", "1", std::to_string(node)},
                                   "\n");
    // A DORINFO door's drop file of an earlier call stays in the node directory.
    start.drop_files[node_dir + "DORINFO3.DEF"] =
        Lines({"Nordlicht", "SAM", "SYSOP", "COM0", "38400 BAUD,N,8,1", "0", "OTTO", "MEIER", "BERLIN", "1", "50",
               "60", "-1"},
              "\n");
    if (!stdio) start.socket_file = drop;
    starts.push_back(start);
  }
  return starts;
}

/// The abracadabra entry: cmd, args (ENiGMA½'s {node}, {dropFilePath},
/// {srvPort}), cwd (else cmd's directory), io.
std::vector<Start> EnigmaStarts(const Recipe& recipe, const std::string& root) {
  std::map<std::string, std::string> config;
  std::istringstream in(recipe.text);
  const std::regex key_value(R"(^\s*([A-Za-z]+)\s*:\s*(.*?)\s*$)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, key_value)) config[m[1]] = m[2];
  }
  Start start;
  start.what = "ENiGMA, docs/hosts.md line " + std::to_string(recipe.line);
  EXPECT_EQ(config["module"], "abracadabra") << start.what;
  EXPECT_FALSE(config["name"].empty()) << start.what << ": no name";
  EXPECT_FALSE(config["cmd"].empty()) << start.what << ": no cmd";
  EXPECT_EQ(config["dropFileType"], "DOOR32") << start.what;
  const int node = 2;
  const std::string drop = root + "/enigma/drop/node" + std::to_string(node) + "/door32.sys";
  const bool socket = config["io"] == "socket";
  std::vector<std::string> args;
  const std::regex quoted("\"([^\"]*)\"");
  const std::string list = config["args"];
  for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it) {
    std::string arg = (*it)[1];
    arg = Replace(arg, "{node}", std::to_string(node));
    arg = Replace(arg, "{dropFilePath}", drop);
    arg = Replace(arg, "{dropFile}", "door32.sys");
    arg = Replace(arg, "{srvPort}", socket ? "{port}" : "-1");
    args.push_back(arg);
  }
  start.program = config["cmd"];
  start.args = args;
  start.cwd = config["cwd"].empty() ? fs::path(config["cmd"]).parent_path().string() : config["cwd"];
  start.mode = socket ? Caller::Mode::kConnect : Caller::Mode::kPty;
  start.player = "Anna Berg";
  start.drop_files[drop] = Lines({"2", "-1", "57600", "Nordlicht", "12", start.player, start.player, "30", "546",
                                  "1", std::to_string(node)},
                                 "\r\n");
  return {start};
}

/// Mystic runs its data line with /bin/sh: %P the node's temp path, %3 the node.
std::vector<Start> MysticStarts(const Recipe& recipe, const std::string& root) {
  const int node = 4;
  const std::string temp = root + "/mystic/temp" + std::to_string(node) + "/";
  std::string line = recipe.text.substr(0, recipe.text.find('\n'));
  line = Replace(Replace(line, "%P", temp), "%3", std::to_string(node));
  Start start;
  start.what = "Mystic, docs/hosts.md line " + std::to_string(recipe.line);
  start.program = "/bin/sh";
  start.args = {"-c", line};
  start.cwd = root + "/mystic";
  start.player = "Hans Meier";
  start.drop_files[temp + "DOOR32.SYS"] =
      Lines({"2", "0", "38400", "Mystic BBS", "3", start.player, start.player, "20", "60", "1", std::to_string(node)},
            "\n");
  start.drop_files[temp + "DORINFO1.DEF"] = Lines(
      {"Nordlicht", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "Hans", "Meier", "Berlin", "1", "20", "60"},
      "\n");
  return {start};
}

/// A WWIV chain (chains.json): "filename" run with /bin/bash -c in WWIV's
/// directory, %N the instance, %E its DOOR32.SYS, %H the socket, %T the
/// minutes; exec mode none hands the door the caller's socket, STDIO a pty.
std::vector<Start> WwivStarts(const Recipe& recipe, const std::string& root) {
  std::map<std::string, std::string> chain;
  std::istringstream in(recipe.text);
  const std::regex key_value(R"re(^\s*"([a-z_]+)"\s*:\s*"?(.*?)"?\s*,?\s*$)re");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, key_value)) chain[m[1]] = m[2];
  }
  Start start;
  start.what = "WWIV, docs/hosts.md line " + std::to_string(recipe.line);
  EXPECT_EQ(chain["multi_user"], "true") << start.what << ": one node at a time";
  EXPECT_TRUE(chain["exec_mode"] == "none" || chain["exec_mode"] == "STDIO") << start.what;
  const int node = 6;
  const std::string drop = root + "/wwiv/e/" + std::to_string(node) + "/temp/door32.sys";
  std::string line = chain["filename"];
  line = Replace(Replace(Replace(Replace(line, "%N", std::to_string(node)), "%E", drop), "%H", "{socket}"), "%T", "9");
  EXPECT_EQ(line.find('%'), std::string::npos) << start.what << ": a code this test does not know";
  const bool socket = chain["exec_mode"] == "none";
  EXPECT_EQ(line.find("{socket}") != std::string::npos, socket) << start.what << ": -S %H exactly in mode none";
  start.program = "/bin/bash";
  start.args = {"-c", line};
  start.cwd = root + "/wwiv";
  start.mode = socket ? Caller::Mode::kTelnetSocket : Caller::Mode::kPty;
  start.player = "KARL KLAMMER";
  if (socket) start.socket_file = drop;
  // As WWIV 5.9 writes it: LF line ends, the minutes left as seconds.
  start.drop_files[drop] = Lines({socket ? "2" : "0", socket ? "{socket}" : "0", "38400", "WWIV 5.9.0", "3",
                                  "Karl Klammer", start.player, "10", "540", "1", std::to_string(node)},
                                 "\n");
  start.drop_files[root + "/wwiv/e/" + std::to_string(node) + "/temp/dorinfo1.def"] =
      Lines({"Nordlicht", "SYSOP", "", "COM0", "0 BAUD,N,8,1", "0", "KARL KLAMMER", "", "", "1", "10", "9"}, "\n");
  return {start};
}

/// Envy runs the script with the node as its only argument, in its own
/// directory; the drop file is tmp/<node>/door32.sys there and names the
/// caller's socket.
std::vector<Start> EnvyStarts(const Recipe& recipe, const std::string& root) {
  const int node = 7;
  const std::string script = root + "/envy/doors/vemofang.sh";
  fs::create_directories(fs::path(script).parent_path());
  std::ofstream(script) << recipe.text;
  fs::permissions(script, fs::perms::owner_all);
  Start start;
  start.what = "Envy, docs/hosts.md line " + std::to_string(recipe.line);
  EXPECT_TRUE(recipe.text.starts_with("#!/bin/sh\n")) << start.what;
  start.program = script;
  start.args = {std::to_string(node)};
  start.cwd = root + "/envy";
  start.mode = Caller::Mode::kTelnetSocket;
  start.player = "Ina Kurz";
  const std::string drop = root + "/envy/tmp/" + std::to_string(node) + "/door32.sys";
  start.drop_files[drop] = Lines(
      {"2", "{socket}", "38400", "Envy", "4", start.player, start.player, "20", "60", "1", std::to_string(node)}, "\n");
  start.socket_file = drop;
  return {start};
}

/// A host that starts "door <node> <socket>" in the door directory.
std::vector<Start> AppendingHostStarts(const Recipe& recipe, const std::string& root) {
  const int node = 5;
  std::string line = Replace(recipe.text.substr(0, recipe.text.find('\n')), "<node>", std::to_string(node));
  std::vector<std::string> argv = SplitOnBlanks(line);
  Start start;
  start.what = "a host appending <node> <socket>, docs/hosts.md line " + std::to_string(recipe.line);
  start.program = argv.front();
  start.args.assign(argv.begin() + 1, argv.end());
  start.args.push_back(std::to_string(node));
  start.args.push_back("{socket}");
  start.cwd = root + "/opt/vemofang";
  start.mode = Caller::Mode::kTelnetSocket;
  start.player = "Eva Stern";
  const std::string drop = root + "/bbs/node" + std::to_string(node) + "/door32.sys";
  start.drop_files[drop] = Lines(
      {"2", "{socket}", "38400", "Magicka", "9", start.player, start.player, "20", "60", "1", std::to_string(node)},
      "\r\n");
  start.socket_file = drop;
  return {start};
}

TEST(HostRecipes, EveryRecipeReachesTheMainMenuAsTheHostsCaller) {
  const std::vector<Recipe> recipes = ReadmeRecipes();
  std::map<std::string, int> per_host;
  for (const Recipe& r : recipes) ++per_host[r.host];
  EXPECT_EQ(per_host["synchronet"], 3);
  EXPECT_EQ(per_host["enigma"], 2);
  EXPECT_EQ(per_host["mystic"], 1);
  EXPECT_EQ(per_host["magicka"], 1);
  EXPECT_EQ(per_host["wwiv"], 1);
  EXPECT_EQ(per_host["envy"], 1);
  // Every entry of a host has its own code or menu name, so all of them
  // can be pasted side by side.
  std::map<std::string, int> names;
  const std::regex entry_name(R"(^(\[prog:[^\]]*\]|[A-Za-z]+: \{)$)");
  for (const Recipe& r : recipes) {
    std::istringstream in(r.text);
    for (std::string line; std::getline(in, line);)
      if (std::regex_match(line, entry_name)) ++names[r.host + " " + line];
  }
  for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name;

  // The door directory the recipes name, installed as a sysop installs it.
  const fs::path root = fs::temp_directory_path() / ("vemo-recipes-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path door_dir = root / "opt" / "vemofang";
  ASSERT_EQ(std::system(("cmake --install '" + std::string(VEMO_BINARY_DIR) + "' --prefix '" + door_dir.string() +
                         "' >/dev/null")
                            .c_str()),
            0);
  auto here = [&root](std::string text) {
    return Replace(Replace(text, "/opt/vemofang", root.string() + "/opt/vemofang"), "/bbs/", root.string() + "/bbs/");
  };

  for (const Recipe& recipe : recipes) {
    std::vector<Start> starts;
    const Recipe local{recipe.host, here(recipe.text), recipe.line};
    if (recipe.host == "synchronet") starts = SynchronetStarts(local, root.string());
    else if (recipe.host == "enigma") starts = EnigmaStarts(local, root.string());
    else if (recipe.host == "mystic") starts = MysticStarts(local, root.string());
    else if (recipe.host == "magicka") starts = AppendingHostStarts(local, root.string());
    else if (recipe.host == "wwiv") starts = WwivStarts(local, root.string());
    else if (recipe.host == "envy") starts = EnvyStarts(local, root.string());
    else ADD_FAILURE() << "docs/hosts.md line " << recipe.line << ": a recipe for an unknown host " << recipe.host;

    for (const Start& start : starts) {
      SCOPED_TRACE(start.what);
      fs::remove(door_dir / "PLAYERS.DAT");
      for (const auto& [path, contents] : start.drop_files) {
        fs::create_directories(fs::path(path).parent_path());
        if (path != start.socket_file) std::ofstream(path, std::ios::binary) << contents;
      }
      fs::create_directories(start.cwd);
      std::vector<std::string> args = start.args;
      args.push_back("--no-pause");
      auto c = Caller::Start({.program = start.program,
                              .args = args,
                              .cwd = start.cwd,
                              .mode = start.mode,
                              .socket_file = start.socket_file,
                              .socket_file_template =
                                  start.socket_file.empty() ? "" : start.drop_files.at(start.socket_file),
                              .local_console = start.utf8});
      ASSERT_TRUE(c->Answer("Welche Grafikdarstellung wollen sie ?", "1")) << c->screen().Dump();
      ASSERT_TRUE(c->Answer("Version 1.2", " ")) << c->screen().Dump();
      ASSERT_TRUE(c->Answer("\xFE ", "q")) << c->screen().Dump();  // the main screen's game list
      ASSERT_TRUE(c->WaitFor("...bis zum naechsten Mal !", 1, 1)) << c->screen().Dump();
      EXPECT_EQ(c->WaitExit(), 0);
      if (start.utf8) {
        EXPECT_NE(c->output().find("\xE2\x96\xA0"), std::string::npos);  // "■" in UTF-8
      }
      std::ifstream players(door_dir / "PLAYERS.DAT", std::ios::binary);
      const std::string file{std::istreambuf_iterator<char>(players), {}};
      EXPECT_NE(file.find(start.player), std::string::npos);
      EXPECT_EQ(file.size(), 67u) << "one player, the host's caller";
    }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace frontend
