#include "platform/process.h"

#include <thread>

#include "platform/executables.h"
#include "platform/windows_support.h"

namespace kiosdeck::platform {
namespace {

bool has_folder(const std::string& program) { return program.find_first_of("/\\:") != std::string::npos; }

// The program's file: argv[0] itself when it names a folder, else its first match on PATH.
std::optional<std::wstring> program_file(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return std::nullopt;
  if (has_folder(argv[0])) return windows::widen(argv[0]);
  const auto found = find_on_path(argv[0]);
  if (found.empty()) return std::nullopt;
  return found.front().wstring();
}

// The standard devices of a child: the null device, or a pipe's write end for its output. Only
// these handles are inherited, named one by one, so a child started on another thread at the same
// moment never holds this child's pipe open.
struct ChildStdio {
  OsHandle input;
  OsHandle output;  // standard output and error
};

OsHandle open_null(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return OsHandle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The attribute list that limits inheritance to the given handles.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return;
    }
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~InheritedHandles() {
    if (list_) ::DeleteProcThreadAttributeList(list_);
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct Started {
  OsHandle process;
  OsHandle thread;
  DWORD pid = 0;
};

// CreateProcess from an argument vector: the command line is the arguments quoted for the C
// runtime's parser, so the program receives exactly argv. No shell sees it.
std::optional<Started> create_process(const std::vector<std::string>& argv, const ChildStdio& stdio, DWORD flags) {
  const auto file = program_file(argv);
  if (!file) return std::nullopt;
  std::wstring command_line = quoted_command_line(argv);
  InheritedHandles inherited({stdio.input.get(), stdio.output.get()});
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = stdio.input.get();
  startup.StartupInfo.hStdOutput = stdio.output.get();
  startup.StartupInfo.hStdError = stdio.output.get();
  startup.lpAttributeList = inherited.get();
  if (inherited.get()) flags |= EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(file->c_str(), command_line.data(), nullptr, nullptr, TRUE, flags | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &startup.StartupInfo, &info))
    return std::nullopt;
  return Started{OsHandle(info.hProcess), OsHandle(info.hThread), info.dwProcessId};
}

}  // namespace

std::wstring quoted_command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const auto& argument : argv) {
    const std::wstring arg = windows::widen(argument);
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += arg;
      continue;
    }
    // Backslashes are literal except before a quote: there each one is doubled, and the quote
    // itself escaped.
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

RunResult run_and_capture(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  RunResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_raw = nullptr, write_raw = nullptr;
  if (!::CreatePipe(&read_raw, &write_raw, &inherit, 0)) return result;
  OsHandle read_end(read_raw);
  ::SetHandleInformation(read_raw, HANDLE_FLAG_INHERIT, 0);
  ChildStdio stdio{open_null(GENERIC_READ), OsHandle(write_raw)};
  auto started = create_process(argv, stdio, CREATE_NO_WINDOW);
  stdio.output.reset();  // the child's copy is the only writer left: its end is the pipe's end
  if (!started) return result;
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  // Peeking never blocks, so the deadline holds even when a grandchild keeps the pipe open.
  while (true) {
    DWORD available = 0;
    if (!::PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &available, nullptr)) break;  // every writer gone
    if (available > 0) {
      DWORD n = 0;
      if (!::ReadFile(read_end.get(), buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr) || n == 0) break;
      result.output.append(buffer, n);
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      ::TerminateProcess(started->process.get(), 1);
      break;
    }
    // Ended, with nothing more in the pipe than what the peek saw.
    if (::WaitForSingleObject(started->process.get(), 10) == WAIT_OBJECT_0) {
      if (::PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) continue;
      break;
    }
  }
  ::WaitForSingleObject(started->process.get(), INFINITE);
  DWORD code = 0;
  if (!result.timed_out && ::GetExitCodeProcess(started->process.get(), &code)) result.exit_code = static_cast<int>(code);
  return result;
}

bool spawn_detached(const std::vector<std::string>& argv) {
  ChildStdio stdio{open_null(GENERIC_READ), open_null(GENERIC_WRITE)};
  return create_process(argv, stdio, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP).has_value();
}

// Ends the process itself at once; what it started stays in its owner's job, which the owner's
// stop() ends.
void terminate_process_group(pid_t leader) {
  if (leader <= 0) return;
  OsHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(leader)));
  if (process) ::TerminateProcess(process.get(), 1);
}

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, Tether tether) {
  OsHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return std::nullopt;
  if (tether == Tether::program) {
    // The job handle is the program's alone; when the program ends, however it ends, the system
    // closes it and the job's processes are killed.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
      return std::nullopt;
  }
  ChildStdio stdio{open_null(GENERIC_READ), open_null(GENERIC_WRITE)};
  // Suspended until it is in the job, so nothing it starts escapes the job. A group of its own
  // and no console: a Ctrl+C in the program's console reaches only the program.
  auto started = create_process(argv, stdio, CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP);
  if (!started) return std::nullopt;
  if (!::AssignProcessToJobObject(job.get(), started->process.get())) {
    ::TerminateProcess(started->process.get(), 1);
    return std::nullopt;
  }
  ::ResumeThread(started->thread.get());
  return ChildProcess(static_cast<pid_t>(started->pid), std::move(started->process), std::move(job));
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    process_ = std::move(other.process_);
    job_ = std::move(other.job_);
  }
  return *this;
}

bool ChildProcess::running() {
  return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

// A console program without a console has no polite way to be asked to end: the child and
// everything it started end together, at once, with the job. `grace` bounds the wait for the
// system to report the child ended.
void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (!job_ && !process_) return;
  if (job_) ::TerminateJobObject(job_.get(), 1);
  if (process_) {
    if (!job_) ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), static_cast<DWORD>(grace.count()));
  }
  process_.reset();
  job_.reset();
  pid_ = -1;
}

}  // namespace kiosdeck::platform
