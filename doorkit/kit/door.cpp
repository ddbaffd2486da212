#include "doorkit/kit/door.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "doorkit/terminal/codes.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/terminal/fit_rows.h"
#include "doorkit/terminal/frame.h"
#include "doorkit/files/kit_log.h"
#include "doorkit/terminal/local_render.h"
#include "doorkit/kit/options.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/line/terminal_query.h"
#include "doorkit/files/wait_signal.h"

namespace doorkit {
namespace {

constexpr char kAvtRun = '\x19';
constexpr size_t kFlushAt = 4096;
// A frame goes out in pieces of at least this many bytes; while a screen
// file's frame is on its way the input is looked at between them.
constexpr size_t kPiece = 512;

bool AllBlank(const Screen& s) {
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kColumns; ++c)
      if (s.At(c, r).ch != ' ') return false;
  return true;
}

}  // namespace

Door::Door(std::unique_ptr<Line> line, Clock& clock, Random& random, CallInfo info, DoorTimings timings)
    : line_(std::move(line)), clock_(clock), random_(random), info_(std::move(info)), timings_(timings),
      decoder_(timings.escape_timeout_ms) {
  info_.node = std::clamp(info_.node, 1, kMaxNode);
  info_.minutes_left = std::clamp(info_.minutes_left, 1, 1440);
  // The local console, and a caller whose terminal speaks UTF-8, see the
  // screen model drawn in UTF-8; everyone else gets the door's CP437 bytes.
  if (line_->IsLocal() || info_.utf8) renderer_ = std::make_unique<LocalRenderer>();
  else if (info_.ansi) frames_ = std::make_unique<FrameRenderer>();
  start_ms_ = clock_.MonotonicMs();
  last_key_ms_ = start_ms_;
}

Door::~Door() {
  try {
    Flush();
    if (status_line_off_) line_->Send("\x1b[1$~");  // the caller's status line back
  } catch (...) {
    // The caller is gone; nothing left to send to.
  }
}

void Door::UseAvatar(bool on) {
  avatar_ = on;
  screen_.SetAvatar(on);
  if (frames_) frames_->SetAvatar(on);
}

void Door::SetDisplayMode(std::string extension, bool animation) {
  extension_ = std::move(extension);
  animation_ = animation;
  UseAvatar(Upcase(extension_) == ".AVT");
}

// ---- output ---------------------------------------------------------------

void Door::Write(std::string_view text) {
  if (filter_) filter_->Put(*this, text);
  else WriteBytes(text);
}

void Door::WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void Door::Write(long long number) { Write(std::to_string(number)); }

void Door::WriteData(std::string_view text) { WriteBytes(BlankControls(text)); }

void Door::WriteByte(unsigned char c) {
  char ch = static_cast<char>(c);
  WriteBytes(std::string_view(&ch, 1));
}

