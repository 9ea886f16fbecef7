// The platform layer's Windows side, run under Wine. The test program is also its own helper:
// copied under another name it plays that program (see helper_main).
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "platform/browser_profile_lock.h"
#include "platform/desktop.h"
#include "platform/executables.h"
#include "platform/file_moves.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/ports.h"
#include "platform/os_handle.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "support/temp_dir.h"

using namespace kiosdeck;
using kiosdeck::testing::read_file;
using kiosdeck::testing::ScopedEnv;
using kiosdeck::testing::TempDir;
using kiosdeck::testing::write_file;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Converts UTF-16 to UTF-8 in two passes: the first call, with no buffer, returns the byte count
// needed, and the second fills a string of exactly that size. Because the length is passed
// explicitly, no terminating null lands in the string, and an empty view gives an empty string.
std::string utf8(std::wstring_view wide) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
  return text;
}

// The arguments as the C runtime's parser splits the command line.
std::vector<std::string> split_command_line(const std::wstring& line) {
  int count = 0;
  // The test round-trips quoted_command_line through this split. The returned block is one
  // allocation that the LocalFree below releases.
  wchar_t** words = ::CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(utf8(words[i]));
  ::LocalFree(words);
  return args;
}

// Path of the running executable. main uses its file name to pick a helper role, and helper()
// copies this same file.
fs::path self() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return fs::path(std::wstring(buffer, length));
}

// A copy of this program under `name` in `folder`: it then plays that helper.
fs::path helper(const TempDir& folder, const std::string& name) {
  // main dispatches on the file name, so the copy runs helper_main instead of the tests.
  // overwrite_existing lets the same name be made again in a folder.
  const auto copy = folder.path() / name;
  fs::copy_file(self(), copy, fs::copy_options::overwrite_existing);
  return copy;
}

// Opens with SYNCHRONIZE only and waits zero milliseconds. WAIT_TIMEOUT means the process object
// is not yet signalled, so it is still running. A pid that can no longer be opened counts as
// ended.
bool process_alive(DWORD pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return false;
  const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return alive;
}

