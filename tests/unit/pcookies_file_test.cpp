#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "encryption/hex.h"
#include "pcookies/file_locks.h"
#include "pcookies/pcookies.h"
#include "support/temp_dir.h"

namespace kiosdeck::pcookies {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

std::string unhex(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c != ' ') digits.push_back(c);
  }
  return encryption::hex_decode(digits).value();
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::string kIv = unhex("000102030405060708090a0b0c0d0e0f");
const std::string kDefaultKey = unhex("3c91a7e05b28d64f0e7a19c2b85d36f4");

SessionFileOptions fixed_iv() {
  SessionFileOptions options;
  options.iv = kIv;
  return options;
}

SessionCookie cookie(const std::string& name, const std::string& value) {
  SessionCookie r;
  r["domain"] = ".shopee.co.id";
  r["expiry"] = 4102444800;
  r["httpOnly"] = true;
  r["name"] = name;
  r["path"] = "/";
  r["secure"] = false;
  r["value"] = value;
  return r;
}

// AES-128-CBC straight from OpenSSL, no padding, as an independent check of whole files.
std::string aes_cbc(std::string_view plain, std::string_view key, std::string_view iv) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::string out(plain.size(), '\0');
  int len = 0;
  EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                    reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  return out;
}

class SessionFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  fs::path file_ = dir_ / "session_5.kds";
};

TEST_F(SessionFileTest, ExampleFileComesOutByteForByte) {
  // Length 51, the IV, and the 51-byte stream plus 13 spaces enciphered (computed with the openssl
  // command-line tool under the default key and this IV).
  const std::string expected =
      unhex("3300000000000000") + kIv +
      unhex("d733ff25cbb9112b96f357380b53ec0d 4676e7c351e426ecaab27c5a5aa839c0"
            "39f0db0f5db555e4e7ad0a7501293333 c7d65bc2b76f9246ab41ae930def7061");
  SessionCookie r;
  r["name"] = "a";
  r["value"] = "b";
  save_cookies(file_, {r}, fixed_iv());
  const std::string written = slurp(file_);
  EXPECT_EQ(written.size(), 88u);
  EXPECT_EQ(encryption::hex_encode(written), encryption::hex_encode(expected));
  EXPECT_EQ(read_cookies(file_), CookieList{r});
}

TEST_F(SessionFileTest, EmptyListIsAFortyByteFile) {
  const std::string expected = unhex("0600000000000000") + kIv + unhex("39605c343a5a9662027bfb7d3237da2f");
  save_cookies(file_, {}, fixed_iv());
  EXPECT_EQ(encryption::hex_encode(slurp(file_)), encryption::hex_encode(expected));
  EXPECT_TRUE(read_cookies(file_).empty());
  // A stream whose result is null reads as the empty list as well.
  spit(file_, seal_session_payload("\x80\x03N.", kDefaultKey, kIv));
  EXPECT_TRUE(read_cookies(file_).empty());
}

TEST_F(SessionFileTest, PayloadOfWholeBlocksGetsNoPadding) {
  SessionCookie r;
  r["name"] = "a";
  r["value"] = "bbbbbbbbbbbbbb";  // 13 more bytes than the 51-byte example: 64
  const std::string payload = encode_object_stream({r});
  ASSERT_EQ(payload.size(), 64u);
  save_cookies(file_, {r}, fixed_iv());
  const std::string written = slurp(file_);
  EXPECT_EQ(written.size(), 24u + 64u);
  EXPECT_EQ(written.substr(24), aes_cbc(payload, kDefaultKey, kIv));
  EXPECT_EQ(read_cookies(file_), CookieList{r});
}

TEST_F(SessionFileTest, LargePayloadIsOneChainOverAllChunks) {
  CookieList list;
  for (int i = 0; i < 1001; ++i) list.push_back(cookie("c" + std::to_string(i), std::string(150, 'v')));
  const std::string payload = encode_object_stream(list);
  ASSERT_GT(payload.size(), 2u * kDefaultChunkBytes);
  save_cookies(file_, list, fixed_iv());
  std::string padded = payload;
  padded.resize((payload.size() + 15) / 16 * 16, ' ');
  const std::string written = slurp(file_);
  EXPECT_EQ(written.substr(24), aes_cbc(padded, kDefaultKey, kIv));
  EXPECT_EQ(read_cookies(file_), list);

  SessionFileOptions small_chunks = fixed_iv();
  small_chunks.chunk_bytes = 16;
  save_cookies(file_, list, small_chunks);
  EXPECT_EQ(slurp(file_), written);
  EXPECT_EQ(read_cookies(file_, small_chunks), list);
  small_chunks.chunk_bytes = 24;
  EXPECT_THROW(save_cookies(file_, list, small_chunks), std::invalid_argument);
}

