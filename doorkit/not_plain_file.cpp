/*
 * Reports a refused file twice: the log gets the reason and what was found there, the door's
 * output a German line naming the path.
 */
#include "doorkit/not_plain_file.h"

#include "doorkit/cp437.h"
#include "doorkit/door.h"

namespace doorkit {

std::string NotPlainFileMessage(const NotPlainFile& refused) {
  return "Datei " + refused.path() + std::string(" ist keine gewöhnliche Datei - Informiere Sysop"_cp);
}

void ReportNotPlainFile(Door& door, const NotPlainFile& refused) {
  door.Log(std::string(refused.what()) + " (" + DescribeFileAt(refused.path()) + "): refused");
  door.WriteData(NotPlainFileMessage(refused));
}

}  // namespace doorkit
