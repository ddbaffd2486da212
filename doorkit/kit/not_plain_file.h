// Telling the caller and the sysop that a data file was refused because
// its name is a symbolic link or no plain file (doorkit/files/sharedfile.h).
#pragma once

#include <string>

#include "doorkit/files/sharedfile.h"

namespace doorkit {

class Door;

/// "Datei GAME0003.LOG ist keine gewöhnliche Datei - Informiere Sysop" (CP437).
std::string NotPlainFileMessage(const NotPlainFile& refused);

/// Logs the refusal in the kit's log and writes its message at the cursor,
/// in the colours in force.
void ReportNotPlainFile(Door& door, const NotPlainFile& refused);

}  // namespace doorkit
