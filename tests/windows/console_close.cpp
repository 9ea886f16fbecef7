// Closes the console of a running program as far as that program can tell: it raises the event
// Windows sends when the console window is closed (CTRL_CLOSE_EVENT) in the one running process of
// the given file name, the way the system raises it. The system starts a thread in the process at
// the console's control routine (kernelbase's CtrlRoutine) with the event as its argument; that
// routine calls the program's console handlers. This does the same with CreateRemoteThread.
// System libraries sit at the same address in every process of a session, so the routine's address
// here is its address there.
//
// Under Wine without a display there is no console window to close, and GenerateConsoleCtrlEvent
// raises only Ctrl+C and Ctrl+Break; hence this helper.
//
//   windows_console_close <file name, e.g. kiosdeck.exe>
// Prints "closed <process id>" once the event is raised; exit code 1 when no single such process
// runs or the event cannot be raised.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string.h>
#include <vector>

#include "platform/os_handle.h"

namespace {

using kiosdeck::platform::OsHandle;

std::vector<DWORD> processes_named(const char* name) {
  std::vector<DWORD> found;
  const OsHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return found;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (bool more = ::Process32First(snapshot.get(), &entry); more; more = ::Process32Next(snapshot.get(), &entry))
    if (_stricmp(entry.szExeFile, name) == 0) found.push_back(entry.th32ProcessID);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: windows_console_close <file name>\n");
    return 2;
  }
  const auto found = processes_named(argv[1]);
  if (found.size() != 1) {
    std::fprintf(stderr, "%zu processes named %s run; expected one\n", found.size(), argv[1]);
    return 1;
  }
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  if (!routine) {
    std::fprintf(stderr, "kernelbase.dll has no CtrlRoutine\n");
    return 1;
  }
  const OsHandle process(::OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                           PROCESS_VM_WRITE | PROCESS_VM_READ,
                                       FALSE, found.front()));
  if (!process) {
    std::fprintf(stderr, "cannot open process %lu: error %lu\n", found.front(), ::GetLastError());
    return 1;
  }
  const OsHandle thread(::CreateRemoteThread(process.get(), nullptr, 0, routine,
                                             reinterpret_cast<void*>(static_cast<ULONG_PTR>(CTRL_CLOSE_EVENT)), 0,
                                             nullptr));
  if (!thread) {
    std::fprintf(stderr, "cannot start the control routine in process %lu: error %lu\n", found.front(),
                 ::GetLastError());
    return 1;
  }
  std::printf("closed %lu\n", found.front());
  return 0;
}
