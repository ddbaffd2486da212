// Fuzz target: the configuration reader on arbitrary file contents.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frontend/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  frontend::ConfigResult r = frontend::ParseConfig(text, "vemofang.cf1");
  // Two outcomes pass: a syntax error with exactly three error lines, or kOk with none. An abort
  // is what the fuzzer records as a crash.
  if (r.status == frontend::ConfigStatus::kSyntaxError) {
    if (r.error_lines.size() != 3) std::abort();
  } else if (r.status != frontend::ConfigStatus::kOk || !r.error_lines.empty()) {
    std::abort();
  }
  const frontend::Config& c = r.config;
  // The length limits are checked after a syntax error too.
  if (c.dropfile.size() > frontend::kMaxDropFileName) std::abort();
  for (const std::string* v : {&c.boxname, &c.sysopfirst, &c.sysoplast, &c.bbspath, &c.maxgames,
                               &c.maxgamesplayer, &c.maxinit, &c.countdown, &c.bullpath})
    if (v->size() > frontend::kMaxConfigLine) std::abort();
  frontend::NumberFromText(c.maxgames);
  // Raw input, at most 40 bytes, reaches the number conversion without passing the parser; the
  // result is not checked.
  frontend::NumberFromText(text.substr(0, 40));
  return 0;
}