void Door::WriteBytes(std::string_view bytes) {
  if (frames_) {
    // Once the caller has stopped a screen file, the rest of it is dropped.
    if (stopped_) return;
    screen_.Feed(bytes);
    bytes_written_ += bytes.size();
    if (write_observer_) write_observer_(bytes);
    return;
  }
  constexpr size_t kPollEvery = 512;
  // A stopped screen still ends the terminal code it was cut in, so the
  // caller's terminal does not take the next output for its arguments.
  while (!bytes.empty()) {
    if (stopped_) {
      if (!screen_.InSequence()) return;
      QueueForLine(bytes.substr(0, 1));
      bytes.remove_prefix(1);
      continue;
    }
    size_t n = bytes.size();
    if (showing_) n = std::min(n, kPollEvery - since_poll_);
    QueueForLine(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (showing_ && (since_poll_ += n) >= kPollEvery) PollStopKeys();
  }
}

void Door::QueueForLine(std::string_view bytes) {
  screen_.Feed(bytes);
  out_.append(bytes);
  bytes_written_ += bytes.size();
  if (write_observer_) write_observer_(bytes);
  if (out_.size() >= kFlushAt) Flush();
}

void Door::Flush() {
  if (frames_) {
    SendFrame();
    return;
  }
  if (renderer_) {
    std::string frame =
        renderer_->Render(terminal_rows_ < Screen::kRows ? Fitted(screen_.row()) : screen_);
    if (bells_ > 0) frame.append(std::exchange(bells_, 0), '\a');
    out_.clear();
    if (frame.empty()) return;
    if (!line_->Send(frame)) LoseCarrier();
    bytes_sent_ += frame.size();
    if (observer_) observer_(screen_);
    return;
  }
  if (out_.empty()) return;
  std::string pending;
  pending.swap(out_);
  if (!line_->Send(pending)) LoseCarrier();
  bytes_sent_ += pending.size();
  if (observer_) observer_(screen_);
}

void Door::SendFrame(bool resting) {
  // Waiting for a key that goes into no field, the cursor rests at the
  // edge of the picture.
  const auto [column, row] = resting ? RestingPlace(screen_) : std::pair(screen_.column(), screen_.row());
  const bool fitted = terminal_rows_ < Screen::kRows;
  Frame frame;
  if (fitted) {
    const Screen shorter = Fitted(row);  // chooses the rows left out
    frame = frames_->Render(shorter, column, ShownRow(row, left_out_));
  } else {
    frame = frames_->Render(screen_, column, row);
  }
  // A screen file's frame can be stopped by the caller between pieces.
  const bool stoppable = showing_ || screen_pending_;
  size_t done = 0;
  size_t cut = 0;
  while (done < frame.bytes.size()) {
    Frame::Cut last{done, false, false};
    while (cut < frame.cuts.size()) {
      last = frame.cuts[cut++];
      if (last.end - done >= kPiece) break;
    }
    const size_t end = last.end;
    const std::string_view piece(frame.bytes.data() + done, end - done);
    if (!line_->Send(piece)) LoseCarrier();
    bytes_sent_ += piece.size();
    frames_->Sent(piece, last);
    done = end;
    if (stoppable && done < frame.bytes.size()) {
      PollStopKeys();
      if (stopped_) break;
    }
  }
  // Stopped: the caller's screen stays as far as it got, and so does ours.
  if (stopped_) screen_ = fitted ? WithRowsFrom(frames_->shown(), screen_, left_out_) : frames_->shown();
  if (screen_pending_) {
    screen_pending_ = false;
    DropTypedAhead();  // typed before the screen was complete
  }
  if (!showing_) stopped_ = false;
  if (observer_ && !frame.empty()) observer_(frames_->shown());
}

Screen Door::Fitted(int cursor_row) {
  left_out_ = RowsToLeaveOut(screen_, terminal_rows_, cursor_row, left_out_);
  return WithoutRows(screen_, left_out_);
}

void Door::LoseCarrier() {
  out_.clear();
  throw CallEnded("Carrier lost.");
}

void Door::MoveCursor(int column, int row) {
  column = std::clamp(column, 1, Screen::kColumns);
  row = std::clamp(row, 1, Screen::kRows);
  const int c0 = screen_.column(), r0 = screen_.row();
  WriteBytes(avatar_ ? AvatarMoveCode(c0, r0, column, row) : AnsiMoveCode(c0, r0, column, row));
}

void Door::ClearScreen() {
  // What the door wrote reaches the caller before the clear wipes it (a
  // screen file's own clears draw on: the file goes out as a whole).
  if (frames_ && !showing_ && !AllBlank(screen_)) Flush();
  if (avatar_) {
    WriteBytes("\x0c");  // AVATAR clear: home, attribute 3
    return;
  }
  // Colour first, so the clear paints black; 2J homes on BBS terminals, the
  // H is for xterm-like terminals behind hosts that translate to UTF-8.
  WriteBytes(AnsiAttributeCode(screen_.attribute(), 3));
  WriteBytes("\x1b[2J\x1b[H");
}

void Door::SetForeground(int colour) {
  int a = screen_.attribute();
  int blink = colour >= 16 ? 128 : 0;
  SetAttribute((a & 0x70) | (colour & 15) | blink);
}

void Door::SetBackground(int colour) {
  int a = screen_.attribute();
  SetAttribute((a & 0x8F) | ((colour & 7) << 4));
}

void Door::SetAttribute(int attribute) {
  attribute &= 0xFF;
  const int a = screen_.attribute();
  WriteBytes(avatar_ ? AvatarAttributeCode(a, attribute) : AnsiAttributeCode(a, attribute));
}

void Door::WriteRun(unsigned char c, int count) {
  if (count <= 0) return;
  if (avatar_) {
    while (count > 3) {
      int n = std::min(count, 255);
      WriteBytes(std::string{kAvtRun, static_cast<char>(c), static_cast<char>(n)});
      count -= n;
    }
  }
  if (count > 0) WriteBytes(CharRun(c, count));
}

std::string Door::CharRun(unsigned char c, int count) {
  return count > 0 ? std::string(static_cast<size_t>(count), static_cast<char>(c)) : std::string();
}

void Door::Bell() {
  // A drawn screen has no bell in it: it is sent after the frame.
  if (renderer_) ++bells_;
  WriteByte(7);
}

std::string Door::GraphPath(std::string_view name) const {
  std::string path = info_.program_dir + "GRAPH/" + std::string(name) + extension_;
  if (auto found = FindPath(path)) return *found;
  return path;
}

void Door::ShowGraph(std::string_view name) { ShowScreen(GraphPath(name), "sS", false); }

void Door::DropTypedAhead() {
  std::string in;
  if (!line_->Receive(in, 0)) LoseCarrier();
  keys_.clear();
  decoder_.Restart();
}

void Door::DropTypedEnters() {
  std::string in;
  if (!line_->Receive(in, 0)) LoseCarrier();
  if (!in.empty()) decoder_.Feed(in, clock_.MonotonicMs(), keys_);
  while (!keys_.empty() && keys_.front() == '\r') keys_.pop_front();
}

bool Door::ShowScreen(const std::string& path, std::string_view stop_keys, bool /*paged*/) {
  int err = 0;
  auto contents = ReadWholeFile(path, &err, kMaxScreenFileBytes);
  if (!contents) return false;
  // What the door wrote before the screen reaches the caller before the
  // screen covers it (a cleared screen need not: the file draws over it).
  if (frames_ && !AllBlank(screen_)) Flush();
  // One Write, as the door's texts are. Sending looks for stop keys now and
  // then and throws the rest away once one has come.
  stop_keys_ = std::string(stop_keys);
  since_poll_ = 0;
  showing_ = true;
  stopped_ = false;
  struct Done {
    Door& door;
    ~Done() { door.showing_ = false; }
  } done{*this};
  Write(*contents);
  showing_ = false;
  if (stopped_ && filter_) filter_->Reset();
  if (frames_) {
    // The screen goes out with what the door writes over it, at the next
    // flush, which looks for stop keys on the way and then drops the keys
    // typed before the screen was complete.
    screen_pending_ = !stopped_;
    stopped_ = false;
    keys_.clear();
    return true;
  }
  stopped_ = false;
  Flush();
  // Keys typed before the screen was complete are dropped.
  DropTypedAhead();
  return true;
}

const TerminalReport* Door::TerminalAnswers() {
  if (info_.terminal == nullptr) return nullptr;
  const bool first = !info_.terminal->Answered();
  const TerminalReport& report = info_.terminal->Answers();
  if (!first) return &report;
  if (report.terminal != nullptr && report.terminal->latin1_keys) decoder_.TakeHighBytesAsLatin1();
  if (report.rows > 0 && report.rows < Screen::kRows) {
    int rows = report.rows;
    // SyncTERM gives up its status line for the call when asked (DECSSDT 0);
    // its new height is asked for as at the start.
    int column = 0;
    if (report.terminal != nullptr && report.terminal->status_line_off_code &&
        info_.terminal->CursorAfter("\x1b[0$~\x1b[s\x1b[255;255H", rows, column)) {
      status_line_off_ = true;
      if (!line_->Send("\x1b[u")) LoseCarrier();
      if (frames_) frames_->Invalidate();
      if (renderer_) renderer_->Invalidate();
    }
    SetTerminalRows(rows);
  }
  return &report;
}

void Door::SetTerminalRows(int rows) {
  if (rows < 1 || rows > Screen::kRows || rows == terminal_rows_) return;
  terminal_rows_ = rows;
  left_out_.clear();
  if (frames_) frames_->SetRows(rows);
  if (renderer_) renderer_->Invalidate();
}

bool Door::TerminalMovesByAvatar() {
  if (info_.terminal == nullptr) return false;
  Flush();
  // From row 20, column 40 to row 2, column 6 by ^V ^H: none of these
  // bytes rings, clears or asks for an answer on a terminal that takes
  // them for text.
  constexpr int kRow = 2, kColumn = 6;
  int row = 0, column = 0;
  const bool reported = info_.terminal->CursorAfter(
      std::string("\x1b[20;40H\x16\x08") + static_cast<char>(kRow) + static_cast<char>(kColumn), row, column);
  RepaintScreen();
  return reported && row == kRow && column == kColumn;
}

void Door::PollStopKeys() {
  since_poll_ = 0;
  std::string in;
  if (!line_->Receive(in, 0)) LoseCarrier();
  if (in.empty()) return;
  const int64_t now = clock_.MonotonicMs();
  decoder_.Feed(in, now, keys_);
  last_key_ms_ = now;
  // The scan code after a 0 is no key of its own (Del is 0, 83 = 'S').
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == 0) {
      ++i;
      continue;
    }
    if (stop_keys_.find(static_cast<char>(keys_[i])) != std::string::npos) stopped_ = true;
  }
}

