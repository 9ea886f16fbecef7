/*
 * Gives tests fresh scratch folders that are removed with their contents, scoped changes to
 * environment variables, and whole-file reads and writes in binary mode. TempDir gets a unique
 * name from mkdtemp on POSIX, or from up to 100 random names on Windows. ScopedEnv records whether
 * the variable existed, so its destructor can unset it again instead of leaving it set to an empty
 * string.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <random>
#include <stdexcept>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace kiosdeck::testing {
namespace {

// Unset when `value` is null. Windows' C runtime keeps the environment that GetEnvironmentVariable
// reads in step with its own.
void set_variable(const std::string& name, const std::string* value) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  // The overwrite flag of 1 replaces any existing value.
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
#endif
}

}  // namespace

TempDir::TempDir(const std::filesystem::path& parent) {
  const auto base = parent.empty() ? std::filesystem::temp_directory_path() : parent;
#ifdef _WIN32
  std::random_device random;
  // create_directory returns false when the candidate already exists, so the loop tries another
  // random name and gives up after 100.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = base / ("kiosdeck-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no new test folder could be created");
#else
  // mkdtemp rewrites the six X's in place, so it needs a mutable copy, and that copy becomes the
  // folder's path.
  std::string pattern = (base / "kiosdeck-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::string* value) : name_(std::move(name)) {
  // getenv returning null means unset, so the destructor unsets rather than restoring an empty
  // value.
  if (const char* old = std::getenv(name_.c_str())) {
    had_value_ = true;
    old_value_ = old;
  }
  set_variable(name_, value);
}

ScopedEnv::~ScopedEnv() { set_variable(name_, had_value_ ? &old_value_ : nullptr); }

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace kiosdeck::testing
