#include <cstdio>

int main() {
  std::puts("VEMORECORD: noch nicht fertig.");
  return 0;
}
