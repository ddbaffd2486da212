/*
 * Exchanges league standings between boards and a hub as signed packet files in directories. A
 * board run takes the newest fitting hub packet into its league file, then gathers its own players
 * and best lists, signs them under a fresh sequence number and writes one packet out. A hub run
 * loads its stored state, feeds the waiting packets through TakeBoardPacket in number order, drops
 * silent boards, stores the state and only then clears the inbound directory. After that it merges
 * the state into one view and signs it separately for each member. The league file stays open as a
 * LockedFile from reading to rewriting on both sides.
 */
#include "utilities/league/league.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "doorkit/base/errors.h"
#include "doorkit/base/numbers.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "players/player_file.h"

namespace league {

namespace {

constexpr const char* kBoardPacketExt = ".VLP";
constexpr const char* kLeaguePacketExt = ".VLL";

std::string N(long long v) { return std::to_string(v); }

// An empty directory stays empty, so that a name joined to it is looked up in the current
// directory and not under "/".
std::string Slash(std::string dir) {
  dir = doorkit::NormalizeSeparators(dir);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// Only the name's characters are raised to capitals, so `ext` must itself be in capitals: "b1.vlp"
// matches ".VLP". A name that is nothing but the extension does not match.
bool EndsWithNoCase(std::string_view name, std::string_view ext) {
  if (name.size() <= ext.size()) return false;
  std::string_view tail = name.substr(name.size() - ext.size());
  for (std::size_t i = 0; i < ext.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(tail[i])) != ext[i]) return false;
  return true;
}

// The packets waiting in a directory: plain names ending in `ext`, sorted.
std::vector<std::string> Waiting(const std::string& dir, std::string_view ext) {
  std::vector<std::string> names;
  for (const std::string& name : doorkit::DirectoryEntries(dir))
    if (name[0] != '.' && EndsWithNoCase(name, ext)) names.push_back(name);
  // Sorting makes a run independent of directory order. The stable sorts in RunBoard and RunHub
  // then keep name order among packets with equal numbers.
  std::sort(names.begin(), names.end());
  return names;
}

// Syncs the directory itself, so that a rename in it survives a crash. It is best effort: a
// directory that cannot be opened is skipped and the result of fsync is not reported.
void FlushDirectory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Moves a packet that is not taken into bad/ beside it, under a name no
// earlier one there has, and says so in the log.
void SetAside(const LeagueConfig& config, const std::string& name, const std::string& why, const Log& log) {
  const std::string inbound = Slash(config.inbound);
  // The result of mkdir is not checked, since the directory usually exists already; if it could
  // not be made, the rename below fails and is logged.
  const std::string bad = BadDirectory(config);
  ::mkdir(bad.c_str(), 0770);
  // For X.VLP the names X.VLP, X.VLP.1, X.VLP.2 and so on are probed in turn, because rename would
  // silently replace a file already kept there.
  std::string target = bad + "/" + name;
  for (int n = 1; ::access(target.c_str(), F_OK) == 0 && n < 10000; ++n) target = bad + "/" + name + "." + N(n);
  if (::rename((inbound + name).c_str(), target.c_str()) != 0) {
    log("set aside " + name + ": " + why + "; could not move it to " + bad + "/: " + std::strerror(errno) +
        ", removed");
    // A packet left in the inbound directory would be found and refused again on each run, so one
    // that cannot be moved is deleted.
    doorkit::RemoveSharedFile(inbound + name);
    return;
  }
  // The rename changed two directories, so both are flushed.
  FlushDirectory(bad);
  FlushDirectory(inbound);
  log("set aside " + name + ": " + why + " (kept in " + target + ")");
}

// A failed removal is only logged. The packet is then met again on the next run, where its
// sequence number is no longer new and it is set aside.
void Consume(const LeagueConfig& config, const std::string& name, const Log& log) {
  int err = 0;
  if (!doorkit::RemoveSharedFile(Slash(config.inbound) + name, &err))
    log("could not remove " + name + " from the inbound directory: " + std::strerror(err));
}

// A packet file, read whole up to its limit; nullopt with the reason.
std::optional<std::string> ReadPacket(const std::string& path, std::string* why) {
  // A read can fail by an empty result with an error code, by NotPlainFile or by RuntimeError.
  // Each way fills `why` with a phrase that reads on from the packet's name in SetAside's log
  // line.
  int err = 0;
  try {
    auto bytes = doorkit::ReadSharedFile(path, &err, kMaxPacketBytes);
    if (!bytes) *why = doorkit::UnreadableReason(path, err, kMaxPacketBytes);
    return bytes;
  } catch (const doorkit::NotPlainFile&) {
    *why = "is a symbolic link or no plain file";
  } catch (const doorkit::RuntimeError& e) {
    *why = "cannot be read: " + e.detail();
  }
  return std::nullopt;
}

const players::RoleStats& RoleOf(const PlayerStanding& p, players::Role role) {
  return role == players::Role::kMrX ? p.mrx : p.detective;
}

// Writes `contents` as a data file, the directory made where missing.
bool WriteFileIn(const std::string& dir, const std::string& name, const std::string& contents, const Log& log) {
  // The error is ignored here because a directory that is still missing makes the write below
  // fail, and that failure is logged.
  std::error_code ignored;
  std::filesystem::create_directories(doorkit::NormalizeSeparators(dir), ignored);
  int err = 0;
  try {
    if (doorkit::RewriteShared(Slash(dir) + name, contents, &err)) return true;
    log("cannot write " + Slash(dir) + name + ": " + std::strerror(err));
  } catch (const doorkit::NotPlainFile& refused) {
    log("cannot write " + refused.path() + ": it is a symbolic link or no plain file");
  } catch (const doorkit::RuntimeError& e) {
    log("cannot write " + Slash(dir) + name + ": " + e.detail());
  }
  return false;
}

// The next sequence number of this board, stored before it is used so a
// run killed after it never sends a number twice. It is above `taken` too,
// the number the hub last took from this board (as its league says), so a
// board whose VEMOLIGA.SEQ was lost is not refused as a replay.
std::optional<uint32_t> NextSequence(uint32_t taken, const Log& log) {
  int err = 0;
  auto file = doorkit::LockedFile::Open(kSequenceFileName, doorkit::LockedFile::Create::kIfMissing, &err);
  if (!file) {
    log(std::string("cannot open ") + kSequenceFileName + ": " + std::strerror(err));
    return std::nullopt;
  }
  // The larger of the stored number and the hub's wins: with 7 in the file and 9 taken by the hub,
  // the next packet gets 10.
  const long long last = std::max<long long>(doorkit::NumberFromText(file->ReadAll()), taken);
  // The bound keeps last + 1 within 32 bits, so the cast below cannot wrap round to 0, which the
  // hub would refuse as older.
  if (last < 0 || last >= 0xFFFFFFFFLL) {
    log(std::string(kSequenceFileName) + " holds no sequence number this board can go on from");
    return std::nullopt;
  }
  const auto next = static_cast<uint32_t>(last + 1);
  // The number is spent even if the run fails later on. The board's next packet then leaves a gap,
  // which the hub logs but accepts.
  file->Rewrite(N(next) + "\r\n");
  return next;
}

}  // namespace

std::string BadDirectory(const LeagueConfig& config) { return Slash(config.inbound) + "bad"; }

BoardStanding StandingFrom(const std::vector<players::PlayerRecord>& records,
                           const std::vector<players::BestListEntry>& mrx,
                           const std::vector<players::BestListEntry>& detectives) {
  BoardStanding s;
  for (const players::PlayerRecord& r : records) {
    // One finished game in either role is enough to be listed.
    if (r.mrx.games <= 0 && r.detective.games <= 0) continue;
    auto name = CleanName(r.Name(), kMaxPlayerName);
    if (!name) continue;
    s.players.push_back({*name, r.mrx, r.detective});
  }
  // Only an overfull list is reordered, by games in both roles together; otherwise the players
  // stay in file order. The stable sort keeps file order among equals too.
  if (s.players.size() > kMaxPlayers) {
    auto games = [](const PlayerStanding& p) { return static_cast<long long>(p.mrx.games) + p.detective.games; };
    std::stable_sort(s.players.begin(), s.players.end(),
                     [&](const PlayerStanding& a, const PlayerStanding& b) { return games(a) > games(b); });
    s.players.resize(kMaxPlayers);
  }
  auto list = [](const std::vector<players::BestListEntry>& entries, std::vector<BestEntry>& out) {
    // Only the first kBestEntries places are looked at, so a place without a usable name or score
    // shortens the list and no later one moves up.
    for (std::size_t k = 0; k < entries.size() && k < kBestEntries; ++k) {
      auto name = CleanName(entries[k].name, kMaxPlayerName);
      const bool scored = entries[k].score.find_first_not_of(' ') != std::string::npos;
      if (name && scored) out.push_back({*name, players::ScoreValue(entries[k].score)});
    }
  };
  list(mrx, s.best_mrx);
  list(detectives, s.best_detectives);
  return s;
}

void InsertBest(std::vector<LeagueBest>& list, const LeagueBest& entry) {
  // Entering 800 into 900, 700, 500: 900 stays, 700 is swapped out for 800, 500 is swapped out for
  // 700, and 500 is appended at the end. If the list is already full, whatever is left in hand is
  // discarded.
  LeagueBest in_hand = entry;
  // The new entry's score is kept fixed for the whole pass. Comparing with the entry in hand
  // instead would stop the shifting at two equal scores and break their order.
  const int score = entry.entry.score;
  for (LeagueBest& place : list)
    if (place.entry.score < score) std::swap(place, in_hand);
  if (list.size() < kBestEntries) list.push_back(in_hand);
}

std::vector<const LeaguePlayer*> Ranking(const std::vector<LeaguePlayer>& players, players::Role role,
                                         std::size_t rows) {
  // The pointers lead into `players`, so the caller must keep that vector alive and unchanged
  // while using the result.
  std::vector<const LeaguePlayer*> ranked;
  for (const LeaguePlayer& p : players)
    if (RoleOf(p.standing, role).games > 0) ranked.push_back(&p);
  std::stable_sort(ranked.begin(), ranked.end(), [role](const LeaguePlayer* a, const LeaguePlayer* b) {
    return RoleOf(a->standing, role).average > RoleOf(b->standing, role).average;
  });
  if (ranked.size() > rows) ranked.resize(rows);
  return ranked;
}

LeagueView Merge(const HubState& state, const LeagueConfig& config) {
  // The view's own seq, time and board are not set here; RunHub fills them in before it serializes
  // the view.
  LeagueView view;
  view.league = state.league;
  std::vector<LeaguePlayer> all;
  for (const HubBoard& b : state.boards) {
    // A board that dropped out or lost its membership stays in the hub's state but adds nothing to
    // the view.
    if (b.dropped || config.FindMember(b.standing.board) == nullptr) continue;
    const BoardStanding& s = b.standing;
    view.boards.push_back({s.board, s.name, s.seq, s.time, b.accepted, static_cast<uint32_t>(s.players.size())});
    for (const PlayerStanding& p : s.players) all.push_back({s.board, p});
    for (const BestEntry& e : s.best_mrx) InsertBest(view.best_mrx, {s.board, e});
    for (const BestEntry& e : s.best_detectives) InsertBest(view.best_detectives, {s.board, e});
  }
  // One flag per player, set when either ranking shows him. A player leading in both roles is thus
  // sent once, and the order by board and file is kept, which collecting from the rankings would
  // lose.
  std::vector<char> shown(all.size(), 0);
  for (players::Role role : {players::Role::kMrX, players::Role::kDetective})
    for (const LeaguePlayer* p : Ranking(all, role, kRankRows)) shown[static_cast<std::size_t>(p - all.data())] = 1;
  // The players may be moved out only now, since both rankings read them through pointers into
  // `all`.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (shown[i]) view.players.push_back(std::move(all[i]));
  return view;
}

Taken TakeBoardPacket(HubState& state, const LeagueConfig& config, std::string_view packet, int64_t now,
                      const Log& log) {
  Taken t;
  // The claim is read from bytes not yet verified; its board id selects the member whose key the
  // signature is then checked with.
  auto claim = ClaimOf(packet);
  // Each refusal stores its reason and returns `t` with `accepted` still false. The state is not
  // changed until all checks have passed, so a refused packet leaves it as it was.
  if (!claim) return t.why = "no league packet (no header naming its board)", t;
  t.board = claim->board;
  if (claim->kind != 'B') return t.why = "not a board's packet", t;
  const Member* member = config.FindMember(claim->board);
  if (member == nullptr) return t.why = "from " + claim->board + ", a board that is no member of the league", t;
  ParseError error;
  auto body = VerifiedBody(packet, member->key, &error);
  if (!body) return t.why = error.why, t;
  std::string league;
  auto standing = ParseBoardBody(*body, &league, &error);
  if (!standing) return t.why = "signed but malformed: " + error.why, t;
  if (league != config.league) return t.why = "for league " + league + ", not " + config.league, t;
  // state.boards must be sorted by board id. The search yields either the board's entry or the
  // place where a new one keeps that order.
  auto at = std::lower_bound(state.boards.begin(), state.boards.end(), standing->board,
                             [](const HubBoard& b, const std::string& id) { return b.standing.board < id; });
  if (at != state.boards.end() && at->standing.board == standing->board) {
    const uint32_t have = at->standing.seq;
    if (standing->seq == have) return t.why = "sequence " + N(have) + " again (a doubled packet)", t;
    if (standing->seq < have)
      return t.why = "sequence " + N(standing->seq) + " is older than " + N(have) + " (late or replayed)", t;
    // With 4 held and 8 arriving, the log names packets 5 to 7; with 6 arriving, just 5. A board
    // seen for the first time may start at any number without such a line.
    if (standing->seq > have + 1)
      log("packets " + N(have + 1) + (standing->seq - 1 > have + 1 ? " to " + N(standing->seq - 1) : "") + " of " +
          standing->board + " never came; its standing of sequence " + N(standing->seq) + " replaces them");
    if (at->dropped) log(standing->board + " is back in the league");
  } else {
    at = state.boards.insert(at, HubBoard{});
  }
  at->standing = std::move(*standing);
  // The hub's own clock is stored, not the time in the packet, so a board with a wrong clock is
  // not dropped early or kept too long.
  at->accepted = now;
  at->dropped = false;
  t.accepted = true;
  return t;
}

void DropSilentBoards(HubState& state, const LeagueConfig& config, int64_t now, const Log& log) {
  // With 30 days the limit is 2,592,000 seconds; a board silent for exactly that long still stays
  // in.
  const int64_t limit = static_cast<int64_t>(config.drop_days) * 86400;
  for (HubBoard& b : state.boards) {
    if (b.dropped || now - b.accepted <= limit) continue;
    b.dropped = true;
    // The entry itself stays, with its sequence number, so an old packet is still refused after
    // the board has dropped out; only the lists are emptied.
    b.standing.players.clear();
    b.standing.best_mrx.clear();
    b.standing.best_detectives.clear();
    log(b.standing.board + " dropped out of the league: nothing came from it for more than " + N(config.drop_days) +
        " days");
  }
}

// `dir` is put before the file name as it is, so it must be empty or end in a separator. Every
// failure, a thrown one included, comes back as nullopt.
std::optional<LeagueView> ReadBoardLeague(const std::string& dir) {
  try {
    auto text = doorkit::ReadSharedFile(doorkit::ResolvePath(dir + kLeagueFileName), nullptr, kMaxPacketBytes);
    if (!text) return std::nullopt;
    return ParseLeagueBody(*text, nullptr);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int RunBoard(const LeagueConfig& config, int64_t now, const Log& log) {
  int code = 0;
  // The hub's league: the newest packet for this board that is newer than
  // the one held. Every other one is set aside.
  {
    // The enclosing block closes the league file before ReadBoardLeague reads the same file
    // further down.
    int err = 0;
    auto file = doorkit::LockedFile::Open(kLeagueFileName, doorkit::LockedFile::Create::kIfMissing, &err);
    if (!file) {
      log(std::string("cannot open ") + kLeagueFileName + ": " + std::strerror(err));
      return err == ENOENT ? 2 : 5;
    }
    // An empty or unreadable league file counts as sequence 0, so a league with a higher number
    // replaces it.
    uint32_t held = 0;
    if (auto current = ParseLeagueBody(file->ReadAll(), nullptr)) held = current->seq;
    struct Candidate {
      std::string name, body;
      LeagueView view;
    };
    std::vector<Candidate> good;
    for (const std::string& name : Waiting(Slash(config.inbound), kLeaguePacketExt)) {
      std::string why;
      auto bytes = ReadPacket(Slash(config.inbound) + name, &why);
      if (!bytes) {
        SetAside(config, name, why, log);
        continue;
      }
      // From here on error.why is the verdict: a packet is kept as a candidate only while it is
      // empty.
      ParseError error;
      auto body = VerifiedBody(*bytes, config.key, &error);
      std::optional<LeagueView> view = body ? ParseLeagueBody(*body, &error) : std::nullopt;
      if (body && !view) error.why = "signed but malformed: " + error.why;
      // A valid signature is not enough: the view must also name this league and this board.
      if (view && view->league != config.league)
        error.why = "for league " + view->league;
      else if (view && view->board != config.board)
        error.why = "for board " + view->board;
      if (!error.why.empty()) {
        SetAside(config, name, error.why, log);
        continue;
      }
      // The candidate owns its text, because `bytes` ends with this pass of the loop.
      good.push_back({name, std::string(*body), std::move(*view)});
    }
    // With the highest number first, only the first candidate can be newer than the league held.
    std::stable_sort(good.begin(), good.end(),
                     [](const Candidate& a, const Candidate& b) { return a.view.seq > b.view.seq; });
    for (std::size_t i = 0; i < good.size(); ++i) {
      const Candidate& c = good[i];
      // With 5 held and 7, 7 and 6 waiting, the first 7 is taken and `held` becomes 7; the second
      // is then set aside as "again" and the 6 as older than 7.
      if (i == 0 && c.view.seq > held) {
        // Storing comes before removing: a run killed between the two leaves a packet to set
        // aside, not a lost league.
        file->Rewrite(c.body);
        log("took the league of sequence " + N(c.view.seq) + " (" + N(c.view.boards.size()) + " boards)");
        Consume(config, c.name, log);
        held = c.view.seq;
      } else {
        SetAside(config, c.name,
                 "league sequence " + N(c.view.seq) + (c.view.seq == held ? " again" : " is older than " + N(held)),
                 log);
      }
    }
  }
  // This board's standing for the hub.
  uint32_t taken = 0;
  // The hub's line for this board tells which packet it last took; without such a line `taken`
  // stays 0.
  if (auto view = ReadBoardLeague())
    for (const BoardInfo& b : view->boards)
      if (b.board == config.board) taken = b.seq;
  auto seq = NextSequence(taken, log);
  if (!seq) return 5;
  std::vector<players::PlayerRecord> records;
  // Without a readable player file the records stay empty and the packet is sent all the same,
  // which also keeps the board from counting as silent at the hub.
  if (auto data = doorkit::ReadSharedFile(players::kPlayerFileName, nullptr,
                                          players::kMaxPlayerRecords * players::kPlayerRecordSize))
    records = players::ParsePlayerFile(*data);
  BoardStanding s = StandingFrom(
      records, players::ReadBestList(players::BestList::kMrX).value_or(std::vector<players::BestListEntry>{}),
      players::ReadBestList(players::BestList::kDetectives).value_or(std::vector<players::BestListEntry>{}));
  s.board = config.board;
  s.name = config.board_name;
  s.seq = *seq;
  s.time = now;
  const std::string packet = Sign(SerializeBoardBody(config.league, s), config.key);
  // The hub reads packets up to this same limit, so a larger one would be refused there.
  if (packet.size() > kMaxPacketBytes) {
    log("the board's packet would be " + N(packet.size()) + " bytes, more than a packet may be: not sent");
    return 5;
  }
  // The file is named after the board, not the number, so a new packet replaces one not yet
  // collected. Nothing is lost, as each holds the whole standing.
  if (!WriteFileIn(config.outbound, config.board + kBoardPacketExt, packet, log)) return 5;
  log("wrote " + config.board + kBoardPacketExt + " of sequence " + N(*seq) + " (" + N(s.players.size()) + " players)");
  return code;
}

int RunHub(const LeagueConfig& config, int64_t now, const Log& log) {
  int err = 0;
  auto file = doorkit::LockedFile::Open(kLeagueFileName, doorkit::LockedFile::Create::kIfMissing, &err);
  if (!file) {
    log(std::string("cannot open ") + kLeagueFileName + ": " + std::strerror(err));
    return err == ENOENT ? 2 : 5;
  }
  HubState state;
  state.league = config.league;
  const std::string text = file->ReadAll();
  // An empty file is a new league and starts from the fresh state. A damaged or foreign one ends
  // the run untouched, because overwriting it would lose the boards' sequence numbers.
  if (!text.empty()) {
    ParseError error;
    auto read = ParseHubFile(text, &error);
    if (!read) {
      log(std::string(kLeagueFileName) + " is damaged (" + error.why + "): left as it is, nothing done");
      return 5;
    }
    if (read->league != config.league) {
      log(std::string(kLeagueFileName) + " holds league " + read->league + ", not " + config.league +
          ": left as it is, nothing done");
      return 5;
    }
    state = std::move(*read);
  }
  // The packets, each board's in the order of their numbers.
  struct Arrived {
    std::string name, bytes;
    uint32_t seq = 0;
    std::string board;
  };
  std::vector<Arrived> arrived;
  for (const std::string& name : Waiting(Slash(config.inbound), kBoardPacketExt)) {
    std::string why;
    auto bytes = ReadPacket(Slash(config.inbound) + name, &why);
    if (!bytes) {
      SetAside(config, name, why, log);
      continue;
    }
    Arrived a{name, std::move(*bytes), 0, {}};
    // A packet without a readable claim keeps an empty board name, sorts to the front and is
    // refused by TakeBoardPacket.
    if (auto claim = ClaimOf(a.bytes)) {
      a.board = claim->board;
      // SEQ is the fourth line; an unreadable one sorts first and is refused on its own.
      auto lines = doorkit::SplitLines(std::string_view(a.bytes).substr(0, 4 * kMaxLineBytes),
                                       doorkit::LineRules{.end = doorkit::LineEnd::kLf, .max_lines = 4});
      // "SEQ\t12" gives 12. This number only orders the packets; the one that decides comes from
      // the verified body in TakeBoardPacket.
      if (lines.size() == 4 && lines[3].rfind("SEQ\t", 0) == 0)
        a.seq = static_cast<uint32_t>(std::max(0, doorkit::NumberFromText(lines[3].substr(4))));
    }
    arrived.push_back(std::move(a));
  }
  // Ascending order lets 5 and 6 from one board both be taken; the other way round, 5 would be
  // refused as older.
  std::stable_sort(arrived.begin(), arrived.end(), [](const Arrived& a, const Arrived& b) {
    return a.board != b.board ? a.board < b.board : a.seq < b.seq;
  });
  std::vector<std::pair<std::string, std::string>> refused;
  std::vector<std::string> taken;
  for (const Arrived& a : arrived) {
    Taken t = TakeBoardPacket(state, config, a.bytes, now, log);
    if (t.accepted) {
      taken.push_back(a.name);
      log("took " + a.name + " from " + t.board);
    } else {
      refused.push_back({a.name, t.why});
    }
  }
  // Runs after the packets are taken, so a board heard from in this run is not dropped.
  DropSilentBoards(state, config, now, log);
  // The number rises on every run that gets this far, even without packets, since boards take only
  // a league with a higher number than theirs.
  ++state.seq;
  file->Rewrite(SerializeHubFile(state));
  file.reset();
  // Only once the league is stored are the packets gone from the inbound.
  for (const std::string& name : taken) Consume(config, name, log);
  for (const auto& [name, why] : refused) SetAside(config, name, why, log);

  LeagueView view = Merge(state, config);
  view.seq = state.seq;
  view.time = now;
  int code = 0;
  // One view serves all members: only the board it is addressed to and the signing key change. A
  // failed write sets the exit code but does not keep the other members from getting theirs.
  for (const Member& m : config.members) {
    view.board = m.board;
    const std::string packet = Sign(SerializeLeagueBody(view), m.key);
    if (!WriteFileIn(m.outbox, m.board + kLeaguePacketExt, packet, log)) code = 5;
  }
  log("league of sequence " + N(state.seq) + ": " + N(view.boards.size()) + " boards, sent to " +
      N(config.members.size()) + " members");
  return code;
}

}  // namespace league
