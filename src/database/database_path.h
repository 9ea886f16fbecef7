#pragma once
#include <filesystem>

namespace kiosdeck::database {

// The database file a Connection opens when it is given none. The application sets it once at
// start-up (to APP_DATABASE) before any database work; tests point it at temporary files.
void set_database_path(std::filesystem::path file);

// The file set above; throws DatabaseError when none was set, so a forgotten start-up step is
// reported instead of creating a stray database in the working folder.
std::filesystem::path database_path();

}  // namespace kiosdeck::database
