#include "history/history_removal.h"

#include <fmt/format.h>

#include "database/connection.h"
#include "history/history_table.h"

namespace kiosdeck::history {

void delete_profile_points(std::span<const std::string> keys) {
  if (keys.empty()) return;
  std::string placeholders;
  for (std::size_t i = 0; i < keys.size(); ++i) placeholders += i == 0 ? "?" : ", ?";
  database::with_connection([&](database::Cursor& cursor) {
    if (!history_table_exists(cursor)) return;
    cursor.execute(fmt::format("DELETE FROM ProfileHistory WHERE ProfileId IN ({})", placeholders),
                   database::Value(std::vector<database::Value>(keys.begin(), keys.end())));
  });
}

}  // namespace kiosdeck::history
