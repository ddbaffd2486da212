// The bulletins' layout, line by line (CP437, CR LF, 22 lines):
//
//   1      one blank
//   2      top of the frame: a white block edge over the table
//   3-5    the title lettering, 71 columns, between the frame's sides
//   6-8    the table's head: the two column titles and entry 1's small frame
//   9      entry 1 of both lists, in its own frame
//   10     the bottom of entry 1's frame
//   11-19  entries 2 to 10
//   20-21  the bottom of the table and of the frame
//   22     the footer
//
// Names are shown in 24 places and scores in 4, cut and filled up with
// dots. The ANSI bulletin has the same visible lines (entry rows shifted by
// one place inside the table) on light grey, coloured by rank: entry 1
// yellow, 2-4 cyan, 5-7 blue, 8-10 dark blue.
#include "utilities/bull/bull.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "config/config.h"
#include "doorkit/kit/console.h"
#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/not_plain_file.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "games/directory.h"
#include "games/gamerecord.h"
#include "players/best_lists.h"
#include "players/player_file.h"
#include "players/player_record.h"
#include "utilities/bull/web_page.h"
#include "utilities/league/league.h"
#include "utilities/league/league_bulletin.h"
#include "utilities/league/league_config.h"

namespace bull {

using namespace doorkit::colours;

namespace {

using doorkit::operator""_cp;

constexpr std::string_view kTitle = "Utility VEMOBULL zum Erstellen von Vemo Fang ANSI/ASCII Bulletin";
constexpr std::string_view kDone = "Utility VEMOBULL beendet";
constexpr int kDoneMs = 500;

constexpr char kFull = '\xDB', kUpper = '\xDF', kLower = '\xDC', kRule = '\xC4', kBar = '\xB3';
constexpr std::string_view kEsc = "\x1b";

/// The lettering "VEMO FANG'S  BEST": per line the product name's part and
/// the part of BEST, 71 columns together.
struct TitleLine {
  // Kept apart because the coloured bulletin changes colour between the two parts in the first and
  // third line.
  std::string_view name, best;
};
constexpr TitleLine kLettering[3] = {
    {"    ║  ║ ╔══ ╔╗╔╗ ╔═╗   ╔══ ╔═╗ ╔╗ ╦ ╔═══ ║ ╔══     "_cp, "╔╗  ╔══ ╔══ ═╦═    "_cp},
    {"    ╚╗╔╝ ╠═  ║╚╝║ ║ ║   ╠═  ╠═╣ ║╚╗║ ║ ═╗   ╚═╗     "_cp, "╠╩╗ ╠═  ╚═╗  ║     "_cp},
    {"     ╚╝  ╚══ ╩  ╩ ╚═╝   ╩   ╩ ╩ ╩ ╚╝ ╚══╝   ══╝     "_cp, "╚═╝ ╚══ ══╝  ╩     "_cp},
};
constexpr int kLetteringWidth = 71;
// The literals are CP437, one byte a column, so size() counts columns. A line one character off
// stops the build instead of shifting the frame's right side.
static_assert(kLettering[0].name.size() + kLettering[0].best.size() == kLetteringWidth);
static_assert(kLettering[1].name.size() + kLettering[1].best.size() == kLetteringWidth);
static_assert(kLettering[2].name.size() + kLettering[2].best.size() == kLetteringWidth);
// BEST must start in the same column in all three lines, or its letters would not stand upright.
static_assert(kLettering[0].name.size() == kLettering[1].name.size() &&
              kLettering[1].name.size() == kLettering[2].name.size());

std::string Run(char c, std::size_t count) { return std::string(count, c); }

/// Builds a text file one CR LF line at a time.
class Lines {
 public:
  template <typename... Parts>
  void Add(const Parts&... parts) {
    ((text_ += parts), ...);
    text_ += "\r\n";
  }
  // Moves the text out, so call it once, after the last Add.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

std::string Sgr(std::string_view codes) { return std::string(kEsc) + "[" + std::string(codes) + "m"; }

// Gives exactly `width` bytes: "12345" at width 4 becomes "1234", and "Uwe Ast" at width 24 gets
// 17 dots. Control characters are blanked so that an escape in a player's name cannot act as a
// colour or cursor code in the bulletin.
std::string Padded(std::string_view text, std::size_t width) {
  std::string out = doorkit::BlankControls(text.substr(0, width));
  out.resize(width, '.');
  return out;
}

/// "---==≡≡==---   VEMO FANG   ---==≡≡==---", two blanks in front.
std::string Footer(bool ansi) {
  const std::string middle = "==\xF0\xF0==";
  // The closing "1" makes the cyan bright again, the colour the footer starts in, so the dashes
  // and the name after the arrow need no code of their own.
  const std::string coloured = Sgr("0;36") + "==" + Sgr("1;34") + "\xF0\xF0" + Sgr("0;36") + "==" + Sgr("1");
  const std::string& arrow = ansi ? coloured : middle;
  return "  " + (ansi ? Sgr("0;1;36") : "") + "---" + arrow + "---   VEMO FANG   ---" + arrow + "---";
}

void ReadList(doorkit::Console& console, const char* file, Ranking& ranking) {
  int err = 0;
  std::optional<std::string> text;
  try {
    text = doorkit::ReadSharedFile(file, &err);
  } catch (const doorkit::NotPlainFile& refused) {
    // A refused file is reported but does not end the run; its half of the bulletin shows dots.
    console.WriteLn(doorkit::NotPlainFileMessage(refused));
    ranking = RankingOf(std::nullopt);
    return;
  }
  if (!text) {
    console.WriteLn(std::string("Datei ") + file + " nicht gefunden !!");
    console.WriteLn("Bitte Verzeichnis überprüfen!"_cp);
  }
  ranking = RankingOf(text);
}

void WriteBulletin(const std::string& path, std::string_view bytes) {
  int err = 0;
  try {
    if (doorkit::RewriteShared(path, bytes, &err)) return;
  } catch (const doorkit::NotPlainFile& refused) {
    throw doorkit::RuntimeError(doorkit::kDosAccessDenied, refused.what());
  }
  // The message and the exit code both come from the error number RewriteShared stored in err, not
  // from errno, which later calls may have changed.
  throw doorkit::RuntimeError(doorkit::DosErrorFromErrno(err, true),
                              path + " cannot be created: " + std::strerror(err));
}

// For the web page: the player file and the game records as they are now,
// read without a lock (each is whole, as rewrites are atomic); one that
// cannot be read, or is no plain file, is left out.
std::vector<players::PlayerRecord> ReadPlayers() {
  try {
    if (auto bytes = doorkit::ReadSharedFile(players::kPlayerFileName)) return players::ParsePlayerFile(*bytes);
  } catch (const doorkit::NotPlainFile&) {
  }
  return {};
}

std::vector<games::Game> ReadGames() {
  std::vector<games::Game> found;
  const games::GameFilesOnDisk disk;
  for (int n = 1; n <= games::kMaxGameNumber; ++n) {
    if (!disk.Has(n, games::GamePart::kRecord)) continue;
    try {
      if (auto bytes = doorkit::ReadSharedFile(disk.Name(n, games::GamePart::kRecord))) {
        games::Game game;
        games::Clear(game);
        games::ParseGameRecord(*bytes, game);
        game.files = games::FilesOf(n);
        found.push_back(std::move(game));
      }
    } catch (const doorkit::NotPlainFile&) {
    }
  }
  return found;
}

void ShowTitle(doorkit::Console& console) {
  console.ClearScreen();
  console.SetForeground(kYellow);
  console.MoveCursor(2, 2);
  console.WriteLn(kTitle);
}

}  // namespace

Ranking RankingOf(const std::optional<std::string>& list_text) {
  std::vector<players::BestListEntry> entries;
  // The empty second argument adds no new results; the call is made for its ranking alone.
  if (list_text) entries = players::EnterIntoList(players::ParseBestList(*list_text), {});
  Ranking ranking;
  for (std::size_t k = 0; k < kEntries; ++k) {
    // Short lists are filled up to ten, so the layout functions can index every place without a
    // check.
    const players::BestListEntry entry = k < entries.size() ? entries[k] : players::BestListEntry{};
    ranking[k] = {Padded(entry.name, kNameWidth), Padded(entry.score, kScoreWidth)};
  }
  return ranking;
}

std::string AsciiBulletin(const Ranking& x, const Ranking& d) {
  const std::string side = std::string("  ") + kFull;
  Lines out;
  out.Add(" ");
  out.Add(side, Run(kUpper, 73), kFull);
  for (const TitleLine& line : kLettering) out.Add(side, " ", line.name, line.best, " ", kFull);
  out.Add(side, "\xDA", Run(kRule, 71), "\xBF", kFull);
  out.Add(side, kBar, " All Time Best Mysterious  Punkte  ", kBar, "  All Time Best Detectives  Punkte ", kBar, kFull);
  out.Add(side, kBar, "\xDA", Run(kRule, 32), "\xBF \xB3 \xDA", Run(kRule, 32), "\xBF", kBar, kFull);
  // Each half fills the 32 columns of its small frame: 24 for the name, 3 blanks, 4 for the score
  // and 1 blank. The whole line is 77 columns wide, like the others of the frame.
  out.Add(side, kBar, kBar, x[0].name, "   ", x[0].score, " \xB3 \xB3 \xB3", d[0].name, "   ", d[0].score, " ", kBar,
          kBar, kFull);
  out.Add(side, kBar, "\xC0", Run(kRule, 32), "\xD9 \xB3 \xC0", Run(kRule, 32), "\xD9", kBar, kFull);
  for (std::size_t k = 1; k < kEntries; ++k)
    out.Add(side, kBar, " ", x[k].name, "   ", x[k].score, "   ", kBar, "  ", d[k].name, "   ", d[k].score, "  ",
            kBar, kFull);
  out.Add(side, "\xC0", Run(kRule, 71), "\xD9", kFull);
  out.Add(side, Run(kLower, 73), kFull);
  out.Add(Footer(false));
  return out.Take();
}

std::string AnsiBulletin(const Ranking& x, const Ranking& d) {
  // Sets colours without a reset, so brightness carries over from the line before. Each line of
  // the table must therefore end with bright switched on, or the next line's left edge turns from
  // white to grey.
  const std::string side = "  " + Sgr("37;47") + kFull;
  // Goes back to a black background before the line break, so the grey does not run on past the
  // frame.
  const std::string end = Sgr("40");
  Lines out;
  out.Add(" ");
  // The cursor move stands for the two blanks that the other lines have in front of the frame.
  out.Add(Sgr("40"), kEsc, "[2J", kEsc, "[2C", Sgr("0;1;47"), kFull, Run(kUpper, 73), Sgr("30"), kFull, end);
  out.Add(side, " ", Sgr("0;30;47"), kLettering[0].name, Sgr("1;33"), kLettering[0].best, " ", Sgr("30"), kFull, end);
  out.Add(side, " ", Sgr("0;31;47"), kLettering[1].name, kLettering[1].best, " ", Sgr("1;30"), kFull, end);
  out.Add(side, " ", Sgr("33"), kLettering[2].name, Sgr("0;30;47"), kLettering[2].best, " ", Sgr("1"), kFull, end);
  out.Add(side, "\xDA", Run(kRule, 71), Sgr("30"), "\xBF", kFull, end);
  out.Add(side, kBar, " ", Sgr("0;32;47"), "All Time Best Mysterious  Punkte  ", Sgr("1;37"), kBar, "  ", Sgr("0;32;47"),
          "All Time Best Detectives  Punkte ", Sgr("1;30"), kBar, kFull, end);
  out.Add(side, kBar, "\xDA", Run(kRule, 32), "\xBF \xB3 \xDA", Run(kRule, 32), "\xBF", Sgr("30"), kBar, kFull, end);
  // The name starts one place further right than in the plain bulletin and the gap before the
  // score is one shorter: 1 + 24 + 2 + 4 + 1 is again 32.
  out.Add(side, kBar, kBar, " ", Sgr("33"), x[0].name, "  ", x[0].score, " ", Sgr("37"), "\xB3 \xB3 \xB3 ", Sgr("33"),
          d[0].name, "  ", d[0].score, " ", Sgr("37"), kBar, Sgr("30"), kBar, kFull, end);
  out.Add(side, kBar, "\xC0", Run(kRule, 32), "\xD9 \xB3 \xC0", Run(kRule, 32), "\xD9", Sgr("30"), kBar, kFull, end);
  for (std::size_t k = 1; k < kEntries; ++k) {
    // Ranks 2-4 cyan, 5-7 blue, 8-10 dark blue on grey with bright bars.
    const bool low = k >= 7;
    // k counts from 0, so k = 3 is rank 4 and k = 6 is rank 7. The first two colours rely on
    // brightness being on already; dark blue has to reset it, and with it the background, which is
    // why 47 is repeated.
    const std::string c1 = Sgr(k <= 3 ? "36" : k <= 6 ? "34" : "0;34;47");
    // After the reset for ranks 8 to 10, brightness must be switched on again for the bars and for
    // the next line.
    const std::string c2 = Sgr(low ? "1;37" : "37"), c3 = Sgr(low ? "1;30" : "30");
    out.Add(side, kBar, "  ", c1, x[k].name, "  ", x[k].score, "   ", c2, kBar, "   ", c1, d[k].name, "  ",
            d[k].score, "  ", c3, kBar, kFull, end);
  }
  out.Add(side, "\xC0", Sgr("30"), Run(kRule, 71), "\xD9", kFull, end);
  out.Add(side, Sgr("30"), Run(kLower, 73), kFull, end);
  out.Add(Footer(true));
  return out.Take();
}

std::string BulletinDirectory(std::string_view bullpath) {
  std::string dir = doorkit::NormalizeSeparators(std::string(bullpath));
  // Callers append the file name directly: "bull" without the slash would give "bullVEMOBULL.ASC".
  // An empty path stays empty, since a slash alone would mean the root directory.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

int RunBulletinMaker(doorkit::Console& console) {
  const std::string config_path = config::BullConfigPath();
  const config::ConfigResult config = config::ReadConfig(config_path);
  if (config.status == config::ConfigStatus::kOpenFailed)
    throw doorkit::RuntimeError(config.dos_code,
                                config_path + " cannot be opened: " +
                                    doorkit::UnreadableReason(config_path, config.os_errno,
                                                              doorkit::kMaxConfigFileBytes));
  if (config.status == config::ConfigStatus::kSyntaxError) {
    for (const std::string& line : config.error_lines) std::fprintf(stderr, "%s\n", doorkit::Cp437ToUtf8(line).c_str());
    return 0;
  }

  ShowTitle(console);
  Ranking mr_x, detectives;
  ReadList(console, players::kMysListName, mr_x);
  ReadList(console, players::kDetListName, detectives);

  const std::string dir = BulletinDirectory(config.config.bullpath);
  if (!dir.empty()) {
    const std::optional<std::string> found = doorkit::FindPath(dir);
    std::error_code ec;
    if (!found || !std::filesystem::is_directory(*found, ec))
      throw doorkit::RuntimeError(doorkit::kDosPathNotFound, "BULLPATH " + config.config.bullpath + " names no directory");
  }
  WriteBulletin(dir + "VEMOBULL.ASC", AsciiBulletin(mr_x, detectives));
  WriteBulletin(dir + "VEMOBULL.ANS", AnsiBulletin(mr_x, detectives));
  WriteBulletin(dir + "VEMOBULL.HTM", WebPage(mr_x, detectives, ReadPlayers(), RunningGames(ReadGames())));
  // Where this board is in a league, its bulletins beside them.
  if (league::LeagueConfigured("")) {
    const auto view = league::ReadBoardLeague();
    WriteBulletin(dir + league::kLeagueAsciiBulletin, league::LeagueBulletin(view, false));
    WriteBulletin(dir + league::kLeagueAnsiBulletin, league::LeagueBulletin(view, true));
  }

  ShowTitle(console);
  console.SetForeground(kLightGreen);
  console.MoveCursor(2, 20);
  console.WriteLn(kDone);
  console.Delay(kDoneMs);
  return 0;
}

}  // namespace bull
