/*
 * Implements the scripted server: ServerCore listens on a loopback port and runs one io_context
 * thread, and each accepted socket becomes a Connection that parses a request, passes record_of's
 * copy to ServerState::take, and writes response_of's answer. The test thread and the server
 * thread meet only in ServerState, whose mutex each FakeHttpServer accessor takes before reading
 * or changing routes, records, counters or latency. FakeReply's factories only fill fields; what a
 * reply's kind does to the socket is decided by the connection.
 */
#include "fake_http_server.h"

#include <algorithm>
#include <cctype>

#include "fake_server_core.h"

namespace kiosdeck::testing {
namespace detail {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The lock covers only recording the request and choosing the route; the handler runs after the
// lock is released, so a handler may call the server's accessors without deadlock.
FakeReply ServerState::take(const RecordedRequest& request) {
  FakeHandler handler;
  std::chrono::milliseconds extra{0};
  {
    std::lock_guard lock(mutex);
    requests.push_back(request);
    extra = latency;
    // Searching from the newest route makes a later on() for the same method and path replace an
    // earlier one without removing it.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it)
      if (it->method == request.method && it->path == request.path) {
        handler = it->handler;
        break;
      }
  }
  FakeReply reply;
  try {
    reply = handler ? handler(request) : FakeReply::json(404, {{"error", "no route for " + request.method + " " + request.path}});
  } catch (const std::exception& e) {
    // A throwing handler becomes a 500 text reply naming the exception, so the connection still
    // answers.
    reply = FakeReply::text(500, std::string("fake handler failed: ") + e.what(), "text/plain");
  }
  // The server-wide latency adds to the reply's own delay: a latency of 50 ms and a reply made
  // with after(100 ms) wait 150 ms.
  reply.delay += extra;
  return reply;
}

void ServerState::add_service_time(std::chrono::nanoseconds spent) {
  std::lock_guard lock(mutex);
  service_time += spent;
}

RecordedRequest record_of(const http::request<http::string_body>& request) {
  RecordedRequest out;
  out.method = std::string(request.method_string());
  out.target = std::string(request.target());
  // The path ends at the first '?', so "/a?b=1" gives "/a".
  out.path = out.target.substr(0, out.target.find('?'));
  for (const auto& f : request) out.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  out.body = request.body();
  return out;
}

http::response<http::string_body> response_of(const FakeReply& reply, bool keep_alive) {
  http::response<http::string_body> response;
  response.result(static_cast<unsigned>(reply.status));
  response.version(11);
  for (const auto& [name, value] : reply.headers) response.insert(name, value);
  response.body() = reply.body;
  response.keep_alive(keep_alive);
  // prepare_payload sets Content-Length from the body after the scripted headers were inserted.
  response.prepare_payload();
  return response;
}

ServerCore::ServerCore(std::string scheme_name, Starter start) : scheme(std::move(scheme_name)), starter(std::move(start)) {
  // Port 0 lets the system pick a free port, which is read back from local_endpoint.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  port = acceptor.local_endpoint().port();
  // The first accept is queued before the thread starts, so io.run() has pending work and does not
  // return at once.
  accept();
  thread = std::thread([this] { io.run(); });
}

ServerCore::~ServerCore() { stop(); }

void ServerCore::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    // Any accept error, including the acceptor closing in stop(), ends the loop without queuing
    // another accept.
    if (ec) return;
    {
      std::lock_guard lock(state->mutex);
      ++state->connections;
    }
    starter(std::move(socket), state);
    accept();
  });
}

void ServerCore::stop() {
  // The exchange makes stop idempotent, since both FakeHttpServer::stop and this destructor reach
  // it.
  if (stopped.exchange(true)) return;
  asio::post(io, [this] {
    beast::error_code ignored;
    acceptor.close(ignored);
  });
  io.stop();
  if (thread.joinable()) thread.join();
}

}  // namespace detail

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (detail::iequals(k, name)) return v;
  return std::nullopt;
}

std::string RecordedRequest::query() const {
  const auto mark = target.find('?');
  return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

FakeReply FakeReply::json(int status, const nlohmann::json& body) {
  FakeReply reply;
  reply.status = status;
  reply.body = body.dump();
  reply.headers.emplace_back("Content-Type", "application/json");
  return reply;
}

FakeReply FakeReply::text(int status, std::string body, std::string content_type) {
  FakeReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.headers.emplace_back("Content-Type", std::move(content_type));
  return reply;
}

FakeReply FakeReply::closed() {
  FakeReply reply;
  reply.kind = Kind::close;
  return reply;
}

FakeReply FakeReply::reset() {
  FakeReply reply;
  reply.kind = Kind::reset;
  return reply;
}

FakeReply FakeReply::raw_bytes(std::string bytes) {
  FakeReply reply;
  reply.kind = Kind::raw;
  reply.raw = std::move(bytes);
  return reply;
}

FakeHttpServer::FakeHttpServer()
    : FakeHttpServer(std::make_unique<detail::ServerCore>(
          "http", [](detail::tcp::socket socket, const std::shared_ptr<detail::ServerState>& state) {
            std::make_shared<detail::Connection<detail::tcp::socket, false>>(state, std::move(socket))->start();
          })) {}

FakeHttpServer::FakeHttpServer(std::unique_ptr<detail::ServerCore> core) : core_(std::move(core)) {}

FakeHttpServer::~FakeHttpServer() { stop(); }

void FakeHttpServer::on(std::string method, std::string path, FakeReply reply) {
  // Each request gets its own copy of the scripted reply.
  on(std::move(method), std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void FakeHttpServer::on(std::string method, std::string path, FakeHandler handler) {
  std::lock_guard lock(core_->state->mutex);
  core_->state->routes.push_back({std::move(method), std::move(path), std::move(handler)});
}

void FakeHttpServer::set_latency(std::chrono::milliseconds latency) {
  std::lock_guard lock(core_->state->mutex);
  core_->state->latency = latency;
}

std::string FakeHttpServer::origin() const { return core_->scheme + "://127.0.0.1:" + std::to_string(core_->port); }

unsigned short FakeHttpServer::port() const { return core_->port; }

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(core_->state->mutex);
  return core_->state->requests;
}

std::vector<std::string> FakeHttpServer::paths() const {
  std::vector<std::string> out;
  for (const auto& r : requests()) out.push_back(r.path);
  return out;
}

std::size_t FakeHttpServer::connections() const {
  std::lock_guard lock(core_->state->mutex);
  return core_->state->connections;
}

std::chrono::nanoseconds FakeHttpServer::total_service_time() const {
  std::lock_guard lock(core_->state->mutex);
  return core_->state->service_time;
}

void FakeHttpServer::clear_records() {
  std::lock_guard lock(core_->state->mutex);
  core_->state->requests.clear();
  // Clears only the requests and the service time; routes, latency and the connection count stay.
  core_->state->service_time = {};
}

void FakeHttpServer::stop() {
  if (core_) core_->stop();
}

unsigned short unused_loopback_port() {
  detail::asio::io_context io;
  detail::tcp::acceptor probe(io, detail::tcp::endpoint(detail::asio::ip::make_address("127.0.0.1"), 0));
  // The probe acceptor closes when this function returns, leaving the port with no listener.
  return probe.local_endpoint().port();
}

}  // namespace kiosdeck::testing