void Door::RepaintScreen() {
  if (frames_) {
    frames_->Invalidate();
    Flush();
    return;
  }
  if (renderer_) {
    renderer_->Invalidate();
    Flush();
    return;
  }
  std::string image = avatar_ ? screen_.AvatarImage() : screen_.AnsiImage();
  WriteBytes(image);
  Flush();
}

// ---- input ------------------------------------------------------------------

void Door::CheckTime() {
  const int64_t now = clock_.MonotonicMs();
  if (now - start_ms_ >= static_cast<int64_t>(info_.minutes_left) * 60000) {
    MoveCursor(1, 25);
    SetAttribute(15);
    WriteBytes("\r\nTime limit exceeded. User disconnected.\r\n");
    Flush();
    throw CallEnded("Time limit exceeded. User disconnected.");
  }
  if (now - last_key_ms_ >= timings_.idle_limit_ms) {
    SetAttribute(15);
    WriteBytes("\r\nKeyboard inactivity timeout. User disconnected.\r\n");
    Flush();
    throw CallEnded("Keyboard inactivity timeout. User disconnected.");
  }
}

bool Door::FillInput(int timeout_ms) {
  std::string in;
  if (!line_->Receive(in, timeout_ms)) LoseCarrier();
  const int64_t now = clock_.MonotonicMs();
  if (!in.empty()) {
    decoder_.Feed(in, now, keys_);
    last_key_ms_ = now;
  } else {
    decoder_.Timeout(now, keys_);
  }
  return !keys_.empty();
}

