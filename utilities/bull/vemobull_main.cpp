#include <cstdio>

int main() {
  std::puts("VEMOBULL: noch nicht fertig.");
  return 0;
}
