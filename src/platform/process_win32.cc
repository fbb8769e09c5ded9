#include "platform/process.h"
#include "platform/text_win32.h"

#include <windows.h>

#include <cwctype>
#include <memory>

namespace lorvane {

namespace {

// Closes the handle it holds when it goes out of scope.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (h != nullptr) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

std::wstring environmentVariable(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD written = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(written < n ? written : 0);
  return value;
}

// "C:\dir" or "\\server\share": a path that does not depend on the current directory.
bool isAbsolutePath(const std::wstring& dir) {
  if (dir.size() >= 3 && std::iswalpha(dir[0]) && dir[1] == L':' &&
      (dir[2] == L'\\' || dir[2] == L'/')) {
    return true;
  }
  return dir.size() >= 3 && dir[0] == L'\\' && dir[1] == L'\\';
}

bool endsWithExe(const std::wstring& name) {
  if (name.size() < 4) return false;
  std::wstring tail = name.substr(name.size() - 4);
  for (wchar_t& c : tail) c = static_cast<wchar_t>(std::towlower(c));
  return tail == L".exe";
}

// Only "<name>.exe" is looked for: a .bat or .cmd would be run through cmd.exe, which reads
// the arguments again with its own rules.
std::wstring findOnSearchPath(const std::wstring& program) {
  if (program.empty() || program.find_first_of(L"\\/:") != std::wstring::npos) return {};
  const std::wstring file = endsWithExe(program) ? program : program + L".exe";
  const std::wstring path = environmentVariable(L"PATH");
  size_t begin = 0;
  for (;;) {
    const size_t end = path.find(L';', begin);
    std::wstring dir = path.substr(begin, end == std::wstring::npos ? end : end - begin);
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') {
      dir = dir.substr(1, dir.size() - 2);
    }
    // An empty or relative entry would name the current directory or a place under it.
    if (isAbsolutePath(dir)) {
      const wchar_t last = dir.back();
      const std::wstring candidate = (last == L'\\' || last == L'/') ? dir + file : dir + L'\\' + file;
      const DWORD attributes = GetFileAttributesW(candidate.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return candidate;
      }
    }
    if (end == std::wstring::npos) return {};
    begin = end + 1;
  }
}

// Quotes one argument so that the program's CommandLineToArgvW (or C runtime) reads it back
// unchanged: backslashes count only before a quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (auto it = arg.begin();; ++it) {
    size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += *it;
  }
  line += L'"';
}

// Reads what the program writes until it has ended and the pipe is empty, and ends the
// program when `stop` is requested; sets `killed` when it did. The end of the pipe alone is
// not waited for: a process the program started (under Wine, the console host started beside
// it) can hold a copy of its write end and outlive it, and a read that waited for that copy to
// close could wait for ever. Anything the program wrote is in the pipe by the time it has
// ended, since writes to a pipe return only once the pipe holds their bytes.
//
// The stop request is polled here rather than answered by a std::stop_callback: destroying a
// callback that another thread is running waits for it to finish, and under Wine, with this
// toolchain's libstdc++ (whose waits have no futex to use on Windows), that wait was seen never
// to return although the callback had finished: the test process was left with its one
// thread waiting.
std::string readUntilEnded(HANDLE pipe, HANDLE process, std::stop_token stop, bool& killed) {
  std::string out;
  char buf[4096];
  for (;;) {
    if (!killed && stop.stop_requested() && TerminateProcess(process, 1)) killed = true;
    const bool ended = WaitForSingleObject(process, 10) != WAIT_TIMEOUT;
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      DWORD n = 0;
      const DWORD want = available < sizeof buf ? available : static_cast<DWORD>(sizeof buf);
      if (!ReadFile(pipe, buf, want, &n, nullptr) || n == 0) break;
      out.append(buf, n);
    }
    if (ended) return out;
  }
}

// Starts `path` with `out` as standard output and error and `in` as standard input; these
// two are the only handles the child inherits.
bool spawn(const std::wstring& path, std::wstring& commandLine, HANDLE in, HANDLE out,
           PROCESS_INFORMATION& pi) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto storage = std::make_unique<unsigned char[]>(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.get());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
  HANDLE inherited[2] = {in, out};
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = out;
  si.lpAttributeList = attributes;
  const bool started =
      UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                sizeof inherited, nullptr, nullptr) &&
      CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                     &si.StartupInfo, &pi);
  DeleteProcThreadAttributeList(attributes);
  return started;
}

}  // namespace

std::string FindOnSearchPath(const std::string& program) {
  return Utf16ToUtf8(findOnSearchPath(Utf8ToUtf16(program)));
}

ProcessResult RunProcess(std::stop_token stop, const std::string& program,
                         const std::vector<std::string>& args) {
  const std::string path = FindOnSearchPath(program);
  if (path.empty()) return {};
  return RunProgram(stop, path, args);
}

ProcessResult RunProgram(std::stop_token stop, const std::string& program,
                         const std::vector<std::string>& args) {
  ProcessResult result;
  // The absolute path is given as the application name, so that CreateProcess does no
  // search of its own (which would look beside this executable and in the current directory).
  const std::wstring path = Utf8ToUtf16(program);
  if (!isAbsolutePath(path) || stop.stop_requested()) return result;
  std::wstring commandLine = L"\"" + path + L"\"";
  for (const std::string& arg : args) {
    commandLine += L' ';
    appendQuoted(commandLine, Utf8ToUtf16(arg));
  }

  Handle readEnd;
  PROCESS_INFORMATION pi{};
  {
    // Made inheritable only for the child: the attribute list names them as its only handles.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    // Room for all that ping writes, so that the child seldom waits for the reader's polls.
    if (!CreatePipe(&r, &w, nullptr, 65536)) return result;
    readEnd.h = r;
    Handle writeEnd(w);
    if (!SetHandleInformation(w, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return result;
    Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                           OPEN_EXISTING, 0, nullptr));
    if (nul.h == nullptr) return result;
    if (!spawn(path, commandLine, nul.h, writeEnd.h, pi)) return result;
  }  // our copy of the write end is closed: only the child and what it starts hold one
  Handle process(pi.hProcess);
  CloseHandle(pi.hThread);
  result.Started = true;

  bool killed = false;
  result.Output = readUntilEnded(readEnd.h, process.h, stop, killed);
  DWORD code = 0;
  if (WaitForSingleObject(process.h, INFINITE) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(process.h, &code) && !killed) {
    result.ExitStatus = static_cast<int>(code);
  }
  return result;
}

}  // namespace lorvane
