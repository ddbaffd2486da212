// The kit's start options.
//
// `args` are the program's arguments after its own name (args[0]). An option is
// "-X", "/X" (DOS style) or "--no-pause", any case; a value follows
// directly ("-N3") or as the next argument ("-N 3"). A later option of the
// same letter wins. Anything else is an error that names the argument.
#include "doorkit/options.h"

#include <charconv>

#include "doorkit/cp437.h"

namespace doorkit {
namespace {

// A whole decimal number (sign allowed), nothing else.
bool ParseInt(std::string_view text, int& value) {
  // from_chars takes a minus but no plus, so the plus is removed first. A lone "+" is then empty
  // and refused.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both halves are needed: "3x" converts without error but stops before the end, and a number too
  // large for int sets ec.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

KitOptions ParseKitOptions(const std::vector<std::string>& args) {
  KitOptions o;
  // Counts the bare numbers seen: the first is the node, the second the socket, so "3 7" gives
  // node 3 and socket 7. They set the same fields as -N and -S, and whichever comes later wins.
  int positional = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (EqualsNoCase(arg, "--no-pause") || EqualsNoCase(arg, "/no-pause")) {
      o.no_pause = true;
      continue;
    }
    // Hosts that append "<node> <socket>" to the command line.
    if (int number = 0; !arg.empty() && arg[0] >= '0' && arg[0] <= '9' && ParseInt(arg, number)) {
      if (positional == 0 && number >= 1 && number <= kMaxNode) {
        o.node = number;
      } else if (positional == 1) {
        o.socket = number;
      } else {
        // A first number out of range, such as 300, gets the node message; a third bare number is
        // an unknown argument.
        o.error = positional == 0 ? "node number must be 1 to " + std::to_string(kMaxNode) + ", not \"" + arg + "\""
                                  : "unknown argument: " + arg;
        return o;
      }
      ++positional;
      continue;
    }
    // Refuses a plain word, a lone "-" and unknown long options. "3x" ends here too, since it is
    // no whole number.
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/') || arg[1] == '-') {
      o.error = "unknown argument: " + arg;
      return o;
    }
    // The cast matters: toupper is undefined for a negative char, which a byte above 127 can be.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
    // Keeps the spelling that was typed, such as "/n", for the messages.
    const std::string option = arg.substr(0, 2);
    if (letter == 'L' || letter == 'U') {
      // These two are switches and take no value, so "-Lx" is refused.
      if (arg.size() != 2) {
        o.error = "unknown option: " + arg;
        return o;
      }
      (letter == 'L' ? o.local : o.utf8) = true;
      continue;
    }
    // Checked before a value is fetched, so a wrong letter is reported as such and not as an
    // option without a value.
    if (letter != 'N' && letter != 'D' && letter != 'S' && letter != 'P') {
      o.error = "unknown option: " + arg;
      return o;
    }
    std::string value;
    if (arg.size() > 2) {
      value = arg.substr(2);
    } else if (i + 1 < args.size()) {
      // Taken whatever it starts with, which lets "-S -1" work; moving i on keeps the value from
      // being read again as an argument.
      value = args[++i];
    } else {
      o.error = "option " + option + " needs a value";
      return o;
    }
    int number = 0;
    switch (letter) {
      case 'N':
        if (!ParseInt(value, number) || number < 1 || number > kMaxNode) {
          o.error = "node number (" + option + ") must be 1 to " + std::to_string(kMaxNode) + ", not \"" +
                    value + "\"";
          return o;
        }
        o.node = number;
        break;
      case 'D':
        // Reached by an empty argument after "-D"; a "-D" at the very end has failed above.
        if (value.empty()) {
          o.error = "option " + option + " needs a drop file path";
          return o;
        }
        o.drop_file = value;
        break;
      case 'S':
        // -1 equals the default for a socket not given, so "-S -1" undoes an earlier handle.
        if (!ParseInt(value, number) || number < -1) {
          o.error = "socket handle (" + option + ") must be a number of -1 or more, not \"" + value + "\"";
          return o;
        }
        o.socket = number;
        break;
      case 'P':
        if (!ParseInt(value, number) || number < 1 || number > 65535) {
          o.error = "port (" + option + ") must be 1 to 65535, not \"" + value + "\"";
          return o;
        }
        o.port = number;
        break;
    }
  }
  return o;
}

std::string KitUsage(const std::string& program) {
  // The node limit is written out in this text, so a change of kMaxNode needs a change here too.
  return "usage: " + program + " [-N node] [-D dropfile] [-S socket | -P port] [-U] [-L] [--no-pause] [node [socket]]\n"
         "  -N <node>     node number, 1 to 255\n"
         "  -D <path>     drop file: DOOR32.SYS or DORINFOx.DEF\n"
         "  -S <handle>   socket handle passed by the BBS (telnet is spoken on it)\n"
         "  -P <port>     connect to the BBS's local port 127.0.0.1:<port> (no telnet)\n"
         "  -U            the caller's terminal speaks UTF-8: CP437 goes out as UTF-8\n"
         "  -L            local mode on the sysop's own terminal\n"
         "  --no-pause    pauses return at once\n"
         "  node socket   the node and socket handle as hosts append them, without letters\n"
         "Options may be written -N3, -N 3, -n3 or /N3.\n";
}

}  // namespace doorkit
