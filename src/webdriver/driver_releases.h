#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiosdeck::webdriver {

// A driver release chosen for the browser: its version and where its archive is downloaded from.
struct DriverRelease {
  std::string version;
  std::string archive_url;
};

// The driver versions the downloads index page lists, in page order; a listing without a version
// gives an empty text (which matches no browser).
std::vector<std::string> listed_driver_versions(std::string_view page);

// The first listed version whose text begins with the browser's major version (a plain prefix
// test: the first on the page, not the highest).
std::optional<std::string> first_listed_match(const std::vector<std::string>& versions, std::string_view major);

// The storage address of a listed version's archive: <origin>/<version>/<archive name>.
std::string index_archive_url(std::string_view storage_origin, std::string_view version);

// The release of the browser's major version in the testing builds' table of the latest version of
// each milestone ({"milestones": {"<major>": {"version": ..., "downloads": {"chromedriver":
// [{"platform": ..., "url": ...}]}}}}), with this machine's platform download. Only HTTPS
// addresses are taken, so the archive is fetched with certificate checks. Nothing when the table
// has no such release; throws std::runtime_error when the text is not such a table.
std::optional<DriverRelease> testing_builds_release(std::string_view json_text, std::string_view major);

}  // namespace kiosdeck::webdriver
