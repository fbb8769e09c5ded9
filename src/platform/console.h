// Standard output and standard error for UTF-8 text, and the facts about the console window
// that the end of a run needs. On a Windows console the text is written as UTF-16 so that
// Cyrillic and emoji show whatever the code page, and the report's colour sequences become
// console text attributes (a console without virtual-terminal processing would show them as
// text); to files and pipes, and on POSIX, the UTF-8 bytes are written unchanged. The
// console's mode is never changed. Each call is one write; calls from several threads may
// interleave.
#pragma once

#include <string_view>

namespace lorvane {

// Call once at the start of main, before any output. On POSIX a reader that goes away no
// longer ends the process (SIGPIPE is ignored; programs it starts get the default back).
void PrepareConsoleOutput();

// Write errors are ignored: a closed or full output must not stop the run.
void WriteStdout(std::string_view utf8);
void WriteStderr(std::string_view utf8);

// True when standard output is a character device (a console or terminal); false for a
// file, a pipe, or when its status can't be read.
bool StdoutIsCharDevice();

// What the end of a run needs to know about the console window (Windows only; elsewhere
// both are zero and false).
struct ConsoleFacts {
  int ProcessesOnConsole = 0;  // processes attached to this one's console, itself included
  bool StdinIsConsole = false;
};
ConsoleFacts ReadConsoleFacts();

// Shows `prompt` in the console window (never in a redirected standard output), drops keys
// pressed earlier and waits until Enter is pressed. Returns at once without a console.
void WaitForEnterOnConsole(std::string_view prompt);

}  // namespace lorvane
