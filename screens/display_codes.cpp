// The display-code automaton.
//
// Each character is one step: outside a code it is ordinary (control
// characters act, the rest is output); a backtick opens the buffer, and each
// further character either extends the code, completes it (the colon) or
// breaks it off, which writes the buffer as plain text. The same steps drive
// both the output and the measuring of a line for centring, through a sink
// that either acts or counts.
#include "screens/display_codes.h"

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/numbers.h"

namespace screens {
namespace {

constexpr size_t kMaxCode = 10;
constexpr unsigned char kBacktick = '`';

bool IsNumberChar(unsigned char c) {
  return c == '+' || c == ',' || c == '-' || c == ':' || (c >= '0' && c <= '9');
}

bool IsCodeLetter(unsigned char c) {
  switch (c) {
    case 'A': case 'B': case 'C': case 'D': case 'F': case 'G': case 'H': case 'L': case 'X':
    case 'Y':
      return true;
    default:
      return false;
  }
}

bool CanBelongToCode(unsigned char upper) {
  return upper == kBacktick || IsNumberChar(upper) || IsCodeLetter(upper);
}

bool IsSilentControl(unsigned char c) { return c == 1 || c == 7 || c == 12 || c == 23 || c == 26; }

// Outside a code: a text-code control waits for its character, the rest goes
// to the sink.
template <class Sink>
void Ordinary(unsigned char& pending, unsigned char ch, Sink& sink) {
  if (ch == 6 || ch == 11) {
    pending = ch;
    return;
  }
  sink.Char(ch);
}

template <class Sink>
void Step(std::string& buffer, unsigned char& pending, unsigned char ch, Sink& sink) {
  if (pending != 0) {
    unsigned char control = pending;
    pending = 0;
    sink.TextCode(control, ch);
    return;
  }
  if (buffer.empty() && ch != kBacktick) {
    Ordinary(pending, ch, sink);
    return;
  }
  unsigned char upper = doorkit::UpcaseLetter(ch);
  if (!CanBelongToCode(upper)) {
    sink.Plain(buffer);
    buffer.clear();
    Ordinary(pending, ch, sink);
    return;
  }
  if (buffer.size() < kMaxCode) buffer.push_back(static_cast<char>(ch));
  if (buffer.size() == 2 &&
      !IsCodeLetter(doorkit::UpcaseLetter(static_cast<unsigned char>(buffer[1])))) {
    sink.Plain(buffer == "``" ? std::string_view("`") : std::string_view(buffer));
    buffer.clear();
    return;
  }
  if (buffer.size() > 2 && !IsNumberChar(static_cast<unsigned char>(buffer.back()))) {
    sink.Plain(buffer);
    buffer.clear();
    return;
  }
  if (ch != ':') return;
  std::string code = std::move(buffer);
  buffer.clear();
  unsigned char letter = doorkit::UpcaseLetter(static_cast<unsigned char>(code[1]));
  std::string_view numbers(code);
  numbers.remove_prefix(2);
  if (!numbers.empty() && numbers.back() == ':') numbers.remove_suffix(1);
  sink.Code(letter, numbers);
}

struct Number {
  int value = 0;
  bool relative = false;
};

Number ReadNumber(std::string_view text) {
  return {doorkit::NumberFromText(text), !text.empty() && (text.front() == '+' || text.front() == '-')};
}

int Place(Number n, int current) {
  int v = n.relative ? current + n.value : n.value;
  return v < 1 ? 1 : v;
}

// Acts on the door, batching plain bytes into one WriteBytes.
class DoorSink {
 public:
  explicit DoorSink(doorkit::Door& door) : door_(door) {}
  void Plain(std::string_view bytes) { out_.append(bytes); }

  void Char(unsigned char ch) {
    switch (ch) {
      case 1: Flush(); door_.WaitEnter(); break;
      case 7: Flush(); door_.Bell(); break;
      case 12: Flush(); door_.ClearScreen(); break;
      case 23: Flush(); door_.Pause(1000); break;
      case 26: break;
      default: out_.push_back(static_cast<char>(ch)); break;
    }
  }

  void TextCode(unsigned char control, unsigned char code) {
    out_.append(door_.TextCode(control, code));
  }

