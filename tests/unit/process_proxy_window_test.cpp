// A controlled browser started through a proxy, against Debian's Chromium and ChromeDriver and a
// loopback tinyproxy with Basic authentication: the proxy's challenge is answered without the
// password ever reaching a command line nor any web site, a refused password refuses the window,
// and a SOCKS proxy with a password is refused before any browser starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "configs/constants.h"
#include "fakes/fake_http_server.h"
#include "process/process_table.h"
#include "support/process_list.h"
#include "support/temp_dir.h"
#include "support/test_browser.h"
#include "support/loopback_proxies.h"

using namespace kiosdeck;
using namespace kiosdeck::testing;

namespace {

// A distinctive value, so finding it in any process's command line can only mean it was passed
// there.
constexpr const char* PASSWORD = "Rahasia-9f2c71";
constexpr const char* SELLER_PAGE = "<!doctype html><title>Seller Centre</title><p>toko</p>";

// Every command line of the machine that holds `text`.
std::vector<std::string> command_lines_holding(const std::string& text) {
  std::vector<std::string> found;
  std::error_code ec;
  // Errors are reported through ec instead of being thrown; entries of /proc that are not
  // processes have no cmdline, read as empty and never match.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    // The arguments in cmdline are separated by NUL bytes, so a search for one whole argument,
    // such as the proxy address, still finds it.
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(text) != std::string::npos) found.push_back(entry.path().filename().string());
  }
  return found;
}

class ProxyWindow : public ::testing::Test {
 protected:
  // The server, the proxy and the environment last for the whole suite; each test only starts and
  // stops browsers against them.
  static void SetUpTestSuite() {
    temp_ = std::make_unique<TempDir>();
    // Chrome never sends loopback addresses through a proxy unless told to.
    extra_args_ = std::make_unique<ScopedEnv>(process::EXTRA_ARGS_VARIABLE,
                                              std::string(TEST_BROWSER_ARGS) + " --proxy-bypass-list=<-loopback>");
    configs::Constants c = configs::build_constants();
    c.CHROME_PROFILES_DIR = temp_->path() / "Chrome";
    c.CHROMEDRIVER_PATH = "/usr/bin/chromedriver";
    c.CHROME_BINARY = "/usr/bin/chromium";
    configs::set_constants(c);
    seller_ = std::make_unique<FakeHttpServer>();
    seller_->on("GET", "/", FakeReply::text(200, SELLER_PAGE));
    seller_->on("GET", "/favicon.ico", FakeReply::text(404, ""));
    // The seller's own Basic challenge, used to show that the proxy's credentials are not sent in
    // answer to it.
    seller_->on("GET", "/members", FakeReply::text(401, "<!doctype html><title>Members only</title>")
                                       .with_header("WWW-Authenticate", "Basic realm=\"members\""));
    std::filesystem::create_directories(temp_->path() / "proxy");
    proxy_ = std::make_unique<Tinyproxy>(temp_->path() / "proxy", "penjual", PASSWORD);
  }
  static void TearDownTestSuite() {
    // The driver stops first, while the proxy and the seller still answer; the temporary folder
    // that holds the profiles goes last.
    process::stop_service();
    proxy_.reset();
    seller_.reset();
    extra_args_.reset();
    temp_.reset();
  }
  // Every test begins with the driver stopped, so a browser left over from one test is never
  // reused by the next.
  void TearDown() override { process::stop_service(); }

  static process::BrowserLaunch launch_through(std::string scheme, std::string user, std::string password) {
    // Only the scheme and the credentials vary between tests; the loopback host and the proxy's
    // port stay fixed.
    helpers::ProxyAddress proxy{std::move(scheme), "127.0.0.1", static_cast<std::uint16_t>(proxy_->port()), std::move(user), std::move(password)};
    return process::BrowserLaunch{configs::constants().CHROME_PROFILES_DIR / "Profile#main", proxy, seller_->origin()};
  }
  static std::unique_ptr<TempDir> temp_;
  static std::unique_ptr<ScopedEnv> extra_args_;
  static std::unique_ptr<FakeHttpServer> seller_;
  static std::unique_ptr<Tinyproxy> proxy_;
};
std::unique_ptr<TempDir> ProxyWindow::temp_;
std::unique_ptr<ScopedEnv> ProxyWindow::extra_args_;
std::unique_ptr<FakeHttpServer> ProxyWindow::seller_;
std::unique_ptr<Tinyproxy> ProxyWindow::proxy_;