TEST_F(SessionFileTest, RoundTripKeepsEverything) {
  CookieList list{cookie("SPC_EC", "abc=="), cookie("sid", "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD"), SessionCookie()};
  list[0]["sameSite"] = "Lax";
  list[1]["expiry"] = 1745000000.5;
  list[1].erase("domain");
  list[2]["flag"] = nullptr;
  list[2]["negative"] = -70000;
  list[2]["huge"] = -5000000000;
  save_cookies(file_, list);
  const CookieList back = read_cookies(file_);
  EXPECT_EQ(back, list);
  EXPECT_EQ(cookies_to_json(back).dump(), cookies_to_json(list).dump());
  EXPECT_TRUE(back[1]["expiry"].kind() == CookieValue::Kind::kReal);
  EXPECT_TRUE(back[0]["expiry"].kind() == CookieValue::Kind::kInteger);
  EXPECT_EQ(back[0]["expiry"].get<std::int64_t>(), 4102444800);
  // Two saves of the same list differ (fresh IV) and both read back.
  const std::string first = slurp(file_);
  save_cookies(file_, list);
  EXPECT_NE(slurp(file_).substr(8, 16), first.substr(8, 16));
}

TEST_F(SessionFileTest, TheThreeReadFailures) {
  EXPECT_THROW(read_cookies(dir_ / "session_404.kds"), CookieFileNotFound);

  // Only the 24-byte header, length 10: nothing to decipher, so the stream ends at once.
  spit(file_, unhex("0a00000000000000") + kIv);
  try {
    read_cookies(file_);
    FAIL() << "accepted";
  } catch (const CookieFileNotValidFormat& e) {
    EXPECT_STREQ(e.what(), "Cookie file is not valid format");
  }

  spit(file_, "12345");
  EXPECT_THROW(read_cookies(file_), CookieFileReadError);

  // The example cut after two blocks: the stream stops inside the length of the text "value".
  SessionCookie r;
  r["name"] = "a";
  r["value"] = "b";
  save_cookies(file_, {r}, fixed_iv());
  const std::string whole = slurp(file_);
  spit(file_, whole.substr(0, 24 + 32));
  EXPECT_THROW(read_cookies(file_), CookieFileReadError);

  spit(file_, whole.substr(0, 24 + 17));  // not whole blocks
  EXPECT_THROW(read_cookies(file_), CookieFileReadError);

  spit(file_, whole);
  SessionFileOptions other_key;
  other_key.key = unhex("00112233445566778899aabbccddeeff");
  EXPECT_THROW(read_cookies(file_, other_key), CookieFileReadError);
  EXPECT_EQ(read_cookies(file_), CookieList{r});

  EXPECT_THROW(read_cookies(dir_.path()), CookieFileReadError);  // a folder, not a file

  // An operation outside the table, inside a properly enciphered file.
  spit(file_, seal_session_payload("\x80\x03\x5d\x63.", kDefaultKey, kIv));
  EXPECT_THROW(read_cookies(file_), CookieFileReadError);
}

TEST_F(SessionFileTest, EveryTruncationFailsCleanly) {
  CookieList list{cookie("a", "1"), cookie("b", "2")};
  save_cookies(file_, list, fixed_iv());
  const std::string whole = slurp(file_);
  int not_valid_format = 0;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    spit(file_, whole.substr(0, length));
    try {
      read_cookies(file_);
      ADD_FAILURE() << "accepted";
    } catch (const CookieFileNotFound&) {
      ADD_FAILURE() << "reported as missing";
    } catch (const CookieFileNotValidFormat&) {
      // The cut fell between two operations: only possible at a block boundary.
      EXPECT_EQ((length - 24) % 16, 0u);
      ++not_valid_format;
    } catch (const CookieFileReadError&) {
      EXPECT_NE(length, 24u);
    }
  }
  EXPECT_GE(not_valid_format, 1);
}

