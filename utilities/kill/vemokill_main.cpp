#include <cstdio>

int main() {
  std::puts("VEMOKILL: noch nicht fertig.");
  return 0;
}