void Door::WaitUntilKeyWaiting() {
  while (keys_.empty()) {
    if (frames_ && !in_field_) SendFrame(true);
    else Flush();
    if (!keys_.empty()) return;  // typed while a screen file's frame went out
    CheckTime();
    const int64_t now = clock_.MonotonicMs();
    int64_t wait = std::min<int64_t>(last_key_ms_ + timings_.idle_limit_ms - now,
                                     start_ms_ + int64_t{info_.minutes_left} * 60000 - now);
    if (decoder_.Pending()) wait = std::min<int64_t>(wait, decoder_.Deadline() - now);
    // Nothing typed is left to decode: the door now waits for the caller.
    wait_signal::ArmKeyWait(!decoder_.HoldsKey() && !line_->HoldsInput());
    struct Disarm {
      ~Disarm() { wait_signal::ArmKeyWait(false); }
    } disarm;
    FillInput(static_cast<int>(std::clamp<int64_t>(wait, 1, 60000)));
  }
}

void Door::Pause(int ms) {
  Flush();
  wait_signal::Pause();
  if (timings_.no_pause || ms <= 0) return;
  // The pauses of a screen file the caller has stopped are not waited for.
  if (showing_ && stopped_) return;
  clock_.Sleep(ms);
}

int Door::KeyWithin(int ms) {
  Flush();
  const int64_t end = clock_.MonotonicMs() + ms;
  for (int64_t left = ms; keys_.empty() && left > 0; left = end - clock_.MonotonicMs()) {
    CheckTime();
    FillInput(static_cast<int>(left));
  }
  return keys_.empty() ? -1 : keys_.front();
}

