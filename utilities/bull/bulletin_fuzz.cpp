// Fuzz target: both bulletins from best lists made of arbitrary bytes. Every
// bulletin has its 22 lines of the table's width, and no byte of a list
// acts as a line end or a terminal code in either.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "utilities/bull/bull.h"

namespace {

// The lines of a bulletin, CR LF each; aborts when the text breaks that.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) std::abort();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\xFF');
  const std::string mys(input.substr(0, cut));
  const std::string det(cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1));
  const bull::Ranking mr_x = bull::RankingOf(mys), detectives = bull::RankingOf(det);

  const std::vector<std::string> asc = Lines(bull::AsciiBulletin(mr_x, detectives));
  if (asc.size() != 22) std::abort();
  for (std::size_t k = 1; k <= 20; ++k) {
    if (asc[k].size() != 77) std::abort();
    for (char c : asc[k])
      if (static_cast<unsigned char>(c) < 32) std::abort();
  }
  // The colour bulletin's escapes are its own: as many as an empty list gives.
  const std::string ans = bull::AnsiBulletin(mr_x, detectives);
  static const std::string plain = bull::AnsiBulletin(bull::RankingOf(std::nullopt), bull::RankingOf(std::nullopt));
  if (Lines(ans).size() != 22) std::abort();
  auto escapes = [](const std::string& s) { return std::count(s.begin(), s.end(), '\x1b'); };
  if (escapes(ans) != escapes(plain) || ans.size() != plain.size()) std::abort();
  return 0;
}
