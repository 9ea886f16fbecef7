// The HTTPS half of FakeHttpServer, apart so that only tests serving TLS link OpenSSL's TLS library.
#include <boost/asio/ssl.hpp>

#include "fake_http_server.h"
#include "fake_server_core.h"

namespace kiosdeck::testing {

std::unique_ptr<FakeHttpServer> FakeHttpServer::https(const std::string& cert_chain_pem, const std::string& key_pem) {
  // The context is shared with the starter, so it lives as long as the core; each accepted socket
  // is wrapped in a TLS stream over it and handshakes before its first read.
  auto context = std::make_shared<detail::asio::ssl::context>(detail::asio::ssl::context::tls_server);
  // A malformed certificate or key throws here, before any port is opened.
  context->use_certificate_chain(detail::asio::buffer(cert_chain_pem));
  context->use_private_key(detail::asio::buffer(key_pem), detail::asio::ssl::context::pem);
  using TlsStream = detail::asio::ssl::stream<detail::tcp::socket>;
  auto core = std::make_unique<detail::ServerCore>(
      "https", [context](detail::tcp::socket socket, const std::shared_ptr<detail::ServerState>& state) {
        std::make_shared<detail::Connection<TlsStream, true>>(state, std::move(socket), *context)->start();
      });
  return std::make_unique<FakeHttpServer>(std::move(core));
}

}  // namespace kiosdeck::testing
