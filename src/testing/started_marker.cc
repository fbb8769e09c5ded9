// Leaves the file named in LORVANE_STARTED_MARKER as soon as the test program's own code runs.
// Under Wine a program now and then ends before that, with a failure status and no word;
// scripts/wine-run.sh starts such a program again only when the file is missing, so a test
// that fails is never run twice.
#include <cstdlib>
#include <fstream>

namespace {

[[maybe_unused]] const bool started_marked = [] {
  if (const char* path = std::getenv("LORVANE_STARTED_MARKER"); path && *path) {
    std::ofstream{path};
  }
  return true;
}();

}  // namespace
