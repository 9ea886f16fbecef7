#include "history/history_removal.h"

#include <vector>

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
    const std::vector<database::SqlValue> values(keys.begin(), keys.end());
    cursor.run(fmt::format("DELETE FROM ProfileHistory WHERE ProfileId IN ({})", placeholders), values);
  });
}

}  // namespace kiosdeck::history
