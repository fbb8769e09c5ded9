// lorvane-diag: the diagnostic client.
#include "client/driver.h"
#include "platform/executable.h"

int main(int argc, char** argv) {
  return lorvane::RunClient(lorvane::CommandLineArgsUtf8(argc, argv));
}