TEST_F(ProxyWindow, TheChallengeIsAnsweredAndThePasswordIsOnNoCommandLine) {
  seller_->clear_records();
  auto window = process::create_process("Profile#main", launch_through("http", "penjual", PASSWORD));
  window->driver().navigate_to(seller_->origin() + "/");
  EXPECT_EQ(window->driver().title(), "Seller Centre");
  // The absolute URL a proxy sees in its request line; finding it among the proxy's records shows
  // the page came through the proxy.
  const std::string carried = "http://127.0.0.1:" + std::to_string(seller_->port()) + "/";
  const auto lines = proxy_->requests();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(carried) != std::string::npos; }))
      << proxy_->log();
  // Chrome is told where the proxy is, and nothing more.
  const std::string address = "--proxy-server=http://127.0.0.1:" + std::to_string(proxy_->port());
  EXPECT_FALSE(command_lines_holding(address).empty());
  // Compared with an empty vector, so a failure prints the ids of the processes whose command line
  // holds the password.
  EXPECT_EQ(command_lines_holding(PASSWORD), std::vector<std::string>{});

  // A site's own challenge is not the proxy's: the proxy's credentials never reach a web site.
  seller_->clear_records();
  window->driver().navigate_to(seller_->origin() + "/members");  // Chrome's own answer: none, headless
  ASSERT_FALSE(seller_->requests().empty());
  // header() returns an optional, and it must be empty on every request the site received.
  for (const auto& r : seller_->requests()) EXPECT_FALSE(r.header("Authorization")) << r.header("Authorization").value_or("");
  window->close();
}

TEST_F(ProxyWindow, ARefusedPasswordRefusesTheWindowRatherThanLooping) {
  seller_->clear_records();
  const auto folder = configs::constants().CHROME_PROFILES_DIR / "Profile#main";
  try {
    process::create_process("Profile#main", launch_through("http", "penjual", "salah"));
    ADD_FAILURE() << "the window opened with a refused password";
  } catch (const process::CustomException& e) {
    EXPECT_STREQ(e.what(), process::PROXY_REFUSED_MESSAGE);
  }
  // The seller received no request at all, so nothing got past the refused proxy.
  EXPECT_TRUE(seller_->paths().empty());
  EXPECT_EQ(process::get_process("Profile#main"), nullptr);
  // Polls for up to 100 × 50 ms = 5 s for the browser processes on the folder to exit before
  // checking that none is left.
  for (int i = 0; i < 100 && !processes_naming(folder).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(processes_naming(folder).empty());
}

TEST_F(ProxyWindow, ASocksProxyWithAPasswordIsRefusedBeforeAnyBrowserStarts) {
  const auto folder = configs::constants().CHROME_PROFILES_DIR / "Profile#main";
  // The upper-case SOCKS4 makes the test require that the scheme is recognised regardless of case.
  for (const char* scheme : {"socks5", "socks5h", "SOCKS4"}) {
    SCOPED_TRACE(scheme);
    try {
      process::create_process("Profile#main", launch_through(scheme, "penjual", PASSWORD));
      ADD_FAILURE() << "a browser was opened";
    } catch (const process::CustomException& e) {
      EXPECT_STREQ(e.what(), process::SOCKS_PASSWORD_MESSAGE);
    }
    // Checked at once, with no waiting, because no browser may have been started on the folder at
    // all.
    EXPECT_TRUE(processes_naming(folder).empty());
  }
}

}  // namespace
