/*
 * Words the refusal in German, with the fixed text in CP437 and the path as it stands, and reports
 * it to the log before the caller.
 */
#include "doorkit/kit/not_plain_file.h"

#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/door.h"

namespace doorkit {

std::string NotPlainFileMessage(const NotPlainFile& refused) {
  return "Datei " + refused.path() + std::string(" ist keine gewöhnliche Datei - Informiere Sysop"_cp);
}

void ReportNotPlainFile(Door& door, const NotPlainFile& refused) {
  door.Log(std::string(refused.what()) + " (" + DescribeFileAt(refused.path()) + "): refused");
  door.WriteData(NotPlainFileMessage(refused));
}

}  // namespace doorkit