// Polls every 20 ms. It returns false only when the deadline has passed and the process is still
// alive.
bool ends_within(DWORD pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (process_alive(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The number a helper wrote into `file` once it is there.
DWORD wait_for_number(const fs::path& file) {
  // 500 tries at 20 ms gives about 10 seconds. The helper writes the number followed by "\n", so a
  // file caught mid-write without its newline is read again. A result of 0 means the wait timed
  // out, and callers assert against that.
  for (int i = 0; i < 500; ++i) {
    const std::string text = read_file(file);
    if (!text.empty() && text.back() == '\n') return static_cast<DWORD>(std::stoul(text));
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

}  // namespace

TEST(WindowsFolders, FromTheEnvironmentAndTheProgramsOwnFile) {
  TempDir data, temp;
  {
    // Each block limits the ScopedEnv lifetimes, so the second block sees APPDATA and TEMP unset.
    ScopedEnv appdata("APPDATA", data.path().string()), temp_env("TEMP", temp.path().string());
    EXPECT_EQ(platform::app_data_folder(), data.path());
    EXPECT_EQ(platform::temp_folder(), temp.path());
  }
  {
    // Unset: the user's own folders, never an empty path.
    ScopedEnv appdata("APPDATA", nullptr), temp_env("TEMP", nullptr);
    EXPECT_TRUE(platform::app_data_folder().is_absolute());
    EXPECT_TRUE(platform::temp_folder().is_absolute());
  }
  // The program's own folder is the folder of the running test binary.
  EXPECT_EQ(platform::executable_folder(), self().parent_path());
}

TEST(WindowsExecutables, DriverNamesAndPathSearchWithExtensions) {
  // The driver and archive names are fixed for this platform, and the test checks them by value.
  EXPECT_EQ(platform::DRIVER_FILE_NAME, "chromedriver.exe");
  EXPECT_EQ(platform::DRIVER_ARCHIVE_NAME, "chromedriver_win32.zip");
  EXPECT_EQ(platform::TESTING_BUILDS_PLATFORM, "win64");
  TempDir a, b;
  write_file(a / "tool.exe", "x");
  write_file(b / "tool.cmd", "x");
  // PATH lists a before b, which is why the bare name yields tool.exe first. PATHEXT supplies the
  // extensions tried for a name that has none.
  ScopedEnv path("PATH", a.path().string() + ";" + b.path().string()), pathext("PATHEXT", std::string(".exe;.cmd"));
  const std::vector<fs::path> both{a / "tool.exe", b / "tool.cmd"};
  EXPECT_EQ(platform::find_on_path("tool"), both);
  // A name that already has an extension is matched only as given.
  EXPECT_EQ(platform::find_on_path("tool.cmd"), std::vector<fs::path>{b / "tool.cmd"});
  // A name with a relative path part finds nothing, even though ..\tool.exe could resolve from one
  // of the folders.
  EXPECT_TRUE(platform::find_on_path("..\\tool").empty());
  EXPECT_TRUE(platform::find_on_path("missing").empty());
  EXPECT_FALSE(platform::running_as_root());
}

// `where chrome` first, then Chrome's usual install folders; nothing when neither has it.
TEST(WindowsExecutables, ChromeFromWhereThenTheInstallFolders) {
  TempDir tools, listed, program_files, local;
  // The where.exe copy is found on PATH. It prints KIOSDECK_TEST_WHERE_OUTPUT, or exits 1 when
  // that variable is unset.
  helper(tools, "where.exe");
  write_file(listed / "chrome.exe", "x");
  const auto installed = program_files.path() / "Google" / "Chrome" / "Application" / "chrome.exe";
  fs::create_directories(installed.parent_path());
  write_file(installed, "x");
  ScopedEnv path("PATH", tools.path().string()), pathext("PATHEXT", std::string(".EXE"));
  // ProgramFiles(x86) is unset and LOCALAPPDATA points at an empty folder, so only ProgramFiles
  // can supply the installed copy.
  ScopedEnv x86("ProgramFiles(x86)", nullptr), local_app("LOCALAPPDATA", local.path().string());
  {
    // Two lines of output: the first one is expected as the answer, not the second.
    ScopedEnv found("KIOSDECK_TEST_WHERE_OUTPUT", (listed / "chrome.exe").string() + "\r\n" + "C:\\other\\chrome.exe\r\n");
    ScopedEnv files("ProgramFiles", program_files.path().string());
    EXPECT_EQ(platform::locate_chrome(), listed / "chrome.exe");
  }
  {
    ScopedEnv not_found("KIOSDECK_TEST_WHERE_OUTPUT", nullptr);
    ScopedEnv files("ProgramFiles", program_files.path().string());
    EXPECT_EQ(platform::locate_chrome(), installed);
  }
  {
    ScopedEnv not_found("KIOSDECK_TEST_WHERE_OUTPUT", nullptr);
    // tools has no install subfolder, and where fails, so nothing is found.
    ScopedEnv files("ProgramFiles", tools.path().string());
    EXPECT_EQ(platform::locate_chrome(), std::nullopt);
  }
}

TEST(WindowsProcess, CommandLineGivesBackEveryArgumentExactly) {
  // The cases cover a program path with a space, an empty argument, embedded quotes, backslashes
  // before a quote and at the end, shell characters that must pass literally, non-ASCII text and a
  // tab.
  const std::vector<std::vector<std::string>> cases = {
      {"prog", "plain"},
      {"C:\\Program Files\\x.exe", "a b", ""},
      {"prog", "say \"hi\"", "\\\\server\\share\\", "trailing\\"},
      {"prog", "a\\\\\"b", "\"", "\\"},
      {"prog", "& echo x", "| del *", "%PATH%", "^", "<in", ">out"},
      {"prog", "ünïcödé", "tab\there"},
  };
  for (const auto& argv : cases) EXPECT_EQ(split_command_line(platform::quoted_command_line(argv)), argv);
}

TEST(WindowsProcess, RunsAnArgumentVectorAndCapturesItsOutput) {
  TempDir tools;
  const auto echo = helper(tools, "argv_echo.exe").string();
  // argv_echo prints each argument after its own name followed by '|', and exits with the argument
  // count, so these five arguments give 5.
  const auto r = platform::run_and_capture({echo, "a b", "& echo x", "%PATH%", "\"q\"", "back\\slash\\"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.output, "a b|& echo x|%PATH%|\"q\"|back\\slash\\|");

  // Found on PATH by name; the error stream is captured with the output.
  ScopedEnv path("PATH", tools.path().string());
  // With "--stderr" first, the helper writes to the error stream. The exit code 2 and the captured
  // text show both streams are collected.
  const auto found = platform::run_and_capture({"argv_echo", "--stderr", "x"});
  EXPECT_EQ(found.exit_code, 2);
  EXPECT_EQ(found.output, "--stderr|x|");

  EXPECT_FALSE(platform::run_and_capture({(tools.path() / "missing.exe").string()}).started);
  EXPECT_FALSE(platform::run_and_capture({"missing-program"}).started);

  const auto sleeper = helper(tools, "sleeper.exe").string();
  const auto started = std::chrono::steady_clock::now();
  // The sleeper would run 30 s. With a 300 ms limit the result reports timed_out with exit_code
  // -1, and the 5 s bound shows the call did not wait for the sleeper.
  const auto slow = platform::run_and_capture({sleeper}, 300ms);
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(slow.exit_code, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// The child and what it started end together, whether stopped or left by a killed owner.
TEST(WindowsProcess, ChildAndItsChildrenEndWithTheJob) {
  TempDir tools;
  const auto parent = helper(tools, "parent.exe").string();
  helper(tools, "sleeper.exe");
  DWORD child_pid = 0, grandchild_pid = 0;
  {
    // parent.exe starts a sleeper with Tether::none and writes its pid to grandchild.txt. Leaving
    // this block destroys child, after which both pids must end.
    auto child = platform::ChildProcess::start({parent, (tools / "grandchild.txt").string()});
    ASSERT_TRUE(child);
    child_pid = static_cast<DWORD>(child->pid());
    grandchild_pid = wait_for_number(tools / "grandchild.txt");
    ASSERT_NE(grandchild_pid, 0u);
    EXPECT_TRUE(child->running());
    EXPECT_TRUE(process_alive(grandchild_pid));
  }
  EXPECT_TRUE(ends_within(child_pid, 2s));
  EXPECT_TRUE(ends_within(grandchild_pid, 2s));

  // A program holding a tethered child is killed outright: the system closes its job handle.
  const auto owner = helper(tools, "tether_owner.exe").string();
  // tether_owner.exe starts its sleeper with Tether::program instead.
  auto owner_process = platform::ChildProcess::start({owner, (tools / "tethered.txt").string()});
  ASSERT_TRUE(owner_process);
  const DWORD tethered_pid = wait_for_number(tools / "tethered.txt");
  ASSERT_NE(tethered_pid, 0u);
  EXPECT_TRUE(process_alive(tethered_pid));
  {
    // TerminateProcess runs none of the owner's own cleanup, so only the system closing its
    // handles can end the tethered sleeper.
    const HANDLE handle = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(owner_process->pid()));
    ASSERT_TRUE(handle);
    ::TerminateProcess(handle, 9);
    ::CloseHandle(handle);
  }
  EXPECT_TRUE(ends_within(tethered_pid, 5s));
}

TEST(WindowsFiles, ReplaceIsWholeAndLeavesNothingBehind) {
  TempDir dir;
  const auto target = dir / "session.kds";
  platform::replace_file_atomically(target, "first");
  const auto before = platform::file_identity(target);
  ASSERT_TRUE(before);
  // A reader that holds the file for a moment (a virus scanner, another read) delays the replace
  // instead of failing it.
  const HANDLE reader = ::CreateFileW(target.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // Closes the reader after 50 ms, so the replace starts while the handle is still open.
  std::thread release([reader] {
    std::this_thread::sleep_for(50ms);
    ::CloseHandle(reader);
  });
  platform::replace_file_atomically(target, std::string(100000, 'x'));
  release.join();
  EXPECT_EQ(platform::read_file_bounded(target, 1 << 20), std::string(100000, 'x'));
  const auto after = platform::file_identity(target);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->regular);
  EXPECT_EQ(after->size, 100000u);
  // A different identity shows the content arrived as a new file, not as a rewrite in place.
  EXPECT_NE(after->inode, before->inode);
  EXPECT_GT(after->mtime_seconds, 1600000000);
  // Only session.kds remains, so no temporary file is left from either replace.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  // A folder in the way: an error, and no temporary file left.
  fs::create_directory(dir / "folder");
  EXPECT_THROW(platform::replace_file_atomically(dir / "folder", "x"), platform::FileError);
  // Two entries: session.kds and the folder, with nothing added by the failed replace.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(WindowsFiles, BoundedReadErrorsAsOnEverySystem) {
  TempDir dir;
  write_file(dir / "big", std::string(10, 'b'));
  fs::create_directory(dir / "folder");
  const struct {
    fs::path file;
    int error;
  } cases[] = {{dir / "missing", ENOENT}, {dir / "folder", EISDIR}, {dir / "big", EFBIG}};
  for (const auto& c : cases) {
    try {
      platform::read_file_bounded(c.file, 5);
      ADD_FAILURE() << c.file;
    } catch (const platform::FileError& e) {
      EXPECT_EQ(e.code().value(), c.error) << c.file;
    }
  }
  // The limit is inclusive: 10 bytes with a limit of 10 succeeds.
  EXPECT_EQ(platform::read_file_bounded(dir / "big", 10), std::string(10, 'b'));
}

TEST(WindowsFiles, MovesTemporaryFilesAndModes) {
  TempDir dir;
  fs::path made;
  {
    // Two files with the same prefix and suffix still get distinct names, and each exists as soon
    // as it is constructed.
    platform::TempFile a(dir.path(), "kiosdeck-", ".xlsx"), b(dir.path(), "kiosdeck-", ".xlsx");
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(a.path().extension(), ".xlsx");
    EXPECT_TRUE(fs::exists(a.path()));
    made = a.path();
    write_file(a.path(), "new");
    write_file(dir / "old", "old");
    platform::move_into_place(a.path(), dir / "old");
    EXPECT_EQ(read_file(dir / "old"), "new");
  }
  // After the move and the end of the block, nothing is left under the temporary name.
  EXPECT_FALSE(fs::exists(made));
  write_file(dir / "x.tmp-1", "");
  write_file(dir / "keep", "");
  // The predicate sees bare file names. The result counts the files removed, here only x.tmp-1.
  EXPECT_EQ(platform::remove_files_named(dir.path(), [](std::string_view name) { return name.ends_with(".tmp-1"); }), 1u);
  EXPECT_TRUE(fs::exists(dir / "keep"));
  // A missing folder gives 0 rather than an error.
  EXPECT_EQ(platform::remove_files_named(dir / "none", [](std::string_view) { return true; }), 0u);

  // A mode without write bits maps to the read-only attribute, and 0644 clears it. A missing file
  // reports false.
  EXPECT_TRUE(platform::set_file_mode(dir / "keep", 0444));
  EXPECT_TRUE(::GetFileAttributesW((dir / "keep").wstring().c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(platform::set_file_mode(dir / "keep", 0644));
  EXPECT_FALSE(::GetFileAttributesW((dir / "keep").wstring().c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(platform::set_file_mode(dir / "missing", 0644));
}

// Chrome holds `lockfile` open without sharing while it uses the folder.
TEST(WindowsBrowserLock, LockfileHeldWithoutSharing) {
  TempDir profile;
  EXPECT_FALSE(platform::browser_profile_in_use(profile.path()));
  // Share mode 0 denies every other open while this handle lives.
  const HANDLE lock = ::CreateFileW((profile / "lockfile").wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(platform::browser_profile_in_use(profile.path()));
  // While the file is held, no holder process is reported.
  EXPECT_EQ(platform::browser_profile_lock_holder(profile.path()), std::nullopt);
  ::CloseHandle(lock);
  EXPECT_FALSE(platform::browser_profile_in_use(profile.path()));  // left by a browser that ended
  // With no browser holding the profile, there is nothing to end, so the call reports false.
  EXPECT_FALSE(platform::end_browser_left_on(profile.path()));
}

TEST(WindowsDesktop, OnlyWebAddressesAreOpenedAndPortsAreFree) {
  // Neither a local program path nor a file: address is opened.
  EXPECT_FALSE(platform::open_url("C:\\Windows\\System32\\cmd.exe"));
  EXPECT_FALSE(platform::open_url("file:///C:/Windows/System32/cmd.exe"));
  EXPECT_GT(platform::free_loopback_port(), 0);
}

// Written by the event thread and read by the test thread, hence atomic.
std::atomic<int> console_signal{0};
void record_console_signal(int signal) { console_signal.store(signal); }

// Each console event as the system raises it: a new thread in the process at the console's control
// routine. Closing the window (and logging off, shutting down) ends the process as soon as the
// handlers return, so that thread must stay until the program has ended itself. Last in this file:
// the closing event's thread stays for the rest of the run.
TEST(WindowsConsole, EventsAskForTheShutdownAndClosingHoldsTheProcessUntilItEnds) {
  platform::install_interrupt_handler(record_console_signal);
  // The thread start address is looked up by name. Starting a thread there with the event code as
  // its parameter does what the existing comment says the system does for a console event.
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  ASSERT_NE(routine, nullptr);
  // Clears console_signal first, so each check sees only this event's signal. The event code
  // travels as the thread parameter through the pointer cast.
  const auto raise = [&](DWORD event) {
    console_signal.store(0);
    return platform::OsHandle(
        ::CreateThread(nullptr, 0, routine, reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr));
  };
  // Ctrl+C and Ctrl+Break both arrive as SIGINT, and their threads return within 5 s.
  for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
    const auto thread = raise(event);
    ASSERT_TRUE(thread);
    EXPECT_EQ(::WaitForSingleObject(thread.get(), 5000), WAIT_OBJECT_0) << "event " << event;
    EXPECT_EQ(console_signal.load(), SIGINT) << "event " << event;
  }
  const auto closing = raise(CTRL_CLOSE_EVENT);
  ASSERT_TRUE(closing);
  // Polls up to 250 × 20 ms = 5 s for the handler to record SIGTERM.
  for (int i = 0; i < 250 && console_signal.load() == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(console_signal.load(), SIGTERM);
  // The thread is still running after 1 s, which shows the closing handler holds it instead of
  // returning.
  EXPECT_EQ(::WaitForSingleObject(closing.get(), 1000), WAIT_TIMEOUT);
}

namespace {

// The helper programs this test runs, chosen by the name the copy was given.
int helper_main(const std::string& name) {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  // Index 0 is the program name and is skipped, so args holds only the real arguments.
  for (int i = 1; i < count; ++i) args.push_back(utf8(words[i]));
  ::LocalFree(words);
  if (name == "argv_echo.exe") {
    // "--stderr" counts only as the first argument, and it is echoed itself. The exit code is the
    // number of arguments.
    const bool to_error = !args.empty() && args.front() == "--stderr";
    for (const auto& arg : args) std::fprintf(to_error ? stderr : stdout, "%s|", arg.c_str());
    return static_cast<int>(args.size());
  }
  if (name == "where.exe") {
    // The variable's value is printed verbatim. When it is unset, exit code 1 stands for not
    // found.
    const char* output = std::getenv("KIOSDECK_TEST_WHERE_OUTPUT");
    if (!output) return 1;
    std::fputs(output, stdout);
    return 0;
  }
  if (name == "sleeper.exe") {
    ::Sleep(30000);
    return 0;
  }
  // Starts a sleeper and writes its process id to the file named by the argument, then waits.
  if (name == "parent.exe" || name == "tether_owner.exe") {
    // The sleeper is expected beside this copy, as the test copies sleeper.exe into the same
    // folder.
    const auto sleeper = (self().parent_path() / "sleeper.exe").string();
    auto child = platform::ChildProcess::start(
        {sleeper}, name == "tether_owner.exe" ? platform::Tether::program : platform::Tether::none);
    // Returns 3 when the start fails or no file argument was given.
    if (!child || args.empty()) return 3;
    // The trailing newline is what wait_for_number waits for before it parses the pid.
    std::ofstream(fs::path(args.front())) << child->pid() << "\n";
    ::Sleep(30000);
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = self().filename().string();
  // The test binary's own name is not in this list, so it runs the tests. Each copy runs its
  // helper role.
  if (name == "argv_echo.exe" || name == "where.exe" || name == "sleeper.exe" || name == "parent.exe" ||
      name == "tether_owner.exe")
    return helper_main(name);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
