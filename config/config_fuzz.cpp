// Fuzz target: the configuration reader on arbitrary file contents.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  config::ConfigResult r = config::ParseConfig(text, "vemofang.cf1");
  // ParseConfig opens no file, so two outcomes are allowed: a syntax error with exactly three
  // lines, or kOk with none.
  if (r.status == config::ConfigStatus::kSyntaxError) {
    if (r.error_lines.size() != 3) std::abort();
  } else if (r.status != config::ConfigStatus::kOk || !r.error_lines.empty()) {
    std::abort();
  }
  const config::Config& c = r.config;
  if (c.dropfile.size() > config::kMaxDropFileName) std::abort();
  // Each value is a piece of one cut line, so it cannot pass 255 characters.
  for (const std::string* v : {&c.boxname, &c.sysopfirst, &c.sysoplast, &c.bbspath, &c.maxgames,
                               &c.maxgamesplayer, &c.maxinit, &c.countdown, &c.bullpath})
    if (v->size() > config::kMaxConfigLine) std::abort();
  // The numbers are thrown away; these calls only have to return.
  config::NumberFromText(c.maxgames);
  config::NumberFromText(text.substr(0, 40));
  return 0;
}