bool Door::KeyWaiting() {
  if (!keys_.empty()) return true;
  Flush();
  CheckTime();
  // A short wait rather than a bare poll: code that loops on KeyWaiting
  // then costs no CPU, and a scripted caller's next keys arrive.
  return FillInput(1);
}

int Door::GetKey() {
  WaitUntilKeyWaiting();
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

int Door::GetKeyFrom(std::string_view keys) {
  for (;;) {
    int k = GetKey();
    if (k == 0) {  // extended key: its scan code goes with it
      GetKey();
      continue;
    }
    if (keys.find(static_cast<char>(k)) != std::string_view::npos) return k;
  }
}

void Door::WaitKey() {
  int k = GetKey();
  if (k == 0) GetKey();
}

void Door::WaitEnter() {
  for (;;) {
    int k = GetKey();
    if (k == 0) GetKey();
    else if (k == '\r') return;
  }
}

int Door::EditLine(std::string& text, int max_length, std::string_view allowed,
                   std::string_view exit_keys, unsigned char fill) {
  max_length = std::clamp(max_length, 0, Screen::kColumns);
  if (static_cast<int>(text.size()) > max_length) text.resize(static_cast<size_t>(max_length));
  // The caller types here: the cursor stays in the field.
  struct InField {
    bool& flag;
    bool was = std::exchange(flag, true);
    ~InField() { flag = was; }
  } in_field{in_field_};
  const int column = screen_.column(), row = screen_.row();
  auto draw = [&] {
    MoveCursor(column, row);
    WriteBytes(text);
    WriteRun(fill, max_length - static_cast<int>(text.size()));
    MoveCursor(column + static_cast<int>(text.size()), row);
  };
  draw();
  bool first = true;
  for (;;) {
    int k = GetKey();
    if (k == 0) {  // cursor keys: Left deletes like Backspace, others do nothing
      int scan_code = GetKey();
      if (scan_code != scan::kLeft) continue;
      k = 8;
    }
    if (exit_keys.find(static_cast<char>(k)) != std::string_view::npos) return k;
    if (k == 8) {
      first = false;
      if (!text.empty()) {
        text.pop_back();
        MoveCursor(column + static_cast<int>(text.size()), row);
        WriteByte(fill);
        MoveCursor(column + static_cast<int>(text.size()), row);
      }
      continue;
    }
    if (k < 32 || allowed.find(static_cast<char>(k)) == std::string_view::npos) {
      Bell();
      continue;
    }
    if (first) {
      first = false;
      if (!text.empty()) {
        text.clear();
        draw();
      }
    }
    if (static_cast<int>(text.size()) >= max_length) {
      Bell();
      continue;
    }
    text.push_back(static_cast<char>(k));
    WriteByte(static_cast<unsigned char>(k));
  }
}

std::string Door::TextCode(unsigned char /*control*/, unsigned char code) const {
  DateTime now = clock_.Now();
  char buf[16];
  switch (UpcaseLetter(code)) {
    case 'A': return info_.caller_name;
    case 'B': return info_.bbs_name;
    case 'N': return std::to_string(info_.node);
    case 'T': return std::to_string(info_.minutes_left);
    case 'D':
      std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", now.day, now.month, now.year % 100);
      return buf;
    case 'W':
      std::snprintf(buf, sizeof buf, "%02d:%02d", now.hour, now.minute);
      return buf;
    default: return {};
  }
}

void Door::Log(std::string_view message) const {
  if (info_.log_path.empty()) return;
  // A sysop program's lines say whose they are, as its own words do.
  const std::string prefix = info_.log_name.empty() ? "" : info_.log_name + ": ";
  if (prefix.empty() || message.starts_with(prefix)) AppendKitLog(info_.log_path, info_.node, clock_.Now(), message);
  else AppendKitLog(info_.log_path, info_.node, clock_.Now(), prefix + std::string(message));
}

}  // namespace doorkit
