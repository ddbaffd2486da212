// VEMOFANG, the door: started by the BBS for one caller on one node.
#include <cstdio>
#include <string>
#include <vector>

#include "doorkit/errors.h"
#include "doorkit/start.h"
#include "frontend/startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  doorkit::Kit kit;
  try {
    kit = doorkit::DoorStart(args);
  } catch (const doorkit::EndProgram& end) {
    return end.exit_code();
  }
  doorkit::Door& door = *kit.door;
  try {
    frontend::RunDoor(door);
    door.Flush();
    return 0;
  } catch (const doorkit::RuntimeError& error) {
    door.Log(error.reason() + " (" + error.detail() + ")");
    return error.exit_code();
  } catch (const doorkit::EndProgram& end) {
    if (!end.reason().empty()) door.Log(end.reason());
    try {
      door.Flush();
    } catch (const doorkit::EndProgram&) {
    }
    return end.exit_code();
  }
}
