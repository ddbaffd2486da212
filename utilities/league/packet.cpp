// Writing and reading league packets and files.
#include "utilities/league/packet.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "doorkit/base/text_lines.h"

namespace league {

namespace {

constexpr std::string_view kMagic = "VEMOLIGA";
// Reader::Magic compares this exactly, so a changed value makes each side refuse the other's
// texts.
constexpr std::string_view kVersion = "1";
constexpr std::string_view kMacTag = "MAC\t";
// An HMAC-SHA256 value has 32 bytes, each written as two hex digits.
constexpr std::size_t kMacHex = 64;

// ----- writing -----

void Line(std::string& out, std::initializer_list<std::string_view> fields) {
  // Nothing is escaped: a tab or line feed inside a field would shift the fields when read back.
  // Names that went through CleanName contain neither.
  bool first = true;
  for (std::string_view f : fields) {
    if (!first) out += '\t';
    out += f;
    first = false;
  }
  out += '\n';
}

// Line receives only views of these strings. The temporaries live until the end of the calling
// statement, so Line must not keep the views.
std::string N(long long v) { return std::to_string(v); }

// Each number brings its own leading tab, so a field must already stand on the line. The order has
// to match the one in Stats.
void StatsFields(std::string& out, const players::RoleStats& s) {
  for (int32_t v : {s.games, s.sum, s.highest, s.lowest, s.average}) {
    out += '\t';
    out += N(v);
  }
}

// An empty board leaves the field out altogether, not blank. The line then has 12 fields (tag,
// name, ten numbers), otherwise 13; PlayerFrom checks for exactly these counts.
void PlayerLine(std::string& out, std::string_view board, const PlayerStanding& p) {
  out += 'P';
  if (!board.empty()) {
    out += '\t';
    out += board;
  }
  out += '\t';
  out += p.name;
  StatsFields(out, p.mrx);
  StatsFields(out, p.detective);
  out += '\n';
}

// Built like a player line: 3 fields without a board, 4 with one, as BestFrom expects.
void BestLine(std::string& out, char tag, std::string_view board, const BestEntry& e) {
  out += tag;
  if (!board.empty()) {
    out += '\t';
    out += board;
  }
  out += '\t';
  out += e.name;
  out += '\t';
  out += N(e.score);
  out += '\n';
}

// Writes the first two lines of each kind of text. The packets put BOARD directly after them, and
// ClaimOf relies on finding it on the third line.
void Header(std::string& out, char kind, std::string_view league) {
  Line(out, {kMagic, kVersion, std::string_view(&kind, 1)});
  Line(out, {"LEAGUE", league});
}

// The order is part of the format: StandingFrom refuses a P line after an M line, or an M line
// after a D line.
void StandingLines(std::string& out, const BoardStanding& s) {
  for (const PlayerStanding& p : s.players) PlayerLine(out, {}, p);
  for (const BestEntry& e : s.best_mrx) BestLine(out, 'M', {}, e);
  for (const BestEntry& e : s.best_detectives) BestLine(out, 'D', {}, e);
}

// ----- reading -----

std::vector<std::string_view> Fields(std::string_view line) {
  // There is at least one field, even for an empty line, so callers may read field 0 unchecked.
  // Empty fields are kept: a tab at the end gives a last, empty one. The fields are views into the
  // line's text.
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

template <typename T>
bool Number(std::string_view text, T& out) {
  // Twenty characters are enough for the longest int64_t, -9223372036854775808.
  if (text.empty() || text.size() > 20) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The whole text must be the number, and one out of range for T fails too. After "12x" the
  // result is false although out already holds 12, so callers must drop the value.
  return ec == std::errc() && ptr == end;
}

// Reads a body line by line, with the rules every kind shares.
class Reader {
 public:
  // The text must outlive the reader and the fields it hands out, which are views; error may be
  // null.
  Reader(std::string_view text, ParseError* error)
      : lines_(text, doorkit::LineRules{.end = doorkit::LineEnd::kLf}), text_(text), error_(error) {}

  // The next line's fields; nullopt at the end of the text or for a line
  // that is too long (Fail says which).
  std::optional<std::vector<std::string_view>> Next() {
    auto line = lines_.Next();
    if (!line) return Fail("ends before END (truncated)");
    // Counted before the length check, so that the message names the line at fault.
    ++number_;
    if (line->size() > kMaxLineBytes) return Fail("line " + N(number_) + " is too long");
    return Fields(*line);
  }

  std::nullopt_t Fail(const std::string& why) {
    // The first reason stays, so callers may fail again on the way out without hiding it. A
    // ParseError that already holds a reason keeps that one.
    if (error_ != nullptr && error_->why.empty()) error_->why = why;
    return std::nullopt;
  }

  std::nullopt_t Bad(std::string_view what) { return Fail(std::string(what) + " in line " + N(number_)); }

  // END must be the last line and close with its line end.
  bool AtCleanEnd() {
    // Asked only once END has been read; a line left over means that something was appended.
    if (!lines_.AtEnd()) {
      Fail("text after END");
      return false;
    }
    if (text_.empty() || text_.back() != '\n') {
      Fail("END without its line end (truncated)");
      return false;
    }
    return true;
  }

  // "TAG<TAB>value": the value, or nullopt.
  std::optional<std::string_view> Tagged(std::string_view tag) {
    auto f = Next();
    if (!f) return std::nullopt;
    // An empty value passes, since "NAME" with a tab still has two fields; rejecting it is left to
    // the caller.
    if (f->size() != 2 || (*f)[0] != tag) return Bad(std::string("no ") + std::string(tag));
    return (*f)[1];
  }

  // Returns the kind as it stands; each parser compares it with its own letter. The version is
  // tested before the kind, so a text of another version is reported as such even if its kind is
  // strange too.
  std::optional<char> Magic() {
    auto f = Next();
    if (!f) return std::nullopt;
    if (f->size() != 3 || (*f)[0] != kMagic) return Fail("not a league text");
    if ((*f)[1] != kVersion) return Fail("format version " + std::string((*f)[1]) + " unknown");
    if ((*f)[2].size() != 1) return Fail("kind unknown");
    return (*f)[2][0];
  }

  std::optional<std::string> Id(std::string_view tag) {
    auto v = Tagged(tag);
    if (!v) return std::nullopt;
    if (!ValidId(*v)) return Bad(std::string(tag) + " is no id");
    return std::string(*v);
  }

  template <typename T>
  std::optional<T> Num(std::string_view tag) {
    auto v = Tagged(tag);
    if (!v) return std::nullopt;
    // T sets the range: as uint32_t both -1 and 4294967296 are refused.
    T n{};
    if (!Number(*v, n)) return Bad(std::string(tag) + " is no number");
    return n;
  }

  int line_number() const { return number_; }

 private:
  doorkit::LineReader lines_;
  std::string_view text_;
  ParseError* error_;
  int number_ = 0;
};

// The caller must have checked the field count, since f[at] to f[at + 4] are read without a test.
// On failure s may be partly filled.
bool Stats(const std::vector<std::string_view>& f, std::size_t at, players::RoleStats& s) {
  int32_t* fields[] = {&s.games, &s.sum, &s.highest, &s.lowest, &s.average};
  for (int32_t* v : fields)
    if (!Number(f[at++], *v)) return false;
  return true;
}

// A P line (with the board field first where `with_board`).
std::optional<LeaguePlayer> PlayerFrom(Reader& r, const std::vector<std::string_view>& f, bool with_board) {
  // The index of the name, which moves up by one behind a board id. The name and ten numbers make
  // the 11 fields from there on.
  const std::size_t base = with_board ? 2 : 1;
  if (f.size() != base + 11) return r.Bad("a player line with the wrong fields");
  LeaguePlayer p;
  if (with_board) {
    if (!ValidId(f[1])) return r.Bad("a player of no board id");
    p.board = std::string(f[1]);
  }
  // A name that is too long is cut, not refused; only one with nothing left after cleaning is an
  // error.
  auto name = CleanName(f[base], kMaxPlayerName);
  if (!name) return r.Bad("a player without a name");
  p.standing.name = *name;
  // Mr. X's five numbers follow the name directly, the detective's five come after them.
  if (!Stats(f, base + 1, p.standing.mrx) || !Stats(f, base + 6, p.standing.detective))
    return r.Bad("a player's number that is none");
  return p;
}

std::optional<LeagueBest> BestFrom(Reader& r, const std::vector<std::string_view>& f, bool with_board) {
  const std::size_t base = with_board ? 2 : 1;
  if (f.size() != base + 2) return r.Bad("a best-list line with the wrong fields");
  LeagueBest b;
  if (with_board) {
    if (!ValidId(f[1])) return r.Bad("a best-list entry of no board id");
    b.board = std::string(f[1]);
  }
  auto name = CleanName(f[base], kMaxPlayerName);
  if (!name) return r.Bad("a best-list entry without a name");
  b.entry.name = *name;
  // Scores must fit 16 signed bits, so 32768 is refused.
  if (!Number(f[base + 1], b.entry.score) || b.entry.score < -32768 || b.entry.score > 32767)
    return r.Bad("a best-list score that is none");
  return b;
}

// The P, M and D lines of one board, up to the line that is none of them
// (handed back in `rest`). Kept in order: players, Mr. X, detectives.
bool StandingFrom(Reader& r, BoardStanding& s, std::optional<std::vector<std::string_view>>& rest) {
  // The stage may stay or rise, never fall: P, P, D is accepted without any M, but P, D, M is
  // refused because 1 is less than 2.
  int stage = 0;
  while (true) {
    auto f = r.Next();
    // Running out of lines is an error here, because END has to follow the last board.
    if (!f) return false;
    const std::string_view tag = (*f)[0];
    const int line_stage = tag == "P" ? 0 : tag == "M" ? 1 : tag == "D" ? 2 : -1;
    if (line_stage < 0) {
      // The line is already consumed and cannot be read again, so it is handed over. Whether it is
      // a valid one is for the caller to decide.
      rest = std::move(f);
      return true;
    }
    // Bad yields nullopt, which is no bool; the comma drops it and returns false. The lines below
    // do the same.
    if (line_stage < stage) return r.Bad(std::string(tag) + " out of its place"), false;
    stage = line_stage;
    if (line_stage == 0) {
      if (s.players.size() >= kMaxPlayers) return r.Fail("more than " + N(kMaxPlayers) + " players"), false;
      auto p = PlayerFrom(r, *f, false);
      if (!p) return false;
      // Only the standing is kept: these lines have no board field, so the board in p is empty.
      s.players.push_back(std::move(p->standing));
    } else {
      auto& list = line_stage == 1 ? s.best_mrx : s.best_detectives;
      if (list.size() >= kBestEntries) return r.Bad("more than ten best-list entries"), false;
      auto b = BestFrom(r, *f, false);
      if (!b) return false;
      list.push_back(b->entry);
    }
  }
}

// With no line at all Bad is called as well, but the reason that Next recorded stays.
bool IsEnd(Reader& r, const std::optional<std::vector<std::string_view>>& f) {
  if (!f || f->size() != 1 || (*f)[0] != "END") {
    r.Bad("an unknown line");
    return false;
  }
  return r.AtCleanEnd();
}

// Returns 16 for anything that is no hex digit, which KeyFromHex tests for. Both cases are read,
// though HexOf writes lower case only.
unsigned HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 16;
}

std::string Mac(std::string_view body, const Key& key) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(body.data()),
       body.size(), out, &length);
  // The bytes are binary and may contain zeros, so the length has to be passed.
  return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace

// Plain ranges instead of isalnum keep the answer independent of the locale. An id can therefore
// contain no tab or line end, which the line format needs.
bool ValidId(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

std::optional<std::string> CleanName(std::string_view name, std::size_t max_length) {
  std::string kept;
  for (char c : name) {
    // Where char is signed, bytes from 128 on would be negative and would count as control
    // characters below 32.
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127 || c == '`') continue;
    kept += c;
  }
  // Byte 255 is the no-break space of code page 437 and looks just as blank.
  auto blank = [](char c) { return c == ' ' || c == static_cast<char>(255); };
  std::size_t first = 0, last = kept.size();
  while (first < last && blank(kept[first])) ++first;
  while (last > first && blank(kept[last - 1])) --last;
  // Trimming comes before the cut, so leading blanks use up none of the length. The cut can itself
  // end on a blank, hence the second trim: "Hans Meier" cut to 5 is "Hans " and becomes "Hans".
  kept = kept.substr(first, std::min(last - first, max_length));
  while (!kept.empty() && blank(kept.back())) kept.pop_back();
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::optional<Key> KeyFromHex(std::string_view hex) {
  // The exact length also makes it even, so hex[i + 1] below stays in range.
  if (hex.size() != 2 * kKeyBytes) return std::nullopt;
  Key key;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const unsigned hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi > 15 || lo > 15) return std::nullopt;
    // "1f" gives 1 * 16 + 15 = 31.
    key += static_cast<char>(hi * 16 + lo);
  }
  return key;
}

