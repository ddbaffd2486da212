// The kit's start options.
//
// `args` are the program's arguments after its own name (args[0]). An option is
// "-X", "/X" (DOS style) or "--no-pause", any case; a value follows
// directly ("-N3") or as the next argument ("-N 3"). A later option of the
// same letter wins. Anything else is an error that names the argument.
// Parsing and the usage text both come from the one table kOptions.
#include "doorkit/kit/options.h"

#include <cstdio>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "doorkit/terminal/cp437.h"

namespace doorkit {
namespace {

// A whole decimal number (sign allowed), nothing else.
bool ParseInt(std::string_view text, int& value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string NotA(const std::string& what, const std::string& value) {
  return what + ", not \"" + value + "\"";
}

/// Takes an option's value (empty for a switch) into the options, as the
/// option was written; returns what is wrong with it, or "" when taken.
using Store = std::string (*)(KitOptions& o, const std::string& option, const std::string& value);

struct KitOption {
  std::string_view name;      // a letter after "-" or "/"; longer: a word after "--" or "/"
  bool takes_value;
  std::string_view synopsis;  // its part of the usage line; empty: named in the one before
  std::string_view shown;     // as the list of options shows it
  std::string_view help;
  Store store;                // null: no option, but the arguments hosts append
};

constexpr KitOption kOptions[] = {
    {"N", true, "[-N node]", "-N <node>", "node number, 1 to 255",
     [](KitOptions& o, const std::string& option, const std::string& value) -> std::string {
       int number = 0;
       if (!ParseInt(value, number) || number < 1 || number > kMaxNode)
         return NotA("node number (" + option + ") must be 1 to " + std::to_string(kMaxNode), value);
       o.node = number;
       return {};
     }},
    {"D", true, "[-D dropfile]", "-D <path>", "drop file: DOOR32.SYS or DORINFOx.DEF",
     [](KitOptions& o, const std::string& option, const std::string& value) -> std::string {
       if (value.empty()) return "option " + option + " needs a drop file path";
       o.drop_file = value;
       return {};
     }},
    {"S", true, "[-S socket | -P port]", "-S <handle>", "socket handle passed by the BBS (telnet is spoken on it)",
     [](KitOptions& o, const std::string& option, const std::string& value) -> std::string {
       int number = 0;
       if (!ParseInt(value, number) || number < -1)
         return NotA("socket handle (" + option + ") must be a number of -1 or more", value);
       o.socket = number;
       return {};
     }},
    {"P", true, "", "-P <port>", "connect to the BBS's local port 127.0.0.1:<port> (no telnet)",
     [](KitOptions& o, const std::string& option, const std::string& value) -> std::string {
       int number = 0;
       if (!ParseInt(value, number) || number < 1 || number > 65535)
         return NotA("port (" + option + ") must be 1 to 65535", value);
       o.port = number;
       return {};
     }},
    {"U", false, "[-U]", "-U", "the caller's terminal speaks UTF-8: CP437 goes out as UTF-8",
     [](KitOptions& o, const std::string&, const std::string&) -> std::string {
       o.utf8 = true;
       return {};
     }},
    {"L", false, "[-L]", "-L", "local mode on the sysop's own terminal",
     [](KitOptions& o, const std::string&, const std::string&) -> std::string {
       o.local = true;
       return {};
     }},
    {"no-pause", false, "[--no-pause]", "--no-pause", "pauses return at once",
     [](KitOptions& o, const std::string&, const std::string&) -> std::string {
       o.no_pause = true;
       return {};
     }},
    {"check", false, "[--check]", "--check", "check the installation in the working directory; no call",
     [](KitOptions& o, const std::string&, const std::string&) -> std::string {
       o.check = true;
       return {};
     }},
    {"help", false, "[--help]", "--help", "these lines; no call",
     [](KitOptions& o, const std::string&, const std::string&) -> std::string {
       o.help = true;
       return {};
     }},
    {"version", false, "[--version]", "--version", "the version; no call",
     [](KitOptions& o, const std::string&, const std::string&) -> std::string {
       o.version = true;
       return {};
     }},
    {"", false, "[node [socket]]", "node socket", "the node and socket handle as hosts append them, without letters",
     nullptr},
};
constexpr std::size_t kShownWidth = 14;

bool IsWord(const KitOption& option) { return option.name.size() > 1; }

const KitOption* WordOption(std::string_view arg) {
  for (const KitOption& option : kOptions) {
    if (!IsWord(option)) continue;
    const std::string name(option.name);
    if (EqualsNoCase(arg, "--" + name) || EqualsNoCase(arg, "/" + name)) return &option;
  }
  return nullptr;
}

const KitOption* LetterOption(char letter) {
  for (const KitOption& option : kOptions)
    if (option.name.size() == 1 && option.name[0] == letter) return &option;
  return nullptr;
}

}  // namespace

KitOptions ParseKitOptions(const std::vector<std::string>& args) {
  KitOptions o;
  int positional = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (const KitOption* word = WordOption(arg)) {
      word->store(o, arg, "");
      continue;
    }
    // Hosts that append "<node> <socket>" to the command line.
    if (int number = 0; !arg.empty() && arg[0] >= '0' && arg[0] <= '9' && ParseInt(arg, number)) {
      if (positional == 0 && number >= 1 && number <= kMaxNode) {
        o.node = number;
      } else if (positional == 1) {
        o.socket = number;
      } else {
        o.error = positional == 0 ? "node number must be 1 to " + std::to_string(kMaxNode) + ", not \"" + arg + "\""
                                  : "unknown argument: " + arg;
        return o;
      }
      ++positional;
      continue;
    }
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/') || arg[1] == '-') {
      o.error = "unknown argument: " + arg;
      return o;
    }
    const KitOption* option = LetterOption(static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1]))));
    if (option == nullptr || (!option->takes_value && arg.size() != 2)) {
      o.error = "unknown option: " + arg;
      return o;
    }
    const std::string written = arg.substr(0, 2);
    std::string value;
    if (option->takes_value) {
      if (arg.size() > 2) {
        value = arg.substr(2);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        o.error = "option " + written + " needs a value";
        return o;
      }
    }
    if (std::string error = option->store(o, written, value); !error.empty()) {
      o.error = std::move(error);
      return o;
    }
  }
  return o;
}

