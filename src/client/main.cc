// lorvane-diag: the diagnostic client.
#include "client/driver.h"
#include "platform/console.h"
#include "platform/executable.h"

int main(int argc, char** argv) {
  lorvane::PrepareConsoleOutput();
  const int status = lorvane::RunClient(lorvane::CommandLineArgsUtf8(argc, argv));
  lorvane::HoldWindowUntilRead();
  return status;
}
