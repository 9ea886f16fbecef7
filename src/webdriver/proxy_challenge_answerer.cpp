#include "webdriver/proxy_challenge_answerer.h"

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "prettylog/logger.h"
#include "webdriver/webdriver_error.h"

namespace kiosdeck::webdriver {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::ordered_json;

// How long opening the window waits for the first page through the proxy.
constexpr std::chrono::seconds WARM_UP_TIMEOUT{30};
// Request ids already answered are remembered to stop a loop on a refused password; a browser that
// runs for days must not grow the set without bound.
constexpr std::size_t MAX_REMEMBERED_REQUESTS = 4096;

struct SocketAddress {
  std::string host;
  std::string port;
  std::string target;
};

// ws://host:port/path as ChromeDriver gives it.
SocketAddress parse_websocket_url(const std::string& url) {
  constexpr std::string_view scheme = "ws://";
  if (url.rfind(scheme, 0) != 0) throw WebDriverError("", "the driver gave no usable BiDi address");
  const std::string rest = url.substr(scheme.size());
  const auto slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  SocketAddress address;
  address.target = slash == std::string::npos ? "/" : rest.substr(slash);
  const auto colon = authority.rfind(':');
  if (colon == std::string::npos || colon + 1 == authority.size())
    throw WebDriverError("", "the driver gave no usable BiDi address");
  address.host = authority.substr(0, colon);
  address.port = authority.substr(colon + 1);
  if (address.host.size() > 2 && address.host.front() == '[' && address.host.back() == ']')
    address.host = address.host.substr(1, address.host.size() - 2);
  return address;
}

}  // namespace

