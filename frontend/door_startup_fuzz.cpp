// Fuzz target: the door's start-up from the node's configuration file to
// the graphics question, on a Door whose line may carry the terminal's
// answers (a TerminalQuery that asked at the start). The input gives the
// configuration file, the DORINFO file, what the kit read of its own drop
// file, and the caller's bytes in bursts and silences: answers and keys.
//
// Checks: a call either ends in order (EndProgram, CallEnded, an I/O error
// of the configuration file) or goes on with a caller's name of 1 to 24
// characters that is not all blanks, and a display mode the caller chose:
// AVATAR only when the terminal is not known to lack it (or speaks UTF-8).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/line/terminal_query.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/fuzz_dir.h"
#include "frontend/call.h"
#include "screens/display_codes.h"
#include "frontend/door_startup.h"

using doorkit::testing::ScriptedLine;
using doorkit::testing::WriteBytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!doorkit::testing::InOwnTempDir("vemo-door-startup-fuzz") || size > 2048) return 0;
  FuzzedDataProvider in(data, size);
  const uint8_t flags = in.ConsumeIntegral<uint8_t>();
  // The configuration names files beside the door only: a BBSPATH that
  // leads elsewhere would read whatever the machine holds there.
  std::string config = in.ConsumeRandomLengthString(600);
  for (char& c : config)
    if (c == '/' || c == '\\') c = '_';
  const std::string dorinfo = in.ConsumeRandomLengthString(400);
  const std::string kit_name = in.ConsumeRandomLengthString(40);

  std::remove("vemofang.cf1");
  std::remove("DORINFO1.DEF");
  if (flags & 1) WriteBytes("vemofang.cf1", config);
  if (flags & 2) WriteBytes("DORINFO1.DEF", dorinfo);

  doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
  info.ansi = flags & 4;
  info.utf8 = flags & 8;
  switch ((flags >> 4) & 3) {
    case 0:  // no drop file
      break;
    case 1:  // the kit read the DORINFO file
      info.drop_file = info.drop_file_given = "DORINFO1.DEF";
      info.drop_file_is_dorinfo = true;
      break;
    case 2:  // the kit read a DOOR32.SYS
      info.drop_file = info.drop_file_given = "DOOR32.SYS";
      info.caller_name = kit_name;
      break;
    default:  // one was named, but not read
      info.drop_file_given = "door32.sys";
      break;
  }

  doorkit::testing::FakeClock clock;
  doorkit::testing::FakeRandom random;
  auto shared = std::make_shared<ScriptedLine::Shared>();
  // The rest: bursts of bytes and silences of up to 1.27 s.
  while (in.remaining_bytes() > 0) {
    const uint8_t control = in.ConsumeIntegral<uint8_t>();
    if (control & 0x80)
      shared->script.push_back({ScriptedLine::Shared::Step::kSilence, {}, (control & 0x7F) * 10});
    else
      shared->script.push_back({ScriptedLine::Shared::Step::kKeys, in.ConsumeBytesAsString(control), 0});
  }
  std::unique_ptr<doorkit::Line> line = std::make_unique<ScriptedLine>(shared, &clock);
  doorkit::TerminalQuery* terminal = nullptr;
  if (flags & 64) {
    auto query = std::make_unique<doorkit::TerminalQuery>(std::move(line), clock);
    query->Ask();
    terminal = query.get();
    line = std::move(query);
  }
  info.terminal = terminal;

  doorkit::Door door(std::move(line), clock, random, info);
  screens::DisplayCodes codes;
  door.SetTextFilter(&codes);
  frontend::Call call;
  try {
    frontend::ReadCallValues(door, call);
    if (call.caller_name.empty() || call.caller_name.size() > 24 ||
        call.caller_name.find_first_not_of(' ') == std::string::npos)
      std::abort();
    frontend::ChooseGraphics(door);
    const bool avt = door.ScreenExtension() == ".AVT";
    if (!avt && door.ScreenExtension() != ".ANS") std::abort();
    if (avt != door.UsingAvatar()) std::abort();
    if (avt && terminal != nullptr && terminal->Answers().LacksAvatar() && !info.utf8) std::abort();
  } catch (const doorkit::EndProgram&) {
  } catch (const doorkit::CallEnded&) {
  } catch (const doorkit::RuntimeError&) {
    // The configuration file could not be read: the kit ends the call.
  }
  door.SetTextFilter(nullptr);
  return 0;
}
