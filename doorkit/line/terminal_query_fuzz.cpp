// The terminal's answers among the caller's keys: any input, cut into any
// chunks, gives its keys in their order (a subsequence of the input, the
// whole input where no answer is awaited), takes at most one answer of
// each kind, and a cursor report's row and column are positive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "doorkit/line/terminal_query.h"

namespace {

bool IsSubsequence(const std::string& part, const std::string& whole) {
  size_t i = 0;
  for (char c : whole)
    if (i < part.size() && part[i] == c) ++i;
  return i == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = (data[0] % 9) + 1;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (int expect = 0; expect < 4; ++expect) {
    doorkit::AnswerScanner s;
    s.Expect(expect & 1, expect & 2);
    std::string keys;
    for (size_t pos = 0; pos < input.size(); pos += step) s.Feed(std::string_view(input).substr(pos, step), keys);
    s.Flush(keys);
    if (s.Holding()) std::abort();
    if (expect == 0 && keys != input) std::abort();
    if (!IsSubsequence(keys, input)) std::abort();
    if (!(expect & 1) && !s.attributes().empty()) std::abort();
    if (s.rows() < 0 || s.columns() < 0 || (s.rows() == 0) != (s.columns() == 0)) std::abort();
    if (!(expect & 2) && s.rows() != 0) std::abort();
    if (!s.attributes().empty()) (void)doorkit::IdentifyTerminal(s.attributes());
  }
  return 0;
}
