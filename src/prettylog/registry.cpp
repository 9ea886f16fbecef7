// The log registry: the process-wide set of named loggers and the one file handler.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "encryption/hex.h"
#include "prettylog/formatter.h"
#include "prettylog/logger.h"
#include "prettylog/setup.h"

namespace kiosdeck::prettylog {
namespace {

constexpr std::string_view DEFAULT_LOG_PASSPHRASE_HEX =
    "9e4b17d2a85c03f6e1b749a2d06c58e3f27a94c1d5b0e863a71f2c49b8d60e15";

struct FileCloser {
  void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};

struct Registry {
  std::atomic<int> top_level{static_cast<int>(Level::WARNING)};

  // Guards `loggers`; taken only to look a logger up, never while writing.
  std::mutex loggers_mutex;
  std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers;
  std::map<std::string, Level, std::less<>> fixed_levels;  // written before threads start

  // The handler lock: guards file, encrypt_exc and passphrase; held to write one record (and to
  // encipher its error details). Always the last lock taken.
  std::mutex handler_mutex;
  std::unique_ptr<std::FILE, FileCloser> file;
  // Whether `file` is set, readable without the lock: records are not composed for no file. Written
  // under handler_mutex; the write itself looks at `file` again under the lock.
  std::atomic<bool> attached{false};
  bool encrypt_exc = true;
  std::string passphrase = *encryption::hex_decode(DEFAULT_LOG_PASSPHRASE_HEX);
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

bool Logger::enabled_for(Level level) const {
  auto& reg = registry();
  if (auto it = reg.fixed_levels.find(name_); it != reg.fixed_levels.end())
    return static_cast<int>(level) >= static_cast<int>(it->second);
  return static_cast<int>(level) >= reg.top_level.load(std::memory_order_relaxed);
}

void Logger::log(Level level, std::string_view message, std::optional<std::string_view> exc_text) const {
  if (!enabled_for(level)) return;
  auto& reg = registry();
  const auto now = std::chrono::system_clock::now();
  // Many threads log at the same moments (every checker of a bot pass starts and ends together):
  // a record without error details is composed before the lock, which then covers the write alone.
  std::string line;
  if (!exc_text) {
    if (!reg.attached.load(std::memory_order_relaxed)) return;
    line = format_record_head(now, name_, level, message);
    line += '\n';
  }
  std::lock_guard lock(reg.handler_mutex);
  if (!reg.file) return;
  if (exc_text) {
    try {
      line = LoggingFormatter(reg.encrypt_exc, reg.passphrase).format(now, name_, level, message, exc_text);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Logging error: record of %s could not be formatted: %s\n", name_.c_str(), e.what());
      return;
    }
  }
  std::fwrite(line.data(), 1, line.size(), reg.file.get());
  std::fflush(reg.file.get());
}

const Logger& get_logger(std::string_view name) {
  auto& reg = registry();
  std::lock_guard lock(reg.loggers_mutex);
  auto it = reg.loggers.find(name);
  if (it == reg.loggers.end())
    it = reg.loggers.emplace(std::string(name), std::make_unique<Logger>(std::string(name))).first;
  return *it->second;
}

std::string describe_exception(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return fmt::format("{}: {}", status == 0 && demangled ? demangled.get() : mangled, error.what());
}

bool rotate_log(const std::filesystem::path& file, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return true;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  const double mib = std::round(static_cast<double>(size) / 1048576.0 * 1000.0) / 1000.0;
  if (mib <= 50.0) return true;
  auto old = file.parent_path() / (file.stem().string() + "_old" + file.extension().string());
  std::filesystem::remove(old, ec);
  std::filesystem::rename(file, old, ec);
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  return true;
}

bool setup_logging(const std::filesystem::path& file, Level level, bool encrypt_exc, std::string* error) {
  auto& reg = registry();
  reg.top_level.store(static_cast<int>(level));
  {
    std::lock_guard lock(reg.handler_mutex);
    reg.encrypt_exc = encrypt_exc;
#ifdef _WIN32
    reg.file.reset(::_wfopen(file.c_str(), L"ab"));
#else
    reg.file.reset(std::fopen(file.c_str(), "ab"));
#endif
    if (!reg.file) {
      if (error) *error = std::strerror(errno);
    }
    reg.attached.store(static_cast<bool>(reg.file));
  }
  reg.fixed_levels[std::string(WEBDRIVER_LOGGER)] = Level::INFO;
  reg.fixed_levels[std::string(HTTPCLIENT_LOGGER)] = Level::INFO;
  reg.fixed_levels[std::string(ACCESS_LOGGER)] = Level::WARNING;
  const auto& top = root();
  top.debug("");
  top.debug("Kiosdeck logging initialized");
  return static_cast<bool>(reg.file);
}

void set_log_passphrase(std::string passphrase_bytes) {
  auto& reg = registry();
  std::lock_guard lock(reg.handler_mutex);
  reg.passphrase = std::move(passphrase_bytes);
}

void shutdown_logging() {
  auto& reg = registry();
  std::lock_guard lock(reg.handler_mutex);
  reg.file.reset();
  reg.attached.store(false);
}

}  // namespace kiosdeck::prettylog
