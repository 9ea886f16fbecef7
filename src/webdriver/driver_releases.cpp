/*
 * Turns the two published driver listings into a release choice. Versions are scraped from the
 * index page's links and matched by prefix against the browser's major version. The testing
 * builds' JSON table is read by milestone, then by platform and HTTPS address.
 */
#include "webdriver/driver_releases.h"

#include <stdexcept>

#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "platform/executables.h"

namespace kiosdeck::webdriver {

std::vector<std::string> listed_driver_versions(std::string_view page) {
  // Captures the link text after "ChromeDriver ", at most 100 digits and dots; FindAndConsume
  // moves past each match, so every link is collected in order.
  static const re2::RE2 pattern(R"(\"_blank\">ChromeDriver ([0-9.]{1,100})?</a>)");
  std::vector<std::string> versions;
  re2::StringPiece rest(page.data(), page.size());
  std::string version;
  while (re2::RE2::FindAndConsume(&rest, pattern, &version)) versions.push_back(version);
  return versions;
}

std::optional<std::string> first_listed_match(const std::vector<std::string>& versions, std::string_view major) {
  // An empty major would prefix-match every version, so it matches none; "114" takes
  // "114.0.5735.90".
  if (major.empty()) return std::nullopt;
  for (const auto& version : versions)
    if (version.starts_with(major)) return version;
  return std::nullopt;
}

std::string index_archive_url(std::string_view storage_origin, std::string_view version) {
  return std::string(storage_origin) + "/" + std::string(version) + "/" + std::string(platform::DRIVER_ARCHIVE_NAME);
}

std::optional<DriverRelease> testing_builds_release(std::string_view json_text, std::string_view major) {
  // Text that is not JSON makes nlohmann's parse throw.
  const auto table = nlohmann::json::parse(json_text.begin(), json_text.end());
  if (!table.is_object() || !table.contains("milestones") || !table["milestones"].is_object())
    throw std::runtime_error("the testing builds' table has no milestones");
  const auto& milestones = table["milestones"];
  const auto found = milestones.find(std::string(major));
  if (found == milestones.end() || !found->is_object()) return std::nullopt;
  const auto& milestone = *found;
  // A missing or non-string version reads as empty, which ends the lookup with nothing.
  const auto version = milestone.value("version", nlohmann::json()).is_string() ? milestone["version"].get<std::string>() : "";
  if (version.empty()) return std::nullopt;
  const auto downloads = milestone.value("downloads", nlohmann::json::object());
  if (!downloads.is_object() || !downloads.contains("chromedriver") || !downloads["chromedriver"].is_array())
    return std::nullopt;
  for (const auto& download : downloads["chromedriver"]) {
    if (!download.is_object() || download.value("platform", nlohmann::json()) != platform::TESTING_BUILDS_PLATFORM)
      continue;
    const auto url = download.value("url", nlohmann::json());
    if (url.is_string() && url.get<std::string>().starts_with("https://")) return DriverRelease{version, url.get<std::string>()};
  }
  return std::nullopt;
}

}  // namespace kiosdeck::webdriver