TEST_F(SessionFileTest, HostileHeadersAndPayloadsAreRefusedWithoutHarm) {
  // A length field claiming the largest 64-bit value over one block of data.
  std::string file = seal_session_payload(std::string("\x80\x03\x5d\x71\x00.", 6), kDefaultKey, kIv);
  file.replace(0, 8, std::string(8, '\xFF'));
  spit(file_, file);
  EXPECT_TRUE(read_cookies(file_).empty());  // six stream bytes, then STOP; the spaces after it are ignored

  // A TEXT claiming 4 GiB inside a tiny file.
  spit(file_, seal_session_payload(std::string("\x80\x03\x58\xff\xff\xff\xff", 7), kDefaultKey, kIv));
  EXPECT_THROW(read_cookies(file_), CookieFileReadError);

  // A file larger than any session file is refused before it is read (a sparse file: no disk used).
  spit(file_, "");
  fs::resize_file(file_, kMaxSessionFileBytes + 16);
  EXPECT_THROW(read_cookies(file_), CookieFileReadError);

  std::mt19937 rng(99);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int trial = 0; trial < 300; ++trial) {
    std::string payload = "\x80\x03";
    const int size = trial % 60;
    for (int i = 0; i < size; ++i) payload.push_back(static_cast<char>(byte(rng)));
    spit(file_, seal_session_payload(payload, kDefaultKey, kIv));
    try {
      read_cookies(file_);
    } catch (const CookieFileError&) {
    }
  }
}

TEST_F(SessionFileTest, FilesArePrivateAndTemporariesNeverLinger) {
  save_cookies(file_, {cookie("a", "1")});
#ifndef _WIN32  // Windows files have no mode bits: the user's profile folder keeps them private
  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
#endif

  // A value that cannot be stored leaves the old file as it was.
  const std::string before = slurp(file_);
  SessionCookie bad;
  bad["value"] = std::string("\xFF\xFE");
  EXPECT_THROW(save_cookies(file_, {bad}), CookieFileWriteError);
  EXPECT_EQ(slurp(file_), before);

  EXPECT_THROW(save_cookies(dir_ / "missing-folder" / "session_1.kds", {cookie("a", "1")}), CookieFileWriteError);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"session_5.kds"});
}

TEST_F(SessionFileTest, ConfiguredKeyIsUsed) {
  EXPECT_EQ(session_file_key(), kDefaultKey);
  EXPECT_THROW(set_session_file_key("short"), std::invalid_argument);
  save_cookies(file_, {cookie("a", "1")});
  set_session_file_key(unhex("ffeeddccbbaa99887766554433221100"));
  EXPECT_THROW(read_cookies(file_), CookieFileReadError);
  save_cookies(file_, {cookie("b", "2")});
  EXPECT_EQ(read_cookies(file_)[0]["name"], "b");
  set_session_file_key(kDefaultKey);
  EXPECT_THROW(read_cookies(file_), CookieFileReadError);
}

TEST_F(SessionFileTest, WriterLockIsHeldPerFile) {
  std::atomic<bool> second_entered{false};
  std::thread other;
  {
    const FileWriteLock first(file_);
    other = std::thread([&] {
      const FileWriteLock same(dir_.path() / "x" / ".." / "session_5.kds");  // the same file, spelled otherwise
      second_entered = true;
    });
    {
      const FileWriteLock unrelated(dir_ / "session_6.kds");  // another file does not wait
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(second_entered.load());
  }
  other.join();
  EXPECT_TRUE(second_entered.load());
}

// Writers of one file from many threads while others read it: every read sees one whole list that
// some writer wrote, never an error and never a mix.
TEST_F(SessionFileTest, ConcurrentWritersNeverProduceADamagedFile) {
  constexpr int kWriters = 4;
  constexpr int kSavesEach = 25;
  std::vector<CookieList> lists;
  for (int w = 0; w < kWriters; ++w) {
    CookieList list;
    for (int i = 0; i < 50 + 400 * w; ++i) list.push_back(cookie("w" + std::to_string(w), std::to_string(i)));
    lists.push_back(std::move(list));
  }
  save_cookies(file_, lists[0]);

  std::atomic<bool> writing{true};
  std::atomic<int> bad_reads{0}, reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (writing.load()) {
        try {
          const CookieList got = read_cookies(file_);
          bool known = false;
          for (const auto& list : lists) known = known || got == list;
          if (!known) ++bad_reads;
        } catch (const CookieFileError&) {
          ++bad_reads;
        }
        ++reads;
      }
    });
  }
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kSavesEach; ++i) save_cookies(file_, lists[static_cast<std::size_t>(w)]);
    });
  }
  for (auto& t : writers) t.join();
  writing = false;
  for (auto& t : readers) t.join();

  EXPECT_EQ(bad_reads.load(), 0);
  EXPECT_GT(reads.load(), 0);
  const CookieList last = read_cookies(file_);
  EXPECT_TRUE(std::find(lists.begin(), lists.end(), last) != lists.end());
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"session_5.kds"});
}

}  // namespace
}  // namespace kiosdeck::pcookies
