// The kit's reading of the BBS drop files DORINFOx.DEF and DOOR32.SYS:
// terminal abilities, minutes left, comm type and socket handle.
//
// Lines end in LF or CR LF; missing lines count as empty; numbers that are
// no numbers count as 0; absurd values are clamped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace doorkit {

struct KitDropFile {
  enum class Kind { kDorinfo, kDoor32 };
  Kind kind = Kind::kDorinfo;
  int comm_type = -1;        // DOOR32.SYS line 1 (0 local, 1 serial, 2 telnet); -1 unknown
  int handle = -1;           // DOOR32.SYS line 2
  bool ansi = false;         // DORINFO line 10 non-zero, DOOR32 emulation >= 1
  bool avatar = false;       // DOOR32 emulation 2 (AVATAR) or 4 (max graphics)
  int minutes_left = 60;     // clamped to 1..1440
  int node = 0;              // DOOR32.SYS line 11, 0 when not given
  std::string bbs_name;      // DORINFO line 1, DOOR32 line 4 (the BBS software)
  std::string caller_name;   // DORINFO first + " " + last (one alias given twice: once); DOOR32 line 7 or 6
};

/// Parses the contents of a drop file of the given kind.
KitDropFile ParseKitDropFile(std::string_view contents, KitDropFile::Kind kind);

/// Whether `contents` has the shape of a drop file of `kind`: the lines
/// that every host writes as numbers are whole numbers (DORINFO lines 10
/// graphics and 12 minutes; DOOR32.SYS lines 1 comm type, 2 handle,
/// 9 minutes and 10 emulation), and none of its 13 lines holds a NUL byte. Returns 0
/// when it has, else the first line (from 1) that does not fit: a file
/// that is no drop file (a link to another file, a wrong -D) is told from
/// one before anything of it is shown.
int DropFileMisfit(std::string_view contents, KitDropFile::Kind kind);

/// The kind a drop file's name says (door32.sys or dorinfo*.def, any case).
std::optional<KitDropFile::Kind> DropFileKindFromName(std::string_view path);

/// Looks in `dir` for DOOR32.SYS, then DORINFO<node>.DEF (node 10 and up: A..
/// and 0), then DORINFO1.DEF, any case. Returns the path found.
std::optional<std::string> FindDropFile(const std::string& dir, int node);

}  // namespace doorkit
