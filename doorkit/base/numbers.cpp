/*
 * Reads whole numbers without reporting failure: malformed text gives 0 and a value out of range
 * gives the nearest limit. Int16FromText narrows the int result again, so 99999 becomes 32767.
 */
#include "doorkit/base/numbers.h"

#include <climits>

namespace doorkit {

int NumberFromText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    // Digits past this bound are checked but not added, so a long text cannot overflow n, and a
    // stray letter after them still gives 0.
    if (n <= static_cast<long long>(INT_MAX) + 1) n = n * 10 + (c - '0');
  }
  if (negative) n = -n;
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

int16_t Int16FromText(std::string_view text) {
  int n = NumberFromText(text);
  if (n > INT16_MAX) return INT16_MAX;
  if (n < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(n);
}

}  // namespace doorkit
