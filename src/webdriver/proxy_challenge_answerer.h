#pragma once
#include <memory>
#include <string>

namespace kiosdeck::webdriver {

// Answers the proxy's authentication challenges of one browser through WebDriver BiDi, so that the
// proxy's password reaches the browser without ever appearing on its command line: the session
// must have been made with the capability webSocketUrl, whose URL is given here.
//
// A thread of its own reads the browser's events for the browser's whole life and answers each
// challenge of the proxy (status 407) once with the credentials; a second challenge for the same
// request (a refused password) is cancelled rather than answered for ever. A site's own challenge
// (401) is left to the browser: the proxy's credentials never go to a web site.
class ProxyChallengeAnswerer {
 public:
  // Connects, subscribes to the challenges and holds every challenged request until answered;
  // returns once the browser has confirmed both, so no page loads before it. Throws WebDriverError.
  static std::unique_ptr<ProxyChallengeAnswerer> start(const std::string& websocket_url, std::string user,
                                                       std::string password);
  // Stops reading and joins the thread; the browser may already be gone.
  ~ProxyChallengeAnswerer();
  ProxyChallengeAnswerer(const ProxyChallengeAnswerer&) = delete;
  ProxyChallengeAnswerer& operator=(const ProxyChallengeAnswerer&) = delete;

  // How many challenges were answered with the credentials (tests, diagnostics).
  int answered() const;

  class Connection;

 private:
  explicit ProxyChallengeAnswerer(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace kiosdeck::webdriver
