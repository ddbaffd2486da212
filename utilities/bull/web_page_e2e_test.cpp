// VEMOBULL.HTM as a browser shows it: Debian's Chromium, headless, reads
// the page the bulletin maker wrote, and its text holds the same names and
// scores, in the same order, as VEMOBULL.ANS. Skipped where no Chromium is
// installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "doorkit/kit/console.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/fakes.h"
#include "games/test_support.h"
#include "utilities/bull/bull.h"

namespace bull {
namespace {

// The page's text as Chromium has it: its DOM, tags dropped, entities read.
std::string TextOf(std::string html) {
  std::string text;
  bool in_tag = false;
  for (const char c : html) {
    if (c == '<') in_tag = true;
    else if (c == '>') in_tag = false;
    else if (!in_tag) text += c;
  }
  for (const auto& [entity, c] : std::array<std::pair<std::string, std::string>, 5>{
           {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}}})
    for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos;) text.replace(at, entity.size(), c);
  return text;
}

std::string Unfilled(const std::string& field) {
  const std::size_t end = field.find_last_not_of('.');
  return end == std::string::npos ? "" : field.substr(0, end + 1);
}

class InChromium : public games::testing::InTempDir {};

TEST_F(InChromium, TheWebPageShowsTheNamesAndScoresOfTheAnsiBulletin) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
  const std::string mys = "Otto Wal\r\n1750\r\nEva <b>Hai</b>\r\n-700\r\nIna Bach\r\n870\r\n";
  const std::string det = "Kai Dorn\r\n1300\r\nM\x81ller & S\x94hne\r\n1200\r\n";
  WriteFile("vemofang.cfg", "COUNTDOWN = 3\r\n");
  WriteFile("VEMOFANG.MYS", mys);
  WriteFile("VEMOFANG.DET", det);
  doorkit::testing::FakeClock clock;
  doorkit::Console console(false, [](std::string_view) {}, clock);
  ASSERT_EQ(RunBulletinMaker(console), 0);

  // Chromium with no network of its own and a profile of the test's.
  const std::string cwd = dir_.string();
  const std::string command = "chromium --headless --disable-gpu --no-first-run --disable-background-networking "
                              "--disable-component-update --disable-sync --user-data-dir='" + cwd + "/profile'" +
                              (::geteuid() == 0 ? " --no-sandbox" : "") + " --dump-dom 'file://" + cwd +
                              "/VEMOBULL.HTM' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_NE(pipe, nullptr);
  std::string dom;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) dom.append(buf, n);
  ASSERT_NE(dom.find("</html>"), std::string::npos) << "Chromium read no page:\n" << dom.substr(0, 400);
  const std::string shown = TextOf(dom);
  const std::string ans = ReadFile("VEMOBULL.ANS");

  // Each entry of both lists, in order, in the ANSI bulletin (the two lists
  // side by side there) and on the page (one after the other).
  std::size_t in_page = 0;
  for (const Ranking& ranking : {RankingOf(mys), RankingOf(det)}) {
    std::size_t in_ans = 0;
    for (const Entry& entry : ranking) {
      if (Unfilled(entry.name).empty()) continue;
      in_ans = ans.find(entry.name, in_ans);
      ASSERT_NE(in_ans, std::string::npos) << entry.name;
      for (const std::string& part : {doorkit::Cp437ToUtf8(Unfilled(entry.name)), Unfilled(entry.score)}) {
        in_page = shown.find(part, in_page);
        ASSERT_NE(in_page, std::string::npos) << part << "\n" << shown;
      }
    }
  }
}

}  // namespace
}  // namespace bull