// The BiDi connection and its reading thread. The socket is used only by the thread once it runs
// (the set-up before it is done by the starting thread alone); stopping posts the close to it.
class ProxyChallengeAnswerer::Connection {
 public:
  Connection(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {}

  ~Connection() {
    if (thread_.joinable()) {
      net::post(io_, [this] {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
      });
      thread_.join();
    }
  }

  void open(const std::string& url, const std::string& warm_up_url) {
    const SocketAddress address = parse_websocket_url(url);
    try {
      tcp::resolver resolver(io_);
      const auto endpoints = resolver.resolve(address.host, address.port);
      beast::get_lowest_layer(ws_).connect(endpoints);
      ws_.handshake(address.host + ":" + address.port, address.target);
      ws_.text(true);
      command(1, "session.subscribe", Json{{"events", Json::array({"network.authRequired"})}});
      intercept_ = command(2, "network.addIntercept", Json{{"phases", Json::array({"authRequired"})}}).value("intercept", "");
      if (!warm_up_url.empty()) {
        const Json watch =
            command(3, "session.subscribe", Json{{"events", Json::array({"network.responseCompleted", "network.fetchError"})}});
        warm_up_subscription_ = watch.value("subscription", "");
        const Json tree = command(4, "browsingContext.getTree", Json::object());
        if (!tree.contains("contexts") || !tree["contexts"].is_array() || tree["contexts"].empty())
          throw WebDriverError("", "the browser has no page to open");
        warm_up_context_ = tree["contexts"][0].value("context", "");
        warm_up_url_ = warm_up_url;
        warming_up_ = true;
        // Not waited for here: the browser holds the page until its challenge is answered below.
        send(5, "browsingContext.navigate", Json{{"context", warm_up_context_}, {"url", warm_up_url}, {"wait", "none"}});
      }
    } catch (const beast::system_error& e) {
      throw WebDriverError("", std::string("BiDi connection: ") + e.what());
    }
    // The browser's events come whenever it meets a challenge: no limit on the wait from here on.
    beast::get_lowest_layer(ws_).expires_never();
    auto warmed = warm_up_done_.get_future();
    thread_ = std::thread([this] {
      read_next();
      io_.run();
    });
    if (!warm_up_url.empty() && warmed.wait_for(WARM_UP_TIMEOUT) == std::future_status::ready) refused_ = warmed.get();
  }

  bool refused() const { return refused_; }

  int answered() const { return answered_count_.load(); }

 private:
  void send(int id, const char* method, const Json& params) {
    ws_.write(net::buffer(Json{{"id", id}, {"method", method}, {"params", params}}.dump()));
  }

  // A command of the set-up, before the reading thread runs: its result. Events that come
  // meanwhile hold nothing yet and are skipped.
  Json command(int id, const char* method, const Json& params) {
    send(id, method, params);
    while (true) {
      const Json message = read_message();
      if (!message.is_object() || message.value("id", -1) != id) continue;
      if (message.value("type", "") == "error")
        throw WebDriverError(message.value("error", "unknown error"), message.value("message", ""));
      return message.contains("result") ? message["result"] : Json::object();
    }
  }

  Json read_message() {
    buffer_.clear();
    ws_.read(buffer_);
    return Json::parse(beast::buffers_to_string(buffer_.data()), nullptr, false);
  }

  void read_next() {
    buffer_.clear();
    ws_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
      if (error) return;  // stopped, or the browser ended the session
      try {
        handle(Json::parse(beast::buffers_to_string(buffer_.data()), nullptr, false));
      } catch (const std::exception& e) {
        prettylog::root().warning("Proxy authentication stopped: {}", e.what());
        return;
      }
      read_next();
    });
  }

  void handle(const Json& message) {
    if (!message.is_object() || !message.contains("params")) return;
    const std::string method = message.value("method", "");
    if (warming_up_ && (method == "network.responseCompleted" || method == "network.fetchError")) return warm_up_seen(message["params"]);
    if (method != "network.authRequired") return;
    const Json& params = message["params"];
    if (!params.value("isBlocked", false)) return;
    const std::string request = params["request"].value("request", "");
    const int status = params.contains("response") ? params["response"].value("status", 0) : 0;
    Json answer = {{"request", request}};
    // Chrome shows no response for a proxy's challenge (the status comes as -1), while a site's
    // own challenge comes with its 401: only the proxy's gets the proxy's credentials.
    const bool from_proxy = status == 407 || status <= 0;
    if (!from_proxy) {
      answer["action"] = "default";
    } else if (answered_requests_.insert(request).second) {
      answer["action"] = "provideCredentials";
      answer["credentials"] = {{"type", "password"}, {"username", user_}, {"password", password_}};
      ++answered_count_;
    } else {
      answer["action"] = "cancel";
      refused_now_ = true;
      prettylog::root().warning("The proxy refused the profile's proxy user name or password");
    }
    if (answered_requests_.size() > MAX_REMEMBERED_REQUESTS) answered_requests_.clear();
    // Nothing else writes on this socket, and no read is pending while a message is handled.
    send(next_id_++, "network.continueWithAuth", answer);
  }

  // The warm-up page's own answer or failure ends the warm-up: the credentials worked (the browser
  // keeps them for the proxy) or were refused.
  void warm_up_seen(const Json& params) {
    if (params.value("context", "") != warm_up_context_ || !params.contains("navigation") || params["navigation"].is_null())
      return;
    warming_up_ = false;
    send(next_id_++, "session.unsubscribe", Json{{"subscriptions", Json::array({warm_up_subscription_})}});
    // From here on Chrome answers the proxy itself with what it keeps; a challenge held for this
    // thread during a page load would wait for that load to end, and a site's own challenge would
    // hang its page for minutes.
    if (!refused_now_) send(next_id_++, "network.removeIntercept", Json{{"intercept", intercept_}});
    warm_up_done_.set_value(refused_now_);
  }

  const std::string user_;
  const std::string password_;
  net::io_context io_;
  websocket::stream<beast::tcp_stream> ws_{io_};
  beast::flat_buffer buffer_;
  std::set<std::string> answered_requests_;
  // Warm-up state, used by the reading thread only once it runs.
  std::string intercept_;
  std::string warm_up_url_, warm_up_context_, warm_up_subscription_;
  bool warming_up_ = false;
  bool refused_now_ = false;
  std::promise<bool> warm_up_done_;  // true: the proxy refused the credentials
  bool refused_ = false;
  int next_id_ = 10;
  std::atomic<int> answered_count_{0};
  std::thread thread_;
};

ProxyChallengeAnswerer::ProxyChallengeAnswerer(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

ProxyChallengeAnswerer::~ProxyChallengeAnswerer() = default;

std::unique_ptr<ProxyChallengeAnswerer> ProxyChallengeAnswerer::start(const std::string& websocket_url,
                                                                      std::string user, std::string password,
                                                                      const std::string& warm_up_url) {
  auto connection = std::make_unique<Connection>(std::move(user), std::move(password));
  connection->open(websocket_url, warm_up_url);
  return std::unique_ptr<ProxyChallengeAnswerer>(new ProxyChallengeAnswerer(std::move(connection)));
}

int ProxyChallengeAnswerer::answered() const { return connection_->answered(); }

bool ProxyChallengeAnswerer::refused() const { return connection_->refused(); }

}  // namespace kiosdeck::webdriver
