// The door program from start-up to goodbye.
#pragma once

#include "doorkit/kit/door.h"
#include "frontend/call.h"

namespace frontend {

/// Runs the whole call on a started kit (everything after DoorStart).
/// Early ends throw doorkit::EndProgram; a normal end returns.
void RunDoor(doorkit::Door& door);

/// The graphics question; sets the door's display mode or ends the call (0).
void ChooseGraphics(doorkit::Door& door);

/// Reads the node's configuration, the drop file and the caller's name
/// into `call` (start-up steps 2 to 7); ends the call where those steps say.
void ReadCallValues(doorkit::Door& door, Call& call);

}  // namespace frontend
