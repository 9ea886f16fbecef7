/*
 * Tests parse_proxy_address, which turns proxy URL text into a scheme, host, port and
 * percent-decoded credentials, or else an error message, and the writers that turn a parsed
 * address back into text. Scheme and host are lowercased, a trailing '/' is allowed, and the host
 * starts after the last '@'. Error messages must name the problem without echoing the password.
 * The writers give a server URL without credentials, a masked form, and a stored form that parses
 * back to an address which same_proxy finds equal.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "helpers/proxy_address.h"

namespace kiosdeck::helpers {
namespace {

TEST(ProxyAddress, ReadsEveryFormItAccepts) {
  struct Case {
    std::string_view text;
    std::string scheme, host;
    std::uint16_t port;
    std::string user, password;
  };
  // Accepted: http, https, socks5 and socks5h in any case, bracketed IPv6 hosts (stored without
  // brackets), ports 1 to 65535, a user with no password or an empty one, and %-escapes in
  // credentials decoded once, so %25 gives a literal '%'.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8888", "http", "127.0.0.1", 8888, "", ""},
      {"https://Proxy.Example.com:443/", "https", "proxy.example.com", 443, "", ""},
      {"SOCKS5://u:p@host:1080", "socks5", "host", 1080, "u", "p"},
      {"socks5h://user@h-1.example_net:1", "socks5h", "h-1.example_net", 1, "user", ""},
      {"http://a%40b:p%3Aw%2Fd%25@h:65535", "http", "h", 65535, "a@b", "p:w/d%"},
      // An unescaped '@' belongs to the password: the host starts after the last one.
      {"http://u:p@ss@h:8080", "http", "h", 8080, "u", "p@ss"},
      {"http://[::1]:3128", "http", "::1", 3128, "", ""},
      {"http://u:@h:80", "http", "h", 80, "u", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_proxy_address(c.text);
    // ASSERT ends the case before an absent address is dereferenced and prints the parser's error.
    ASSERT_TRUE(parsed.address) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.error, "") << c.text;
    EXPECT_EQ(parsed.address->scheme, c.scheme) << c.text;
    EXPECT_EQ(parsed.address->host, c.host) << c.text;
    EXPECT_EQ(parsed.address->port, c.port) << c.text;
    EXPECT_EQ(parsed.address->user, c.user) << c.text;
    EXPECT_EQ(parsed.address->password, c.password) << c.text;
  }
}

TEST(ProxyAddress, NamesWhatIsWrongWithoutQuotingThePassword) {
  struct Case {
    std::string_view text;
    std::string_view message_part;
  };
  // Each bad input must give a message containing the listed part. The cases cover an empty text,
  // an unknown scheme, a missing scheme or port, ports out of range or overflowing, non-digit
  // ports, whitespace or non-ASCII anywhere, an empty or invalid host, a trailing path or query,
  // an empty user name and broken %-escapes.
  const std::vector<Case> cases = {
      {"", "kosong"},
      {"ftp://h:21", "Skema proxy tidak dikenal: \"ftp\""},
      {"socks4://h:1080", "Skema proxy tidak dikenal"},
      {"127.0.0.1:8080", "harus diawali skema"},
      {"http://h", "Port proxy belum diisi"},
      {"http://h:", "Port proxy belum diisi"},
      {"http://u:secretpw@h", "Port proxy belum diisi"},
      {"http://h:0", "di antara 1 dan 65535"},
      {"http://h:65536", "di antara 1 dan 65535"},
      {"http://h:99999999999999999999", "di antara 1 dan 65535"},
      {"http://h:80a", "harus berupa angka"},
      {"http://h:-1", "harus berupa angka"},
      {"http://h :80", "spasi"},
      {" http://h:80", "spasi"},
      {"http://h:80\t", "spasi"},
      {"http://h\xC3\xA9:80", "ASCII"},
      {"http://:80", "Host proxy kosong"},
      {"http://u:secretpw@:80", "Host proxy kosong"},
      {"http://h!x:80", "Host proxy tidak valid"},
      {"http://[zz]:80", "Host proxy tidak valid"},
      {"http://h:80/path", "path"},
      {"http://h:80?x=1", "path"},
      {"http://:secretpw@h:80", "Nama pengguna proxy kosong"},
      {"http://u:secret%zz@h:80", "kode %"},
      {"http://u:secret%4@h:80", "kode %"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_proxy_address(c.text);
    EXPECT_FALSE(parsed.address) << c.text;
    EXPECT_NE(parsed.error.find(c.message_part), std::string::npos) << c.text << " -> " << parsed.error;
    // Several inputs carry 'secret' in the password, so this fails if a message quotes the raw
    // input or its credentials.
    EXPECT_EQ(parsed.error.find("secret"), std::string::npos) << c.text << " -> " << parsed.error;
  }
}

TEST(ProxyAddress, WritesServerMaskedAndStoredForms) {
  struct Case {
    std::string_view text;
    std::string server, masked, stored;
  };
  // The stored form keeps credentials %-escaped as typed. The masked form replaces only the
  // password with ***, keeping the escaped user name. IPv6 hosts get their brackets back in every
  // form.
  const std::vector<Case> cases = {
      {"http://h:80", "http://h:80", "http://h:80", "http://h:80"},
      {"socks5://u:pw@h:1080", "socks5://h:1080", "socks5://u:***@h:1080", "socks5://u:pw@h:1080"},
      {"https://u@h:443", "https://h:443", "https://u@h:443", "https://u@h:443"},
      {"http://a%40b:p%3Aw@h:1", "http://h:1", "http://a%40b:***@h:1", "http://a%40b:p%3Aw@h:1"},
      {"http://u:p@[::1]:3128", "http://[::1]:3128", "http://u:***@[::1]:3128", "http://u:p@[::1]:3128"},
  };
  for (const auto& c : cases) {
    const auto address = parse_proxy_address(c.text).address;
    ASSERT_TRUE(address) << c.text;
    EXPECT_EQ(proxy_server_url(*address), c.server);
    EXPECT_EQ(masked_proxy(*address), c.masked);
    EXPECT_EQ(proxy_url_with_credentials(*address), c.stored);
    // What is stored reads back as the same address; the masked form only where it hides nothing.
    EXPECT_TRUE(same_proxy(address, parse_proxy_address(proxy_url_with_credentials(*address)).address)) << c.text;
    // The masked text parses with password '***', so it equals the original only when there was no
    // password to hide.
    EXPECT_EQ(same_proxy(address, parse_proxy_address(masked_proxy(*address)).address), address->password.empty());
  }
}

// Two absent addresses are equal and one absent one is not. Case in scheme and host and a trailing
// '/' make no difference, while a change to any single one of scheme, host, port, user or password
// does.
TEST(ProxyAddress, SameProxyComparesEveryField) {
  const auto base = parse_proxy_address("http://u:p@h:80").address;
  EXPECT_TRUE(same_proxy(std::nullopt, std::nullopt));
  EXPECT_FALSE(same_proxy(base, std::nullopt));
  EXPECT_FALSE(same_proxy(std::nullopt, base));
  EXPECT_TRUE(same_proxy(base, parse_proxy_address("HTTP://u:p@H:80/").address));
  for (const auto* other : {"https://u:p@h:80", "http://u:p@g:80", "http://u:p@h:81", "http://v:p@h:80", "http://u:q@h:80"})
    EXPECT_FALSE(same_proxy(base, parse_proxy_address(other).address)) << other;
}

}  // namespace
}  // namespace kiosdeck::helpers