std::string HexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    // Shifting a negative char would give a negative index into the digits.
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// An unknown id is returned as the name. ParseLeagueBody does not compare the ids of players with
// the board lines, so this can happen.
std::string LeagueView::BoardName(std::string_view id) const {
  for (const BoardInfo& b : boards)
    if (b.board == id) return b.name;
  return std::string(id);
}

// Returns the body without a MAC line; Sign appends that. ParseBoardBody reads the lines in
// exactly this order, so the two must change together.
std::string SerializeBoardBody(const std::string& league, const BoardStanding& s) {
  std::string out;
  Header(out, 'B', league);
  Line(out, {"BOARD", s.board});
  Line(out, {"SEQ", N(s.seq)});
  Line(out, {"TIME", N(s.time)});
  Line(out, {"NAME", s.name});
  StandingLines(out, s);
  Line(out, {"END"});
  return out;
}

std::string SerializeLeagueBody(const LeagueView& v) {
  std::string out;
  Header(out, 'L', v.league);
  Line(out, {"BOARD", v.board});
  Line(out, {"SEQ", N(v.seq)});
  Line(out, {"TIME", N(v.time)});
  // Boards come before players, and the name is the last of the seven fields; ParseLeagueBody
  // insists on both.
  for (const BoardInfo& b : v.boards)
    Line(out, {"B", b.board, N(b.seq), N(b.time), N(b.accepted), N(b.players), b.name});
  for (const LeaguePlayer& p : v.players) PlayerLine(out, p.board, p.standing);
  for (const LeagueBest& b : v.best_mrx) BestLine(out, 'M', b.board, b.entry);
  for (const LeagueBest& b : v.best_detectives) BestLine(out, 'D', b.board, b.entry);
  Line(out, {"END"});
  return out;
}

