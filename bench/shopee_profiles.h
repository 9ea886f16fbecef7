#pragma once
// Many active Shopee profiles for the benchmarks that run the real bot over them.
#include <string>
#include <thread>
#include <vector>

#include "bench_fixtures.h"
#include "configs/constants.h"
#include "database/connection.h"
#include "database/profile.h"
#include "database/profile_model.h"
#include "pcookies/session_file.h"

namespace kiosdeck::bench {

// `profiles` active Shopee profiles in the installed database, every one with a session file of 21
// cookies, written by several threads so the disk syncs overlap.
inline void store_shopee_profiles(const configs::Constants& constants, int profiles) {
  database::with_connection([&](database::Cursor& cursor) {
    for (int i = 0; i < profiles; ++i) {
      database::Profile profile;
      profile.Name = "Toko " + std::to_string(i);
      profile.Type = "shopee";
      profile.Username = "seller" + std::to_string(i);
      database::ProfileModel::insert(cursor, profile);
    }
    return 0;
  });
  const auto cookies = session_cookies(cookie("SPC_CDS", "5f1c2a9e-77aa-4b1e-9d1c-0c1b2a3d4e5f"), "SPC_X", 20);
  std::vector<std::thread> writers;
  constexpr int WRITERS = 8;
  for (int w = 0; w < WRITERS; ++w) {
    writers.emplace_back([&, w] {
      for (int id = 1 + w; id <= profiles; id += WRITERS)
        pcookies::save_cookies(constants.profile_cookie_file(std::to_string(id)), cookies);
    });
  }
  for (auto& writer : writers) writer.join();
}

}  // namespace kiosdeck::bench
