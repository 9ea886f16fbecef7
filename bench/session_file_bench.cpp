// Cost of a session file round trip of 50 cookies relative to the AES-128-CBC work it cannot avoid:
// enciphering and deciphering the same number of bytes through OpenSSL alone. Then the growth of a
// browser's cookie record converted from JSON with its number of keys beyond the system's own.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "bench_timing.h"
#include "pcookies/cookie_json.h"
#include "pcookies/pcookies.h"

namespace {

using namespace kiosdeck::pcookies;

CookieList fifty_cookies() {
  CookieList list;
  for (int i = 0; i < 50; ++i) {
    SessionCookie r;
    r.set_text(CookieKey::kDomain, ".shopee.co.id");
    r.set_integer(CookieKey::kExpiry, 4102444800 + i);
    r.set_bool(CookieKey::kHttpOnly, i % 2 == 0);
    r.set_text(CookieKey::kName, "SPC_COOKIE_" + std::to_string(i));
    r.set_text(CookieKey::kPath, "/");
    r.set_text(CookieKey::kSameSite, "Lax");
    r.set_bool(CookieKey::kSecure, true);
    r.set_text(CookieKey::kValue, std::string(60, static_cast<char>('a' + i % 26)));
    list.push_back(std::move(r));
  }
  return list;
}

// A cookie record as the browser driver reports it, with `further` keys of its own after the usual ones.
nlohmann::ordered_json record_with_further_keys(int further) {
  nlohmann::ordered_json record = {{"name", "SPC_EC"}, {"value", std::string(60, 'v')}, {"domain", ".shopee.co.id"}, {"path", "/"}};
  for (int i = 0; i < further; ++i) record["x-extension-" + std::to_string(i)] = i;
  record["secure"] = true;
  return record;
}

void aes_pass(const std::string& in, std::string& out, const std::string& key, const std::string& iv, int enc) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                    reinterpret_cast<const unsigned char*>(iv.data()), enc);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int len = 0;
  EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                   reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
}

}  // namespace

int main() {
  using kiosdeck::bench::interleaved_medians_ns;
  using kiosdeck::bench::median_ns;
  constexpr int kRuns = 2000;
  const CookieList cookies = fifty_cookies();
  // aes_pass hands key.data() to EVP_aes_128_cbc, which reads 16 bytes from it, so both jobs below
  // encipher under this same session file key.
  const std::string key = session_file_key();
  // One fixed 16-byte IV, the AES block size, serves every enciphering and deciphering in the
  // loop.
  const std::string iv(16, '\x42');
  const std::size_t payload_bytes = encode_object_stream(cookies).size();
  // Rounds the payload up to whole 16-byte blocks, because aes_pass turns padding off and can only
  // take whole blocks; for example a 3,001-byte payload gives (3001 + 15) / 16 * 16 = 3,016 cipher
  // bytes.
  const std::size_t cipher_bytes = (payload_bytes + 15) / 16 * 16;

  // plain only needs the right length, since the baseline times the cipher and not the content;
  // sealed and opened are filled in place by aes_pass, so they must be at least as long as their
  // input.
  std::string plain(cipher_bytes, 'p'), sealed(cipher_bytes, '\0'), opened(cipher_bytes, '\0');
  CookieList back;
  // Each job is timed kRuns times by the shared helper, and its two medians come back in the order
  // the lambdas are listed: AES alone first, then the full round trip.
  const auto [aes, in_memory] = interleaved_medians_ns<2>(
      kRuns, {[&] {
                aes_pass(plain, sealed, key, iv, 1);
                aes_pass(sealed, opened, key, iv, 0);
              },
              [&] {
                const std::string file = seal_session_payload(encode_object_stream(cookies), key, iv);
                // The decoded list is kept in back so it can be compared with the input once
                // timing ends.
                back = decode_object_stream(open_session_file(file, key));
              }});
  // back holds the last round trip, so a mismatch means the timed path did not give the cookies
  // back and the figures are not reported.
  if (back != cookies) {
    std::fprintf(stderr, "round trip failed\n");
    return 1;
  }

  // The process id in the folder name keeps two runs of the benchmark from writing the same
  // session file.
  const auto dir = std::filesystem::temp_directory_path() / ("kiosdeck_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "session_1.kds";
  // Only 50 runs here, because each save goes through the disk and costs far more than an
  // in-memory round trip.
  const double on_disk = median_ns(50, [&] {
    save_cookies(path, cookies);
    back = read_cookies(path);
  });
  std::filesystem::remove_all(dir);

  // The 8,000-key record has 8 times the keys of the 1,000-key one, so the printed time ratio near
  // 8 means linear growth and near 64 means quadratic.
  constexpr int kFewKeys = 1000, kManyKeys = 8000;
  const auto few = record_with_further_keys(kFewKeys);
  const auto many = record_with_further_keys(kManyKeys);
  const auto [few_ns, many_ns] = interleaved_medians_ns<2>(
      21, {[&] { back.assign(1, cookie_from_json(few)); }, [&] { back.assign(1, cookie_from_json(many)); }});

  std::printf("payload %zu bytes, cipher text %zu bytes\n", payload_bytes, cipher_bytes);
  std::printf("openssl aes-128-cbc enc+dec: %.1f us (baseline)\n", aes / 1000);
  std::printf("encode+seal+open+decode 50 cookies: %.1f us, ratio %.2f (target <= 3)\n", in_memory / 1000,
              in_memory / aes);
  std::printf("save_cookies+read_cookies on disk (temp file, fsync, rename): %.1f us, ratio %.1f (fsync-bound)\n",
              on_disk / 1000, on_disk / aes);
  std::printf("cookie_from_json of a record with %d further keys: %.1f us, %.1fx the time for %dx the keys of %d "
              "(linear: about %d, quadratic: %d)\n",
              kManyKeys, many_ns / 1000, many_ns / few_ns, kManyKeys / kFewKeys, kFewKeys, kManyKeys / kFewKeys,
              (kManyKeys / kFewKeys) * (kManyKeys / kFewKeys));
  return 0;
}
