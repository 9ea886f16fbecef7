// The profile import of a 5,000-row sheet of plain passwords, against 10,000 bare key derivations
// of the credential cipher (PBKDF2-HMAC-SHA1, 1000 iterations, 32 bytes) timed in the same run.
// The import must derive one key per plain password (the test decipher of a plain text fails
// before deriving), so the ratio shows what reading, enciphering and inserting cost on top, and
// what spreading the derivations over threads gains. Target: ratio <= 1.3.
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "database/database_path.h"
#include "database/profile_model.h"
#include "spreadsheet/password_cipher.h"
#include "spreadsheet/profile_import.h"
#include "spreadsheet/sheet_writer.h"

namespace {

constexpr int kRows = 5000;
constexpr int kBareDerivations = 10000;

std::string plain_sheet() {
  std::vector<std::vector<std::string>> rows = {{"Profile Name", "Profile Type", "Username", "Password"}};
  const char* types[] = {"shopee", "bukalapak", "tokopedia"};
  for (int i = 0; i < kRows; ++i)
    rows.push_back({"Toko " + std::to_string(i), types[i % 3], "0812" + std::to_string(10000000 + i), "sandi-rahasia-" + std::to_string(i)});
  return kiosdeck::spreadsheet::write_text_workbook("Profiles", rows);
}

void bare_derivations() {
  const std::string passphrase = "Qz3mTn8vLp2WxR6cYd9sBf4hKj7gNa5e";
  std::array<unsigned char, 32> salt{};
  std::array<unsigned char, 32> key{};
  for (int i = 0; i < kBareDerivations; ++i) {
    salt[0] = static_cast<unsigned char>(i);
    salt[1] = static_cast<unsigned char>(i >> 8);
    if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(), static_cast<int>(salt.size()), 1000,
                               static_cast<int>(key.size()), key.data()) != 1)
      throw std::runtime_error("PBKDF2 failed");
  }
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kiosdeck-import-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path database = folder / "database.db";
  const std::string sheet = plain_sheet();

  std::size_t imported = 0;
  auto import_once = [&] {
    // A fresh table each time, so every run inserts into the same state.
    fs::remove(database);
    kiosdeck::database::set_database_path(database);
    kiosdeck::database::ProfileModel::install();
    imported = kiosdeck::spreadsheet::import_profiles(sheet);
  };

  const auto medians = kiosdeck::bench::interleaved_medians_ns<2>(3, {std::function<void()>(import_once), std::function<void()>(bare_derivations)});
  fs::remove_all(folder);
  if (imported != kRows) {
    std::fprintf(stderr, "imported %zu rows, expected %d\n", imported, kRows);
    return 1;
  }

  const double import_ms = medians[0] / 1e6;
  const double bare_ms = medians[1] / 1e6;
  std::printf("sheet: %d rows, %zu bytes; cipher threads: %u\n", kRows, sheet.size(),
              kiosdeck::spreadsheet::cipher_threads_for(kRows));
  std::printf("import of the sheet:            %10.1f ms\n", import_ms);
  std::printf("%d bare PBKDF2 derivations:  %10.1f ms\n", kBareDerivations, bare_ms);
  std::printf("ratio import / bare derivations: %.3f (target <= 1.3)\n", import_ms / bare_ms);
  return 0;
}