std::string KitUsage(const std::string& program) {
  // Built by appending (GCC 12 warns falsely on "literal" + string&&).
  std::string usage = "usage: ";
  usage += program;
  for (const KitOption& option : kOptions) {
    if (option.synopsis.empty()) continue;
    usage += ' ';
    usage += option.synopsis;
  }
  usage += '\n';
  for (const KitOption& option : kOptions) {
    usage += "  ";
    usage += option.shown;
    usage.append(kShownWidth - std::min(option.shown.size(), kShownWidth), ' ');
    usage += option.help;
    usage += '\n';
  }
  usage += "Options may be written -N3, -N 3, -n3 or /N3.\n";
  return usage;
}

std::optional<int> AnswerStandardOptions(const std::vector<std::string>& args, const std::string& program,
                                         const std::string& usage, const std::vector<std::string>& allowed) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (EqualsNoCase(arg, "--help")) {
      std::fputs(usage.c_str(), stdout);
      return 0;
    }
    if (EqualsNoCase(arg, "--version")) {
      std::printf("%s %s\n", program.c_str(), kVersion);
      return 0;
    }
  }
  for (size_t i = 1; i < args.size(); ++i) {
    bool known = false;
    for (const std::string& a : allowed) known = known || EqualsNoCase(args[i], a);
    if (known) continue;
    std::fprintf(stderr, "%s: unbekannte Option %s\n%s", program.c_str(), args[i].c_str(), usage.c_str());
    return 1;
  }
  return std::nullopt;
}

}  // namespace doorkit
