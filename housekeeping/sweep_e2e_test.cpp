// The built door started over a pty with an overdue game: the caller reads
// the time-out report before the main menu, and only the overdue game's
// files change.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "doorkit/terminal/screen.h"
#include "doorkit/testing/caller.h"
#include "games/gamerecord.h"
#include "games/logbook.h"

namespace housekeeping {
namespace {

using doorkit::testing::Caller;
using doorkit::testing::DoorInstallation;

constexpr const char* kWeekdays[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};

/// Today by the machine's clock, as the door reads it.
doorkit::DateTime Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min};
}

std::string Record(int mr_x, const std::vector<int>& detectives, uint8_t planes) {
  const char* names[] = {"Otto Wal", "Eva Hai", "Uwe Ast", "Ina Bach", "Kai Dorn", "Lea Eck"};
  std::string bytes;
  for (int k = 1; k <= 6; ++k) {
    games::GameSlot s;
    s.slot = static_cast<uint8_t>(k);
    s.name = names[k - 1];
    s.move = static_cast<int8_t>(k == 1 ? mr_x : detectives[static_cast<std::size_t>(k - 2)]);
    s.town = static_cast<uint8_t>(10 * k);
    s.tickets = {planes, 0, 0, 0};
    s.score = 1111;
    const auto packed = games::PackSlot(s);
    bytes.append(reinterpret_cast<const char*>(packed.data()), packed.size());
  }
  return bytes;
}

class SweepThroughTheDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = std::make_unique<DoorInstallation>(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
    install_->WriteFile("vemofang.cf1", install_->NodeConfig(1, 0));
    install_->WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Testbox", "Hans", "Meier", 1));
  }

  void WriteGame(int number, const std::string& record, int mr_x, const doorkit::DateTime& moved) {
    const games::GameFiles files = games::FilesOf(number);
    install_->WriteFile(files.dat, record);
    install_->WriteFile(files.log, games::GameStartedLines(number, "Otto Wal", moved));
    install_->WriteFile(files.msg, games::MessageBookStartedLines(number));
    std::string tim(games::kNewTravelRecord);
    for (int m = 1; m <= mr_x; ++m) tim += games::TravelBlockText(m, screens::TicketKind::kTrain, 50, moved);
    install_->WriteFile(files.tim, tim);
  }

  std::string Files(int number) {
    const games::GameFiles f = games::FilesOf(number);
    return install_->ReadFile(f.dat) + install_->ReadFile(f.log) + install_->ReadFile(f.msg) +
           install_->ReadFile(f.tim);
  }

  /// One call from the graphics choice to the goodbye; the door's output.
  std::string Call() {
    auto c = Caller::Start({.program = install_->program_path(),
                            .args = {"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"},
                            .cwd = install_->dir()});
    EXPECT_TRUE(c->Answer("Welche Grafikdarstellung", "1"));
    EXPECT_TRUE(c->Answer("Version 1.2", "x"));
    c->Type("q");
    EXPECT_TRUE(c->WaitFor("...bis zum naechsten Mal !"));
    EXPECT_EQ(c->WaitExit(), 0);
    return c->output();
  }

  std::unique_ptr<DoorInstallation> install_;
};

TEST_F(SweepThroughTheDoor, OverdueDetectiveIsReportedAndPunishedAtTheStart) {
  std::string output, untouched[2];
  doorkit::DateTime today;
  // Mr. X moved today: with COUNTDOWN 0 the detectives behind him are overdue
  // at once. A call that runs over midnight is made again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    today = Today();
    WriteGame(3, Record(2, {1, 2, 2, 2, 2}, 2), 2, today);     // Eva Hai is behind
    WriteGame(4, Record(2, {2, 2, 2, 2, 2}, 2), 2, today);     // nobody is behind
    WriteGame(5, Record(26, {26, 26, 26, 26, 26}, 2), 25, today);  // over
    untouched[0] = Files(4);
    untouched[1] = Files(5);
    output = Call();
    if (Today().weekday == today.weekday) break;
  }

  // The report as it stood on the caller's screen, before the screen was cleared.
  const std::size_t updating = output.find("Updating : Eva Hai");
  ASSERT_NE(updating, std::string::npos) << output;
  EXPECT_EQ(output.find("Updating : ", updating + 1), std::string::npos);
  doorkit::Screen shown;
  shown.Feed(std::string_view(output).substr(0, output.find("\x1b[2J", updating)));
  EXPECT_EQ(shown.Text(1, 1, 32), "Zeitueberschreitung in Game 0003");
  const std::string weekday = kWeekdays[today.weekday];
  const std::string date_line = "Aktuelles Datum : " + weekday + "  ", move_line = "am " + weekday + " den ";
  EXPECT_EQ(shown.Text(3, 1, static_cast<int>(date_line.size())), date_line);
  EXPECT_EQ(shown.Text(5, 1, 32), "Letzter Zug des Unbekannten : 2 ");
  EXPECT_EQ(shown.Text(6, 1, static_cast<int>(move_line.size())), move_line);
  EXPECT_EQ(shown.Text(8, 1, 40), "Countdown Settings of Sysop : 0 Tag(e)  ");
  EXPECT_EQ(shown.Text(9, 1, 20), "Updating : Eva Hai  ");
  EXPECT_EQ(shown.At(1, 1).attr, 12);
  EXPECT_EQ(shown.At(1, 9).attr, 14);

  games::Game game;
  ParseGameRecord(install_->ReadFile("GAME0003.DAT"), game);
  EXPECT_EQ(game.Slot(2).move, 2);
  EXPECT_EQ(game.Slot(2).tickets[0], 1);  // one plane ticket taken
  EXPECT_EQ(game.Slot(3).tickets[0], 2);
  EXPECT_EQ(install_->ReadFile("GAME0003.MSG"),
            games::MessageBookStartedLines(3) + "Eva Hai hat NICHT gezogen !!:-(((\r\n");
  EXPECT_EQ(Files(4), untouched[0]);
  EXPECT_EQ(Files(5), untouched[1]);
}

}  // namespace
}  // namespace housekeeping
