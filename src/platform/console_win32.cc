#include "platform/console.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/console_colors.h"
#include "platform/text_win32.h"

namespace lorvane {

namespace {

static_assert(kForegroundBlue == FOREGROUND_BLUE && kForegroundGreen == FOREGROUND_GREEN &&
              kForegroundRed == FOREGROUND_RED && kForegroundIntensity == FOREGROUND_INTENSITY);

bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return usable(h) && GetConsoleMode(h, &mode);
}

void writeConsole(HANDLE h, std::string_view text) {
  const std::wstring wide = Utf8ToUtf16(text);
  const wchar_t* p = wide.data();
  size_t left = wide.size();
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(h, p, static_cast<DWORD>(left), &written, nullptr) || written == 0) return;
    p += written;
    left -= written;
  }
}

void writeFile(HANDLE h, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

// The colours of standard output's console: the attributes it had before the first write,
// and whether they have been changed since. Guarded by the mutex, which the console control
// thread takes too.
struct ColorState {
  std::mutex mutex;
  bool read = false;     // Colors holds the console's attributes
  bool changed = false;  // the console may show other attributes than it had
  bool closing = false;  // restored for good: later colour sequences change nothing
  HANDLE console = nullptr;
  ConsoleColors colors;
};

ColorState& colorState() {
  static ColorState* state = new ColorState;  // never destroyed: used at exit
  return *state;
}

void restoreColors() {
  ColorState& s = colorState();
  std::lock_guard lock(s.mutex);
  if (s.changed) SetConsoleTextAttribute(s.console, s.colors.Original);
  s.changed = false;
  s.closing = true;
}

// Ctrl+C, Ctrl+Break or the window closing: put the colours back, then let the next
// handler (the default one ends the process) do its work.
BOOL WINAPI restoreOnControl(DWORD) {
  restoreColors();
  return FALSE;
}

// Colour sequences in `text` become attribute changes; the original attributes come back at
// "\033[0m", at exit and on a console control event.
void writeColoredConsole(HANDLE h, std::string_view text) {
  ColorState& s = colorState();
  std::lock_guard lock(s.mutex);
  if (!s.read) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(h, &info)) {
      s.colors = {info.wAttributes, info.wAttributes};
    } else {
      s.closing = true;  // attributes unknown: the sequences are dropped, never shown
    }
    s.console = h;
    s.read = true;
  }
  for (const ConsolePiece& piece : TranslateColorCodes(text, s.colors)) {
    if (!piece.Attributes) {
      writeConsole(h, piece.Text);
      continue;
    }
    if (s.closing) continue;
    if (!s.changed && *piece.Attributes != s.colors.Original) {
      static const bool hooked = [] {
        std::atexit(restoreColors);
        SetConsoleCtrlHandler(restoreOnControl, TRUE);
        return true;
      }();
      (void)hooked;
      s.changed = true;
    }
    SetConsoleTextAttribute(h, *piece.Attributes);
  }
}

}  // namespace

void PrepareConsoleOutput() {}

void WriteStdout(std::string_view utf8) {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!usable(h) || utf8.empty()) return;
  if (isConsole(h)) {
    writeColoredConsole(h, utf8);
  } else {
    writeFile(h, utf8);
  }
}

void WriteStderr(std::string_view utf8) {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  if (!usable(h) || utf8.empty()) return;
  if (isConsole(h)) {
    writeConsole(h, utf8);
  } else {
    writeFile(h, utf8);
  }
}

bool StdoutIsCharDevice() {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!usable(h)) return false;
  return GetFileType(h) == FILE_TYPE_CHAR;
}

ConsoleFacts ReadConsoleFacts() {
  ConsoleFacts facts;
  DWORD one = 0;
  // The count of every attached process, whatever room the list has.
  facts.ProcessesOnConsole = static_cast<int>(GetConsoleProcessList(&one, 1));
  facts.StdinIsConsole = isConsole(GetStdHandle(STD_INPUT_HANDLE));
  return facts;
}

void WaitForEnterOnConsole(std::string_view prompt) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (!isConsole(in)) return;
  // The console window itself, even when standard output goes to a file.
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (usable(out)) {
    writeConsole(out, prompt);
    CloseHandle(out);
  }
  FlushConsoleInputBuffer(in);
  wchar_t buf[64];
  for (;;) {
    DWORD n = 0;
    if (!ReadConsoleW(in, buf, static_cast<DWORD>(std::size(buf)), &n, nullptr) || n == 0) return;
    for (DWORD i = 0; i < n; ++i) {
      if (buf[i] == L'\r' || buf[i] == L'\n') return;
    }
  }
}

}  // namespace lorvane
