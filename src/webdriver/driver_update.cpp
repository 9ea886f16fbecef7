#include "webdriver/driver_update.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "pcookies/utf8.h"
#include "platform/executables.h"
#include "platform/file_moves.h"
#include "platform/files.h"
#include "prettylog/logger.h"
#include "webdriver/driver_archive.h"
#include "webdriver/driver_releases.h"
#include "webdriver/driver_version.h"

namespace kiosdeck::webdriver {
namespace {

using Json = nlohmann::ordered_json;

// One update at a time: two at once would remove and write the same files. The mutex guards only
// `update_running` and is held just to test or change it, never across the update's network and
// disk work; no other lock is taken while it is held.
std::mutex update_mutex;
std::condition_variable update_finished;
bool update_running = false;

// The caller's turn to update, from the end of the previous update to the end of its own.
class UpdateTurn {
 public:
  UpdateTurn() {
    std::unique_lock lock(update_mutex);
    update_finished.wait(lock, [] { return !update_running; });
    update_running = true;
  }
  ~UpdateTurn() {
    {
      std::lock_guard lock(update_mutex);
      update_running = false;
    }
    update_finished.notify_one();
  }
  UpdateTurn(const UpdateTurn&) = delete;
  UpdateTurn& operator=(const UpdateTurn&) = delete;
};

Json answer(bool success, std::string_view message) { return Json{{"success", success}, {"message", message}}; }

httpclient::HttpSession open_session(const DriverSource& source) {
  httpclient::SessionOptions options;
  options.user_agent = source.user_agent;
  options.ca_bundle = source.ca_bundle;
  // The release, the archive and the digest that vouches for it all come from checked servers:
  // a redirect to plain HTTP would let anyone on the way swap archive and digest together.
  options.https_only = true;
  options.connect_timeout = std::chrono::seconds(15);
  options.read_timeout = std::chrono::seconds(30);
  // A source that trickles bytes must not hold a request worker for ever.
  options.total_timeout = std::chrono::minutes(15);
  return httpclient::HttpSession(options);
}

// A page the lookup reads: status 200 and UTF-8 text, else std::runtime_error.
std::string fetch_text(httpclient::HttpSession& session, const std::string& url) {
  const auto reply = session.get(url);
  if (reply.status != 200) throw std::runtime_error(url + " answered " + std::to_string(reply.status));
  if (!pcookies::is_valid_utf8(reply.body)) throw std::runtime_error(url + " is not UTF-8 text");
  return reply.body;
}

struct Lookup {
  std::optional<DriverRelease> release;
  bool failed = false;  // a source could not be read: no match is then no proof there is none
};

Lookup find_release(httpclient::HttpSession& session, const DriverSource& source, const std::string& major) {
  const auto& log = prettylog::root();
  Lookup lookup;
  try {
    const auto versions = listed_driver_versions(fetch_text(session, source.index_url));
    if (auto version = first_listed_match(versions, major))
      lookup.release = DriverRelease{*version, index_archive_url(source.storage_origin, *version)};
  } catch (const std::exception& e) {
    log.warning("Driver index unreadable: {}", e.what());
    lookup.failed = true;
  }
  if (lookup.release) return lookup;
  // Newer browsers are no longer listed on the index; the vendor publishes their drivers here.
  try {
    lookup.release = testing_builds_release(fetch_text(session, source.testing_builds_url), major);
  } catch (const std::exception& e) {
    log.warning("Driver testing builds unreadable: {}", e.what());
    lookup.failed = true;
  }
  return lookup;
}

void remove_ignoring_failure(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

// The verified archive, downloaded under a temporary name and then renamed to the pending name:
// a program killed during the download leaves only a temporary file, which start-up sweeps, never
// an archive start-up would trust. Throws DownloadError.
void fetch_pending_archive(httpclient::HttpSession& session, const DriverRelease& release, const DriverFiles& files,
                           std::ostream& console, const ProgressHook& progress) {
  const std::string name = files.archive.filename().string();
  platform::TempFile download(files.folder, name + std::string(DOWNLOAD_TEMP_MARKER), "");
  download_verified(session, release.archive_url, download.path(), name, console, progress);
  // The source vouched for the bytes; an archive that is unreadable or would write outside the
  // folder is still refused, and never kept for the next start to try again.
  if (!driver_archive_is_safe(download.path()))
    throw DownloadError("the archive does not open or writes outside the folder", DownloadError::Kind::verification);
  try {
    platform::move_into_place(download.path(), files.archive);
  } catch (const platform::FileError& e) {
    throw DownloadError(e.what());
  }
}

Json run_update(const DriverSource& source, const DriverFiles& files, std::string_view browser_version,
                std::ostream& console, const ProgressHook& progress, const ServiceRelease& release_service,
                UpdateFailure& failure) {
  if (is_system_package_driver(files.executable)) return answer(false, DRIVER_FROM_SYSTEM_PACKAGE);

  const std::string major = major_version(browser_version);
  auto session = open_session(source);
  const auto lookup = find_release(session, source, major);
  if (!lookup.release) {
    if (lookup.failed) failure = UpdateFailure::source_unreachable;
    return answer(false, lookup.failed ? DRIVER_UPDATE_FAILED : DRIVER_NOT_FOUND);
  }
  const auto& release = *lookup.release;

  console << "\n"
          << "Penyesuaian chromedriver\n"
          << "Download dari: " << release.archive_url << "\n"
          << "Extract di: " << (std::filesystem::current_path() / files.folder).string() << "\n"
          << "\n"
          << std::flush;

  std::error_code ec;
  std::filesystem::create_directories(files.folder, ec);
  remove_ignoring_failure(files.archive);
  // A running driver service keeps its own copy of the file; the service is dealt with once the
  // new driver is in place.
  remove_ignoring_failure(files.executable);

  try {
    fetch_pending_archive(session, release, files, console, progress);
  } catch (const DownloadError& e) {
    prettylog::root().warning("Driver download failed: {}", e.what());
    failure = e.kind() == DownloadError::Kind::verification ? UpdateFailure::not_verified : UpdateFailure::download_failed;
    return answer(false, DRIVER_UPDATE_FAILED);
  }
  if (!unpack_driver_archive(files.archive, files.folder)) return answer(true, DRIVER_RESTART_TO_FINISH);
  // An open browser's service still runs the old driver, and every browser opened through it
  // would too: until a restart, the update is not done.
  if (release_service && !release_service()) return answer(true, DRIVER_RESTART_TO_FINISH);

  Json result = answer(true, DRIVER_UPDATED);
  result["data"] = Json{{"version", release.version},
                        {"browser_version", major},
                        {"need_update", major_version(release.version) != major}};
  return result;
}

}  // namespace

std::string_view update_failure_key(UpdateFailure failure) {
  switch (failure) {
    case UpdateFailure::none: return "";
    case UpdateFailure::source_unreachable: return "source_unreachable";
    case UpdateFailure::download_failed: return "download_failed";
    case UpdateFailure::not_verified: return "not_verified";
    case UpdateFailure::unexpected: return "unexpected";
  }
  return "";
}

Json update_chromedriver(const DriverSource& source, const DriverFiles& files, std::string_view browser_version,
                         std::ostream& console, const ProgressHook& progress, const ServiceRelease& release_service,
                         UpdateFailure* failure) {
  const UpdateTurn turn;
  UpdateFailure why = UpdateFailure::none;
  Json result;
  try {
    result = run_update(source, files, browser_version, console, progress, release_service, why);
  } catch (const std::exception& e) {
    prettylog::root().warning("Driver update failed: {}", e.what());
    why = UpdateFailure::unexpected;
    result = answer(false, DRIVER_UPDATE_FAILED);
  }
  if (failure) *failure = why;
  return result;
}

}  // namespace kiosdeck::webdriver