std::string SerializeHubFile(const HubState& state) {
  std::string out;
  Header(out, 'H', state.league);
  Line(out, {"SEQ", N(state.seq)});
  // An S line opens a board, and its P, M and D lines follow until the next S or END. Nothing is
  // sorted here: the boards must already be in ascending order of id, or ParseHubFile refuses the
  // file.
  for (const HubBoard& b : state.boards) {
    const BoardStanding& s = b.standing;
    Line(out, {"S", s.board, N(s.seq), N(s.time), N(b.accepted), b.dropped ? "1" : "0", s.name});
    StandingLines(out, s);
  }
  Line(out, {"END"});
  return out;
}

std::optional<BoardStanding> ParseBoardBody(std::string_view body, std::string* league, ParseError* error) {
  Reader r(body, error);
  auto kind = r.Magic();
  if (!kind) return std::nullopt;
  if (*kind != 'B') return r.Fail("not a board's packet");
  auto league_id = r.Id("LEAGUE");
  if (!league_id) return std::nullopt;
  BoardStanding s;
  auto board = r.Id("BOARD");
  // Each step runs only if the one before succeeded, because every call consumes a line. After a
  // failure the rest are skipped, and the single test below covers them all.
  auto seq = board ? r.Num<uint32_t>("SEQ") : std::nullopt;
  auto time = seq ? r.Num<int64_t>("TIME") : std::nullopt;
  auto name = time ? r.Tagged("NAME") : std::nullopt;
  if (!name) return std::nullopt;
  if (*seq == 0) return r.Fail("sequence number 0");
  auto clean = CleanName(*name, kMaxBoardName);
  if (!clean) return r.Fail("a board without a name");
  s.board = *board;
  s.seq = *seq;
  s.time = *time;
  s.name = *clean;
  std::optional<std::vector<std::string_view>> rest;
  if (!StandingFrom(r, s, rest) || !IsEnd(r, rest)) return std::nullopt;
  // Written only once the whole body has been accepted; on failure the caller's string is
  // untouched.
  if (league != nullptr) *league = *league_id;
  return s;
}

