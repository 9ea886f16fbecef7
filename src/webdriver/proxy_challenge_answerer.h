#pragma once
#include <memory>
#include <string>

namespace kiosdeck::webdriver {

// Answers the proxy's authentication challenges of one browser through WebDriver BiDi, so that the
// proxy's password reaches the browser without ever appearing on its command line: the session
// must have been made with the capability webSocketUrl, whose URL is given here.
//
// ChromeDriver hands a BiDi command to the browser only between its own commands, and a classic
// command that loads a page waits for that page: a challenge met during such a command would wait
// for its answer until the page gave up. So the browser meets the proxy's challenge first on a page
// opened here (warm_up_url, without waiting for it), where the answer gets through; the browser then
// keeps the credentials for the proxy and sends them with every later request.
//
// A thread of its own reads the browser's events for the browser's whole life and answers each
// challenge of the proxy once with the credentials; a second challenge for the same
// request (a refused password) is cancelled rather than answered for ever. A site's own challenge
// (its 401) is left to the browser: the proxy's credentials never go to a web site.
class ProxyChallengeAnswerer {
 public:
  // Connects, subscribes to the challenges and holds every challenged request until answered,
  // then opens `warm_up_url` (a page reached through the proxy) and waits, at most 30 seconds, for
  // its answer. Throws WebDriverError when the BiDi connection fails.
  static std::unique_ptr<ProxyChallengeAnswerer> start(const std::string& websocket_url, std::string user,
                                                       std::string password, const std::string& warm_up_url);
  // Stops reading and joins the thread; the browser may already be gone.
  ~ProxyChallengeAnswerer();
  ProxyChallengeAnswerer(const ProxyChallengeAnswerer&) = delete;
  ProxyChallengeAnswerer& operator=(const ProxyChallengeAnswerer&) = delete;

  // How many challenges were answered with the credentials (tests, diagnostics).
  int answered() const;
  // Whether the proxy refused the credentials on the warm-up page.
  bool refused() const;

  class Connection;

 private:
  explicit ProxyChallengeAnswerer(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace kiosdeck::webdriver
