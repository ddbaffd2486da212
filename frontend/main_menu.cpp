#include "frontend/main_menu.h"

#include "doorkit/cp437.h"

namespace frontend {

using doorkit::operator""_cp;

void HelpSequence(doorkit::Door& door) {
  door.ShowGraph("help");
  door.MoveCursor(25, 22);
  door.Write("Als Beispiel jetzt KARTE 8 - Bayern");
  door.Pause(3000);
  door.ShowGraph("karte8");
  door.WaitKey();
  for (const char* page : {"onhelp1", "onhelp2", "onhelp3", "onhelp4", "onhelp5"}) {
    door.ShowGraph(page);
    door.WaitKey();
  }
}

void MainMenuPass(doorkit::Door& door, Call& call) {
  door.ShowGraph("main");
  const int key = doorkit::UpcaseLetter(static_cast<unsigned char>(door.GetKeyFrom("sSaAdDuUrRnNmMwWhHqQ")));
  switch (key) {
    case 'S':
      door.ShowGraph("sysnote");
      door.WaitKey();
      break;
    case 'A':
      break;
    case 'D':
      door.ShowGraph("top10det");
      door.WaitKey();
      break;
    case 'U':
      door.ShowGraph("top10mys");
      door.WaitKey();
      break;
    case 'R':
      door.RepaintScreen();
      break;
    case 'N':
    case 'M':
    case 'W':
      break;
    case 'H':
      HelpSequence(door);
      break;
    case 'Q':
      call.quit = true;
      break;
  }
}

}  // namespace frontend