std::optional<LeagueView> ParseLeagueBody(std::string_view body, ParseError* error) {
  Reader r(body, error);
  auto kind = r.Magic();
  if (!kind) return std::nullopt;
  if (*kind != 'L') return r.Fail("not a league packet");
  LeagueView v;
  auto league_id = r.Id("LEAGUE");
  // The same chain as in ParseBoardBody: the first failure leaves time empty.
  auto board = league_id ? r.Id("BOARD") : std::nullopt;
  auto seq = board ? r.Num<uint32_t>("SEQ") : std::nullopt;
  auto time = seq ? r.Num<int64_t>("TIME") : std::nullopt;
  if (!time) return std::nullopt;
  if (*seq == 0) return r.Fail("sequence number 0");
  v.league = *league_id;
  v.board = *board;
  v.seq = *seq;
  v.time = *time;
  int stage = 0;  // B, P, M, D in this order
  while (true) {
    auto f = r.Next();
    if (!f) return std::nullopt;
    const std::string_view tag = (*f)[0];
    const int line_stage = tag == "B" ? 0 : tag == "P" ? 1 : tag == "M" ? 2 : tag == "D" ? 3 : -1;
    if (line_stage < 0) {
      // Any tag outside the four ends the lists, so an unknown one is reported here.
      if (!IsEnd(r, f)) return std::nullopt;
      return v;
    }
    if (line_stage < stage) return r.Bad(std::string(tag) + " out of its place");
    stage = line_stage;
    if (line_stage == 0) {
      if (f->size() != 7) return r.Bad("a board line with the wrong fields");
      if (v.boards.size() >= kMaxBoards) return r.Fail("more than " + N(kMaxBoards) + " boards");
      BoardInfo b;
      auto name = CleanName((*f)[6], kMaxBoardName);
      if (!ValidId((*f)[1]) || !Number((*f)[2], b.seq) || !Number((*f)[3], b.time) || !Number((*f)[4], b.accepted) ||
          !Number((*f)[5], b.players) || !name)
        return r.Bad("a board line that is none");
      b.board = std::string((*f)[1]);
      b.name = *name;
      v.boards.push_back(std::move(b));
    } else if (line_stage == 1) {
      // Room for two rankings, Mr. X and detectives, of kRankRows each.
      if (v.players.size() >= 2 * kRankRows) return r.Fail("more players than the rankings show");
      auto p = PlayerFrom(r, *f, true);
      if (!p) return std::nullopt;
      v.players.push_back(std::move(*p));
    } else {
      auto& list = line_stage == 2 ? v.best_mrx : v.best_detectives;
      if (list.size() >= kBestEntries) return r.Bad("more than ten best-list entries");
      auto b = BestFrom(r, *f, true);
      if (!b) return std::nullopt;
      list.push_back(std::move(*b));
    }
  }
}

