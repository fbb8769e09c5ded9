// lorvane-echo: the companion echo server.
#include <cstdio>

int main() {
  std::fputs("lorvane-echo: not built yet.\n", stderr);
  return 1;
}
