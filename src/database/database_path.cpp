#include "database/database_path.h"

#include <sqlite3.h>

#include <mutex>

#include "database/error.h"

namespace kiosdeck::database {
namespace {

struct DefaultPath {
  // Guards `file`. A leaf lock: nothing else is taken while it is held.
  std::mutex mutex;
  std::filesystem::path file;
};

DefaultPath& default_path() {
  static DefaultPath instance;
  return instance;
}

}  // namespace

void set_database_path(std::filesystem::path file) {
  auto& state = default_path();
  std::lock_guard lock(state.mutex);
  state.file = std::move(file);
}

std::filesystem::path database_path() {
  auto& state = default_path();
  std::lock_guard lock(state.mutex);
  if (state.file.empty()) throw DatabaseError(SQLITE_MISUSE, "the database file has not been set");
  return state.file;
}

}  // namespace kiosdeck::database
