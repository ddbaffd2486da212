// VEMOLIGA: the league across boards. On a board it takes the hub's league
// from the mailer's inbound directory and leaves the board's standing in
// the directory the mailer sends to the hub; on the hub it merges the
// boards' packets and leaves each board its league. No options but --help
// and --version, no questions: it runs from cron or the BBS's events after
// the mailer's poll, never from a call.
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "doorkit/files/paths.h"
#include "doorkit/kit/kit_start.h"
#include "doorkit/kit/options.h"
#include "utilities/league/league.h"
#include "utilities/league/league_config.h"

int main(int argc, char** argv) {
  if (argc > 0) doorkit::NoteInvokedAs(argv[0]);
  if (const auto answered = doorkit::AnswerStandardOptions(
          std::vector<std::string>(argv, argv + argc), "vemoliga",
          "usage: vemoliga [--help] [--version]\n"
          "  Exchanges the league with the hub as vemoliga.cfg in the working directory (the door\n"
          "  directory, or the hub's) says: on a board it takes the hub's league from INBOUND and\n"
          "  writes the board's standing into OUTBOUND; on the hub it merges the boards' packets\n"
          "  and writes each member its league. The mailer (binkd) carries the files. No questions:\n"
          "  for cron or the BBS's events after the mailer's poll. What it did goes to DOORKIT.LOG.\n"
          "  Exit code 0, 1 for a wrong vemoliga.cfg, or a DOS error.\n"))
    return *answered;
  const auto log = [](const std::string& line) {
    std::cout << line << '\n';
    doorkit::LogWithoutDoor(doorkit::ExecutableDir(), 0, "VEMOLIGA: " + line);
  };
  std::vector<std::string> problems;
  const auto config = league::ReadLeagueConfig(league::kLeagueConfigName, &problems);
  if (!config) {
    for (const std::string& p : problems) log(std::string(league::kLeagueConfigName) + ": " + p);
    return 1;
  }
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  try {
    return config->role == league::LeagueConfig::Role::kHub ? league::RunHub(*config, now, log)
                                                            : league::RunBoard(*config, now, log);
  } catch (const std::exception& e) {
    log(std::string("ended on an error: ") + e.what());
    return 5;
  }
}
