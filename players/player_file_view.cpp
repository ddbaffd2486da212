// The start-up scan of PLAYERS.DAT on the caller's screen.
#include "players/player_file_view.h"

#include <cstring>

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/not_plain_file.h"
#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"

namespace players {

using namespace doorkit::colours;

namespace {

using doorkit::operator""_cp;

// Only shows the message and holds it for three seconds; ending the call is left to ScanAtStartup,
// which throws afterwards.
void ShowUnreadable(doorkit::Door& door) {
  door.SetBackground(kBlack);
  door.SetForeground(kLightRed);
  door.MoveCursor(10, 10);
  door.Write("Die Spielerdatei PLAYERS.DAT kann nicht gelesen werden !"_cp);
  door.SetForeground(kYellow);
  door.MoveCursor(10, 12);
  door.Write("Bitte informiere den Sysop."_cp);
  door.Pause(3000);
}

// Each call writes over the previous line at the same place. The count only grows during a scan,
// so a shorter number never leaves old digits behind.
void ShowScanLine(doorkit::Door& door, std::size_t count) {
  door.SetForeground(kYellow);
  door.MoveCursor(10, 10);
  door.Write("NOW Scanning Player Database : "_cp);
  door.SetForeground(kLightRed);
  door.Write(static_cast<long long>(count));
  door.SetForeground(kYellow);
  door.WriteLn(" players in file"_cp);
}

}  // namespace

// The session is reset before the log-on, so when one of the failures below throws, it holds the
// caller's name, position 0 and an empty record.
void ScanAtStartup(doorkit::Door& door, const std::string& caller_name, PlayerSession& session) {
  door.ClearScreen();
  session.caller_name = caller_name;
  session.position = 0;
  session.logon_record = PlayerRecord{};

  LogOn logon;
  try {
    logon = LogOnPlayer(caller_name);
  } catch (const doorkit::NotPlainFile& refused) {
    // Never read or replaced: the sysop has to see to it first.
    door.SetBackground(kBlack);
    door.SetForeground(kLightRed);
    door.MoveCursor(10, 10);
    doorkit::ReportNotPlainFile(door, refused);
    door.Pause(3000);
    // The reason is empty because ReportNotPlainFile has already been given the error to report.
    throw doorkit::EndProgram(0, "");
  }  // the lock is dropped before anything is shown
  if (logon.outcome == LogOn::Outcome::kTooLarge) {
    door.SetBackground(kBlack);
    door.SetForeground(kLightRed);
    door.MoveCursor(10, 10);
    door.Write("Die Spielerdatei PLAYERS.DAT ist zu gross - Informiere Sysop"_cp);
    door.Pause(3000);
    throw doorkit::EndProgram(0, "PLAYERS.DAT holds " + std::to_string(logon.count) + " records, more than the " +
                                     std::to_string(kMaxPlayerRecords) +
                                     " a start scans: not read, left as it is; call ended");
  }
  // This has to come before the session is filled, as position and record are not set in this
  // case; err holds the errno of the failed open.
  if (logon.outcome == LogOn::Outcome::kUnopenable) {
    ShowUnreadable(door);
    throw doorkit::EndProgram(0, std::string("PLAYERS.DAT cannot be opened: ") + std::strerror(logon.err));
  }
  session.position = logon.position;
  session.logon_record = logon.record;

  // The counting is only a display, as the file has been read by now. An added caller is not in
  // the count, and a new file has count 0 and draws no line.
  for (std::size_t i = 1; i <= logon.count; ++i) ShowScanLine(door, i);
  if (logon.outcome == LogOn::Outcome::kAdded && !logon.look_alike.empty())
    door.Log("New player \"" + logon.record.Name() + "\" looks like the player \"" + logon.look_alike +
             "\" but for case or blanks: a host's drop file that writes names otherwise (Synchronet's DORINFO "
             "in capitals) makes a second player; use DOOR32.SYS");
  // The heading is written again because the loop above draws nothing for the first player of a
  // new file. The name is taken from the stored record, not from the argument.
  if (logon.outcome == LogOn::Outcome::kAdded) {
    door.SetForeground(kYellow);
    door.MoveCursor(10, 10);
    door.Write("NOW Scanning Player Database : "_cp);
    door.MoveCursor(10, 14);
    door.Write("Welcome to VEMO FANG : "_cp);
    door.WriteData(session.logon_record.Name());
    door.Write("  NEW PLAYER ! "_cp);
    door.Pause(3000);
  }
}

}  // namespace players
