// Standard output and standard error for UTF-8 text. On a Windows console the text is
// written as UTF-16 so that Cyrillic and emoji show whatever the code page; to files and
// pipes, and on POSIX, the UTF-8 bytes are written unchanged. The console's mode is never
// changed. Each call is one write; calls from several threads may interleave.
#pragma once

#include <string_view>

namespace lorvane {

// Write errors are ignored: a closed or full output must not stop the run.
void WriteStdout(std::string_view utf8);
void WriteStderr(std::string_view utf8);

// True when standard output is a character device (a console or terminal); false for a
// file, a pipe, or when its status can't be read.
bool StdoutIsCharDevice();

}  // namespace lorvane
