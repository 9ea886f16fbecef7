/*
 * Reads Linux /proc to answer questions about processes: proc_stat parses a process's stat line
 * for its state, parent and group, command_line splits cmdline at NUL bytes, and all_processes
 * lists /proc's numeric entries. process_running and group_running build on proc_stat and count
 * states 'Z' and 'X' as ended; group_running reads the stat of every process. A vanished or
 * unreadable process reads as empty, giving nullopt or an empty vector.
 */
#include "platform/proc_table.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kiosdeck::platform {
namespace {

// A file that cannot be opened yields an empty string.
std::string read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<ProcStat> proc_stat(pid_t pid) {
  const std::string text = read_whole("/proc/" + std::to_string(pid) + "/stat");
  // "pid (comm) state ppid pgrp ...": the command name may hold spaces and parentheses, so the
  // fields are counted from the last ')'.
  const auto close = text.rfind(')');
  // A space and the state character must follow ')'; a shorter text is an empty or truncated read.
  if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
  ProcStat stat;
  const char* p = text.data() + close + 2;
  const char* end = text.data() + text.size();
  stat.state = *p++;
  // Filled in order with the parent (ppid) and the group (pgrp), the two fields after the state.
  long values[2] = {};
  for (long& value : values) {
    while (p < end && *p == ' ') ++p;
    const auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc()) return std::nullopt;
    p = next;
  }
  stat.parent = static_cast<pid_t>(values[0]);
  stat.group = static_cast<pid_t>(values[1]);
  return stat;
}

bool process_running(pid_t pid) {
  if (pid <= 0) return false;
  const auto stat = proc_stat(pid);
  return stat && stat->state != 'Z' && stat->state != 'X';
}

std::vector<std::string> command_line(pid_t pid) {
  const std::string text = read_whole("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    args.push_back(text.substr(start, end - start));
    // A trailing NUL only ends the last argument: "a\0b\0" gives two arguments, not a third empty
    // one.
    start = end + 1;
  }
  return args;
}

std::vector<pid_t> all_processes() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    long pid = 0;
    const auto [next, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Only wholly numeric, positive names are processes, so "self" or "1a" are skipped.
    if (error == std::errc() && next == name.data() + name.size() && pid > 0) pids.push_back(static_cast<pid_t>(pid));
  }
  return pids;
}

bool group_running(pid_t group) {
  if (group <= 0) return false;
  for (const pid_t pid : all_processes()) {
    const auto stat = proc_stat(pid);
    if (stat && stat->group == group && stat->state != 'Z' && stat->state != 'X') return true;
  }
  return false;
}

}  // namespace kiosdeck::platform
