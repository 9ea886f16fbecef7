/*
 * Runs a TLS server on a loopback port where every connection, after the handshake and the request
 * head, gets the configured response head and then an endless stream of fixed-size pieces paced by
 * a timer. All I/O runs on one io_context driven by a thread started in the constructor; each
 * connection is a Trickle kept alive only by the shared_ptr its pending handlers capture, so it
 * ends when any read, write or wait fails. The destructor stops the io_context and joins the
 * thread.
 */
#include "tls_trickle_server.h"

#include <atomic>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

namespace kiosdeck::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using TlsStream = asio::ssl::stream<tcp::socket>;

// One connection: handshake, the request's head, then the endless body.
class Trickle : public std::enable_shared_from_this<Trickle> {
 public:
  Trickle(tcp::socket socket, asio::ssl::context& context, const std::string& head, std::size_t piece_bytes,
          std::chrono::milliseconds interval, std::atomic<int>& requests)
      : stream_(std::move(socket), context),
        timer_(stream_.get_executor()),
        head_(head + "\r\n"),
        piece_(piece_bytes, 'z'),
        interval_(interval),
        requests_(requests) {}

  void start() {
    stream_.async_handshake(TlsStream::server, [self = shared_from_this()](boost::system::error_code ec) {
      if (!ec) self->read_request();
    });
  }

 private:
  void read_request() {
    // Reads up to the blank line that ends the request head; no body is read and only one request
    // per connection is answered.
    asio::async_read_until(stream_, request_, "\r\n\r\n", [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      if (ec) return;
      // Counted once the head is read, before the response head is written.
      ++self->requests_;
      asio::async_write(self->stream_, asio::buffer(self->head_), [self](boost::system::error_code ec, std::size_t) {
        if (!ec) self->wait();
      });
    });
  }
  void wait() {
    // With the default 20 ms and 1024-byte pieces, a client receives about 50 KiB per second.
    timer_.expires_after(interval_);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (!ec) self->send_piece();
    });
  }
  void send_piece() {
    asio::async_write(stream_, asio::buffer(piece_), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      if (!ec) self->wait();
    });
  }

  TlsStream stream_;
  asio::steady_timer timer_;
  asio::streambuf request_;
  std::string head_;
  std::string piece_;
  std::chrono::milliseconds interval_;
  std::atomic<int>& requests_;
};

}  // namespace

struct TlsTrickleServer::Impl {
  asio::io_context io;
  asio::ssl::context context{asio::ssl::context::tls_server};
  // Port 0 lets the system choose a free port, which origin() reads back.
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::string head;
  std::size_t piece_bytes = 0;
  std::chrono::milliseconds interval{0};
  std::atomic<int> requests{0};
  std::thread thread;

  void accept() {
    acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      // Each connection copies head and the sizes but shares context and the request counter by
      // reference; the next accept is queued only after this one completes, and an accept error
      // stops accepting.
      std::make_shared<Trickle>(std::move(socket), context, head, piece_bytes, interval, requests)->start();
      accept();
    });
  }
};

TlsTrickleServer::TlsTrickleServer(const std::string& cert_pem, const std::string& key_pem, std::string head,
                                   std::size_t piece_bytes, std::chrono::milliseconds interval)
    : impl_(std::make_unique<Impl>()) {
  impl_->context.use_certificate_chain(asio::buffer(cert_pem));
  impl_->context.use_private_key(asio::buffer(key_pem), asio::ssl::context::pem);
  impl_->head = std::move(head);
  impl_->piece_bytes = piece_bytes;
  impl_->interval = interval;
  // The accept is queued before the thread starts, so io.run has work and does not return at once.
  impl_->accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

TlsTrickleServer::~TlsTrickleServer() {
  // stop makes io.run return without waiting for the endless transfers, so join can finish.
  impl_->io.stop();
  impl_->thread.join();
}

std::string TlsTrickleServer::origin() const {
  return "https://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

int TlsTrickleServer::requests() const { return impl_->requests.load(); }

}  // namespace kiosdeck::testing
