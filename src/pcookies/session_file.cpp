/*
 * Stores a cookie list as a sealed session file and reads it back. save_cookies encodes the list,
 * seals it with a key and an initialization vector, then replaces the file while holding a
 * per-file write lock; read_cookies reads a size-capped file, opens the seal and decodes it.
 * Either path uses the process-wide key unless the options carry one.
 */
#include "pcookies/session_file.h"

#include <stdexcept>

#include <openssl/rand.h>

#include "encryption/hex.h"
#include "pcookies/file_io.h"
#include "pcookies/file_locks.h"

namespace kiosdeck::pcookies {
namespace {

std::string& key_slot() {
  // A function-local static is initialized on the first call, so both set_session_file_key and
  // session_file_key work on one value.
  static std::string key = *encryption::hex_decode("3c91a7e05b28d64f0e7a19c2b85d36f4");
  return key;
}

std::string fresh_iv() {
  std::string iv(kSessionIvBytes, '\0');
  // RAND_bytes returns 1 only on success; any other result becomes a write error, since
  // save_cookies is the only caller.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), static_cast<int>(iv.size())) != 1) {
    throw CookieFileWriteError("Random source failed");
  }
  return iv;
}

}  // namespace

void set_session_file_key(std::string key_bytes) {
  if (key_bytes.size() != kSessionKeyBytes) throw std::invalid_argument("Session file key must be 16 bytes");
  key_slot() = std::move(key_bytes);
}

const std::string& session_file_key() { return key_slot(); }

void save_cookies(const std::filesystem::path& file, const CookieList& cookies, const SessionFileOptions& options) {
  const std::string bytes = seal_session_payload(encode_object_stream(cookies), options.key.value_or(session_file_key()),
                                                 options.iv.value_or(fresh_iv()), options.chunk_bytes);
  // Encoding and sealing happen before the lock is taken, so writers of one file take turns only
  // for the replacement.
  const FileWriteLock lock(file);
  replace_file_atomically(file, bytes);
}

CookieList read_cookies(const std::filesystem::path& file, const SessionFileOptions& options) {
  // The size cap is applied before anything is deciphered or decoded.
  const std::string bytes = read_file_limited(file, kMaxSessionFileBytes);
  const std::string payload = open_session_file(bytes, options.key.value_or(session_file_key()), options.chunk_bytes);
  return decode_object_stream(payload);
}

}  // namespace kiosdeck::pcookies
