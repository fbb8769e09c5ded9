// lorvane-diag: the diagnostic client. The run driver grows here stage by stage.
#include <cstdio>

int main() {
  std::fputs("lorvane-diag: the diagnostic run is being assembled; nothing to measure yet.\n", stdout);
  return 0;
}
