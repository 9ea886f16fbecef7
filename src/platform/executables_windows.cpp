/*
 * Finds executables on Windows: find_on_path walks PATH with PATHEXT extensions, and locate_chrome
 * asks `where` first, then checks Chrome's usual install folders. split and is_file serve both,
 * and first_listed reads `where`'s output.
 */
#include "platform/executables.h"

#include <array>
#include <set>

#include "platform/process.h"
#include "platform/windows_support.h"

namespace kiosdeck::platform {
namespace {

std::vector<std::wstring> split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find(separator, start);
    if (end == std::wstring::npos) end = text.size();
    // Empty parts are dropped, so "a;;b;" gives {"a", "b"}; start may equal size() so a last part
    // with no separator is still taken.
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code form returns false instead of throwing on a path that cannot be read.
  return std::filesystem::is_regular_file(path, ec);
}

// The first existing file named by the lines of `where`'s output.
std::optional<std::filesystem::path> first_listed(const std::string& output) {
  std::size_t start = 0;
  while (start < output.size()) {
    auto end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) {
      std::filesystem::path candidate(windows::widen(line));
      // Lines that are not an absolute path to an existing file are skipped and the next one
      // tried.
      if (candidate.is_absolute() && is_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> find_on_path(std::string_view name) {
  std::vector<std::filesystem::path> found;
  // Separators or a drive colon mean a path rather than a bare name, so nothing is searched.
  if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos) return found;
  const std::filesystem::path base(windows::widen(name));
  std::vector<std::wstring> extensions{L""};
  // A name that has an extension is tried only as given.
  if (!base.has_extension()) {
    std::wstring pathext = windows::environment(L"PATHEXT");
    if (pathext.empty()) pathext = L".COM;.EXE;.BAT;.CMD";
    extensions = split(pathext, L';');
  }
  for (const auto& dir : split(windows::environment(L"PATH"), L';')) {
    for (const auto& extension : extensions) {
      std::filesystem::path candidate = std::filesystem::path(dir) / base;
      candidate += extension;
      // Results come in PATH order, and within one folder in PATHEXT order.
      if (is_file(candidate)) found.push_back(std::move(candidate));
    }
  }
  return found;
}

std::optional<std::filesystem::path> locate_chrome() {
  // `where` searches the working folder and PATH the way the system's shell does.
  const auto where = run_and_capture({"where", "chrome"}, std::chrono::seconds(10));
  // A failed or empty `where` falls through to the install folders.
  if (where.started && where.exit_code == 0) {
    if (auto listed = first_listed(where.output)) return listed;
  }
  // Chrome's installer does not put it on PATH: its usual folders, machine-wide first.
  static constexpr std::array<const wchar_t*, 3> roots = {L"ProgramFiles", L"ProgramFiles(x86)", L"LOCALAPPDATA"};
  for (const wchar_t* root : roots) {
    const std::wstring folder = windows::environment(root);
    if (folder.empty()) continue;
    auto candidate = std::filesystem::path(folder) / "Google" / "Chrome" / "Application" / "chrome.exe";
    if (is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// Chrome's sandbox works for administrators on Windows; no switch depends on this.
bool running_as_root() { return false; }

}  // namespace kiosdeck::platform
