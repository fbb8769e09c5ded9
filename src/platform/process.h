// RunProcess and RunProgram: run a program from the executable search path or from a given
// path, with an argument list and no shell, and capture what it writes. Each call is independent; calls may run concurrently.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

namespace lorvane {

struct ProcessResult {
  bool Started = false;  // found on the search path and started
  int ExitStatus = -1;   // the program's exit status; -1 when it was killed or not started
  std::string Output;    // standard output and standard error together, raw bytes as written
};

// Runs `program`, a bare name (no directory part), found only in the absolute directories
// of PATH: never in the current directory, nor beside this executable, and never through a
// shell or a batch interpreter (on Windows only "<name>.exe" is looked for). Each element
// of `args` reaches the program as one argument, unchanged. Standard input is empty.
// Waits for the program to end; a stop request on `stop` kills it and returns at once.
ProcessResult RunProcess(std::stop_token stop, const std::string& program,
                         const std::vector<std::string>& args);

// Runs the program at the absolute `path` as RunProcess does, without any search; Started is
// false when there is no program there.
ProcessResult RunProgram(std::stop_token stop, const std::string& path,
                         const std::vector<std::string>& args);

// The absolute path that RunProcess would start for `program`, or "" when there is none.
std::string FindOnSearchPath(const std::string& program);

}  // namespace lorvane
