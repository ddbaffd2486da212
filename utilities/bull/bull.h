// VEMOBULL, the bulletin maker: the two all-time best lists as the bulletins
// VEMOBULL.ASC (plain CP437) and VEMOBULL.ANS (with ANSI colours), and with
// the players' standings and the games being played as the web page
// VEMOBULL.HTM (utilities/bull/web_page.h), written into the directory
// BULLPATH names in vemofang.cfg.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace doorkit {
class Console;
}

namespace bull {

inline constexpr std::size_t kEntries = 10;
inline constexpr std::size_t kNameWidth = 24;
inline constexpr std::size_t kScoreWidth = 4;

/// One entry as the bulletins show it: name and score as read, cut and
/// filled up with dots to 24 and 4 characters.
struct Entry {
  std::string name;
  std::string score;
};
using Ranking = std::array<Entry, kEntries>;

/// The ten entries of a best list's text; nullopt (a list that could not be
/// read) gives ten entries of dots. A list of more than ten entries is
/// ranked as the door ranks it at its next update.
Ranking RankingOf(const std::optional<std::string>& list_text);

/// The bulletins' bytes: 22 lines, CR LF.
std::string AsciiBulletin(const Ranking& mr_x, const Ranking& detectives);
std::string AnsiBulletin(const Ranking& mr_x, const Ranking& detectives);

/// The directory the bulletins go to, from BULLPATH: empty for the current
/// directory, otherwise with a closing '/' (a closing '\' or none counts
/// the same).
std::string BulletinDirectory(std::string_view bullpath);

/// The whole run in the working directory: configuration, both lists, both
/// bulletins, the console's lines. Returns the exit code; a file that cannot
/// be read or written throws doorkit::RuntimeError.
int RunBulletinMaker(doorkit::Console& console);

}  // namespace bull
