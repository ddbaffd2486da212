// Starting the kit for one call (DoorStart): the kit's options, the drop
// file, the caller's line, the program directory and the log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "doorkit/base/clock.h"
#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"

namespace doorkit {

/// One started call: owns the clock, the random source and the Door.
struct Kit {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Random> random;
  std::unique_ptr<Door> door;
};

/// Reads the kit's options and drop file and opens the caller's line.
/// Wrong options: the usage goes to stderr and EndProgram(1) is thrown,
/// its reason naming the wrong option.
Kit DoorStart(const std::vector<std::string>& args);

/// The log file the kit writes when no Door is running yet (start-up errors).
void LogWithoutDoor(const std::string& program_dir, int node, const std::string& message);

}  // namespace doorkit
