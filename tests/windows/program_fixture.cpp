// The Shopee seller centre for the program's end-to-end run under Wine, in a process of its own
// beside the program: writes the Shopee profile's session file into the given data folder, prints
// "origin <origin>" and serves until its standard input ends.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "fakes/shopee_seller_fake.h"
#include "pcookies/session_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: windows_program_fixture <data folder> <profile id>\n");
    return 2;
  }
  kiosdeck::testing::ShopeeSellerFake shopee;
  kiosdeck::pcookies::CookieRecord record = kiosdeck::pcookies::CookieRecord::object();
  record["domain"] = "127.0.0.1";
  record["name"] = "SPC_CDS";
  record["path"] = "/";
  record["value"] = "cds";
  const auto sessions = std::filesystem::path(argv[1]) / "KiosDeck" / "Sessions";
  std::filesystem::create_directories(sessions);
  kiosdeck::pcookies::save_cookies(sessions / ("session_" + std::string(argv[2]) + ".kds"), {record});
  std::cout << "origin " << shopee.origin() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