std::optional<HubState> ParseHubFile(std::string_view text, ParseError* error) {
  Reader r(text, error);
  auto kind = r.Magic();
  if (!kind) return std::nullopt;
  if (*kind != 'H') return r.Fail("not a hub's league file");
  HubState state;
  auto league_id = r.Id("LEAGUE");
  auto seq = league_id ? r.Num<uint32_t>("SEQ") : std::nullopt;
  if (!seq) return std::nullopt;
  state.league = *league_id;
  state.seq = *seq;
  // f is always the line to be judged next: first the one after SEQ, later the one on which
  // StandingFrom stopped.
  std::optional<std::vector<std::string_view>> f = r.Next();
  while (true) {
    // Next or StandingFrom has already recorded the reason.
    if (!f) return std::nullopt;
    if ((*f)[0] != "S") {
      if (!IsEnd(r, f)) return std::nullopt;
      return state;
    }
    if (f->size() != 7) return r.Bad("a board line with the wrong fields");
    if (state.boards.size() >= kMaxBoards) return r.Fail("more than " + N(kMaxBoards) + " boards");
    HubBoard b;
    auto name = CleanName((*f)[6], kMaxBoardName);
    if (!ValidId((*f)[1]) || !Number((*f)[2], b.standing.seq) || !Number((*f)[3], b.standing.time) ||
        !Number((*f)[4], b.accepted) || ((*f)[5] != "0" && (*f)[5] != "1") || !name)
      return r.Bad("a board line that is none");
    // The ids must rise strictly, which also rules out duplicates: BOXA, BOXB passes, a second
    // BOXB does not.
    if (!state.boards.empty() && state.boards.back().standing.board >= (*f)[1]) return r.Bad("a board out of order");
    b.standing.board = std::string((*f)[1]);
    b.dropped = (*f)[5] == "1";
    b.standing.name = *name;
    std::optional<std::vector<std::string_view>> rest;
    if (!StandingFrom(r, b.standing, rest)) return std::nullopt;
    state.boards.push_back(std::move(b));
    // Either the next board's S line or END; asking Next here would skip it.
    f = std::move(rest);
  }
}

