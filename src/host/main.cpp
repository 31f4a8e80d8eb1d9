#include <cstdio>

int main() {
  std::fputs("vintrel: the HTTP host is not built yet.\n", stderr);
  return 1;
}
