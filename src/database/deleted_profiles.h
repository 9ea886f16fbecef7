#pragma once
#include <cstdint>
#include <vector>

#include "database/row.h"

namespace kiosdeck::database {

// The profiles this program has deleted while it runs. A status refresh that was under way when
// its profile went away asks here, not the database, whether to announce it: a database look-up
// for every check would cost more CPU than the rest of the check's own bookkeeping.
// A row removed by another program is not known here; the page's own guard covers that case.
namespace deleted_profiles {

// Before the rows are deleted, so a refresh never misses a deletion that has already begun.
void mark(const std::vector<Value>& keys);
// A row stored again under an id (an insert with an explicit Id, or a new database).
void forget(const Value& key);
bool contains(const Value& key);

}  // namespace deleted_profiles
}  // namespace kiosdeck::database