// The MAC covers the body including its last line end. The body must end with one, since
// VerifiedBody wants the MAC to start a line of its own.
std::string Sign(std::string_view body, const Key& key) {
  std::string out(body);
  out += kMacTag;
  out += HexOf(Mac(body, key));
  out += '\n';
  return out;
}

// Tells the kind and board a packet names for itself, without checking the MAC; that takes
// VerifiedBody and a key. The version and the league are not looked at. A hub file gives nullopt,
// because its third line is SEQ.
std::optional<Claim> ClaimOf(std::string_view packet) {
  // Only the beginning is split, so a huge packet costs no more than a small one.
  auto lines = doorkit::SplitLines(packet.substr(0, std::min<std::size_t>(packet.size(), 4 * kMaxLineBytes)),
                                   doorkit::LineRules{.end = doorkit::LineEnd::kLf, .max_lines = 3});
  if (lines.size() < 3) return std::nullopt;
  auto magic = Fields(lines[0]);
  auto board = Fields(lines[2]);
  if (magic.size() != 3 || magic[0] != kMagic || magic[2].size() != 1) return std::nullopt;
  if (board.size() != 2 || board[0] != "BOARD" || !ValidId(board[1])) return std::nullopt;
  return Claim{magic[2][0], std::string(board[1])};
}

// The body returned is a view into packet, which must outlive it. The size is tested before the
// MAC is computed, so an oversized packet is never hashed.
std::optional<std::string_view> VerifiedBody(std::string_view packet, const Key& key, ParseError* error) {
  auto fail = [&](std::string why) -> std::optional<std::string_view> {
    // Replaces whatever reason was there, unlike Reader::Fail.
    if (error != nullptr) error->why = std::move(why);
    return std::nullopt;
  };
  if (packet.size() > kMaxPacketBytes) return fail("larger than " + N(kMaxPacketBytes) + " bytes");
  // 4 for the tag, 64 digits and the line end: 69 bytes, cut from the end of the packet.
  const std::size_t mac_line = kMacTag.size() + kMacHex + 1;
  if (packet.size() < mac_line || packet.back() != '\n') return fail("no MAC line (truncated)");
  const std::string_view body = packet.substr(0, packet.size() - mac_line);
  const std::string_view line = packet.substr(body.size(), mac_line - 1);
  // The MAC must begin a line; otherwise the tag could be the tail of a longer one.
  if (!body.empty() && body.back() != '\n') return fail("no MAC line (truncated)");
  if (line.substr(0, kMacTag.size()) != kMacTag) return fail("no MAC line (truncated)");
  auto given = KeyFromHex(line.substr(kMacTag.size()));  // 32 bytes, as a key is
  if (!given) return fail("a MAC line that is none");
  const std::string expected = Mac(body, key);
  // The sizes are compared first because CRYPTO_memcmp reads the same count from both sides. Its
  // running time does not depend on where the bytes differ, so an ordinary comparison should not
  // replace it.
  if (expected.size() != given->size() || CRYPTO_memcmp(expected.data(), given->data(), expected.size()) != 0)
    return fail("the signature does not match (forged, damaged, or signed with another key)");
  return body;
}

}  // namespace league
