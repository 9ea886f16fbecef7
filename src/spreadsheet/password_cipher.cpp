#include "spreadsheet/password_cipher.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "encryption/cipher.h"

namespace kiosdeck::spreadsheet {
namespace {

void encipher_one(std::string& password) {
  if (password.empty()) return;
  try {
    (void)encryption::decrypt(password);
    return;  // already a cipher text of ours: stored unchanged
  } catch (const encryption::CipherError&) {
  }
  password = encryption::encrypt(password);
}

// Shared by the threads of one call only.
class SharedWork {
 public:
  explicit SharedWork(std::span<std::string*> passwords) : passwords_(passwords) {}

  void run() {
    for (;;) {
      if (failed_.load(std::memory_order_relaxed)) return;
      const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
      if (index >= passwords_.size()) return;
      try {
        encipher_one(*passwords_[index]);
      } catch (...) {
        const std::lock_guard lock(error_mutex_);
        if (!error_) error_ = std::current_exception();
        failed_.store(true, std::memory_order_relaxed);
      }
    }
  }

  // After every thread has joined.
  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::span<std::string*> passwords_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
  // Guards error_: the first failure of any thread. Taken only while recording it; no other lock
  // is held at the same time.
  std::mutex error_mutex_;
  std::exception_ptr error_;
};

}  // namespace

unsigned cipher_threads_for(std::size_t count) {
  // A few passwords are quicker done than a thread is started; beyond eight threads the request
  // would only take cores from the rest of the program.
  constexpr std::size_t kPasswordsPerThread = 8;
  constexpr unsigned kMostThreads = 8;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t useful = std::max<std::size_t>(1, count / kPasswordsPerThread);
  return static_cast<unsigned>(std::min<std::size_t>({cores, kMostThreads, useful}));
}

void encipher_passwords(std::span<std::string*> passwords, unsigned threads) {
  SharedWork work(passwords);
  {
    std::vector<std::jthread> helpers;
    const unsigned extra = std::max(1u, threads) - 1;
    helpers.reserve(extra);
    for (unsigned i = 0; i < extra; ++i) helpers.emplace_back([&work] { work.run(); });
    work.run();
  }  // every helper has joined here
  work.rethrow();
}

}  // namespace kiosdeck::spreadsheet
