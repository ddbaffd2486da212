#include <cstdio>

int main() {
  std::puts("VEMOEDIT: noch nicht fertig.");
  return 0;
}
