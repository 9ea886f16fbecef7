// The Shopee seller centre for the program's end-to-end run under Wine, in a process of its own
// beside the program: starts the program's data over (its folders in this Wine user's %APPDATA% and
// %TEMP%), writes the Shopee profile's session file, prints "origin <origin>" and serves until its
// standard input ends.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "fakes/shopee_seller_fake.h"
#include "pcookies/session_file.h"
#include "platform/folders.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: windows_program_fixture <profile id>\n");
    return 2;
  }
  const auto data = kiosdeck::platform::app_data_folder() / "KiosDeck";
  std::filesystem::remove_all(data);
  std::filesystem::remove_all(kiosdeck::platform::temp_folder() / "KiosDeck");
  kiosdeck::testing::ShopeeSellerFake shopee;
  kiosdeck::pcookies::SessionCookie record = kiosdeck::pcookies::SessionCookie();
  record["domain"] = "127.0.0.1";
  record["name"] = "SPC_CDS";
  record["path"] = "/";
  record["value"] = "cds";
  const auto sessions = data / "Sessions";
  std::filesystem::create_directories(sessions);
  kiosdeck::pcookies::save_cookies(sessions / ("session_" + std::string(argv[1]) + ".kds"), {record});
  std::cout << "origin " << shopee.origin() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