  void Code(unsigned char letter, std::string_view numbers) {
    Flush();
    switch (letter) {
      case 'A':
        if (door_.CallerAnsi() || door_.info().avatar_capable)
          door_.SetAttribute(doorkit::NumberFromText(numbers) & 0xFF);
        break;
      case 'B': door_.SetBackground(doorkit::NumberFromText(numbers) & 0xFF); break;
      case 'F': door_.SetForeground(doorkit::NumberFromText(numbers) & 0xFF); break;
      case 'H':
      case 'L': {
        int attr = door_.Attribute();
        int fg = letter == 'H' ? ((attr & 0x0F) | 0x08) : (attr & 0x07);
        if (attr & 0x80) fg += 16;
        door_.SetForeground(fg);
        break;
      }
      case 'X': door_.MoveCursor(Place(ReadNumber(numbers), door_.Column()), door_.Row()); break;
      case 'Y': door_.MoveCursor(door_.Column(), Place(ReadNumber(numbers), door_.Row())); break;
      case 'G':
      case 'D': {
        size_t comma = numbers.find(',');
        if (comma == std::string_view::npos) break;  // both need their comma
        Number first = ReadNumber(numbers.substr(0, comma));
        Number second = ReadNumber(numbers.substr(comma + 1));
        if (letter == 'G') {
          door_.MoveCursor(Place(first, door_.Column()), Place(second, door_.Row()));
        } else {
          door_.WriteRun(static_cast<unsigned char>(first.value & 0xFF), second.value & 0xFF);
        }
        break;
      }
      default: break;  // C: centring is done before the text is passed on
    }
  }

  void Flush() {
    if (out_.empty()) return;
    door_.WriteBytes(out_);
    out_.clear();
  }

 private:
  doorkit::Door& door_;
  std::string out_;
};

// Counts the characters a text puts on the screen.
class LengthSink {
 public:
  explicit LengthSink(const doorkit::Door& door) : door_(door) {}
  void Plain(std::string_view bytes) { length += static_cast<int>(bytes.size()); }
  void Char(unsigned char ch) {
    if (!IsSilentControl(ch)) ++length;
  }
  void TextCode(unsigned char control, unsigned char code) {
    length += static_cast<int>(door_.TextCode(control, code).size());
  }
  void Code(unsigned char, std::string_view) {}
  int length = 0;

 private:
  const doorkit::Door& door_;
};

bool StartsWithCentring(std::string_view text) {
  return text.size() >= 3 && static_cast<unsigned char>(text[0]) == kBacktick &&
         doorkit::UpcaseLetter(static_cast<unsigned char>(text[1])) == 'C' && text[2] == ':';
}

}  // namespace

int DisplayCodes::VisibleLength(const doorkit::Door& door, std::string_view text) {
  size_t end = text.find_first_of("\r\n");
  if (end != std::string_view::npos) text = text.substr(0, end);
  std::string buffer;
  unsigned char pending = 0;
  LengthSink sink(door);
  for (char c : text) Step(buffer, pending, static_cast<unsigned char>(c), sink);
  sink.Plain(buffer);  // a code left open at the line end shows as text
  return sink.length;
}

void DisplayCodes::Put(doorkit::Door& door, std::string_view text) {
  if (buffer_.empty() && pending_control_ == 0 && StartsWithCentring(text)) {
    int length = VisibleLength(door, text);
    door.MoveCursor(length > 80 ? 1 : 41 - length / 2, door.Row());
  }
  DoorSink sink(door);
  const bool avatar = door.UsingAvatar();
  for (char c : text) {
    const auto ch = static_cast<unsigned char>(c);
    if (PassAvatar(ch, avatar)) sink.Plain(std::string_view(&c, 1));
    else Step(buffer_, pending_control_, ch, sink);
  }
  sink.Flush();
}

bool DisplayCodes::PassAvatar(unsigned char ch, bool avatar_on) {
  switch (avatar_) {
    case Avatar::kOutside:
      if (!avatar_on || !buffer_.empty() || pending_control_ != 0) return false;
      if (ch == 0x16) avatar_ = Avatar::kCommand;
      else if (ch == 0x19) {  // ^Y character count
        avatar_ = Avatar::kArguments;
        avatar_left_ = 2;
      } else {
        return false;
      }
      return true;
    case Avatar::kCommand: {
      // Argument bytes of ^V commands: attribute 1, position 2, scroll 5,
      // clear area 3, fill area 4; a pattern repeat has its own length.
      int args = 0;
      switch (ch) {
        case 0x01: args = 1; break;
        case 0x08: args = 2; break;
        case 0x0A: case 0x0B: args = 5; break;
        case 0x0C: args = 3; break;
        case 0x0D: args = 4; break;
        case 0x19: avatar_ = Avatar::kPatternLength; return true;
        default: break;
      }
      avatar_ = args > 0 ? Avatar::kArguments : Avatar::kOutside;
      avatar_left_ = args;
      return true;
    }
    case Avatar::kPatternLength:
      avatar_ = Avatar::kArguments;
      avatar_left_ = ch + 1;  // the pattern, then its count
      return true;
    case Avatar::kArguments:
      if (--avatar_left_ <= 0) avatar_ = Avatar::kOutside;
      return true;
  }
  return false;
}

void DisplayCodes::Reset() {
  buffer_.clear();
  pending_control_ = 0;
  avatar_ = Avatar::kOutside;
  avatar_left_ = 0;
}

}  // namespace screens
