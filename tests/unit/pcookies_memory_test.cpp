// Peak memory of reading a session file, measured by counting every allocation this program makes: a
// hostile file near the size cap must not make the reader use more than a small multiple of its size.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "pcookies/object_stream.h"
#include "pcookies/session_cipher.h"
#include "pcookies/session_file.h"
#include "pcookies_python_pickles.h"
#include "support/temp_dir.h"

namespace {

// Bytes currently held by allocations made through the replaced operator new, counted by usable
// block size rather than by requested size; g_peak below is the highest value it has reached since
// measured_read last reset it.
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

// Asks malloc for at least one byte, so a zero-size new still gets a distinct pointer, and throws
// bad_alloc on failure as operator new must. fetch_add returns the old total, so adding the block
// size again gives the new total.
void* counted_alloc(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const auto live = g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                    static_cast<std::int64_t>(malloc_usable_size(p));
  auto peak = g_peak.load();
  // Raises the peak only when this total is higher. A failed compare_exchange_weak reloads peak,
  // so the loop ends once this thread stores its total or another thread has already stored a
  // higher one; a spurious failure simply retries.
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

// Subtracts the same usable size that counted_alloc added for this block, so g_live returns to its
// old value after each matched new and delete. A null pointer is ignored, as delete requires.
void counted_free(void* p) {
  if (!p) return;
  g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

// Replacing the global forms sends every new and delete in this program through the counters.
// Memory taken directly with malloc is never counted. The sized delete forms are replaced as well,
// so their calls also decrement.
void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace kiosdeck::pcookies {
namespace {

using namespace std::string_literals;

// Little-endian 32-bit field, for example 300 becomes 2c 01 00 00.
std::string le32(std::uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}
// Opcode byte, four-byte length, then the bytes: "ab" becomes 58 02 00 00 00 61 62, seven bytes in
// all.
std::string text_op(std::string_view s) { return "\x58" + le32(static_cast<std::uint32_t>(s.size())) + std::string(s); }

// Two-byte stream header that every hostile case starts with.
const std::string kHead("\x80\x03", 2);
// The stream of a file just under the size cap.
const std::size_t kStreamBytes = kMaxSessionFileBytes - 64;

// `unit` repeated after `prefix` until the stream is near `bytes` (the cap), then `suffix`.
std::string repeated(const std::string& prefix, const std::string& unit, const std::string& suffix = ".",
                     std::size_t bytes = kStreamBytes) {
  // Adds whole units only while the suffix still fits, so the result never exceeds `bytes`. With a
  // 2-byte prefix, 1-byte unit, 1-byte suffix and bytes 10, units fill to 9 and the suffix makes
  // 10.
  std::string s = prefix;
  s.reserve(bytes);
  while (s.size() + unit.size() + suffix.size() <= bytes) s += unit;
  return s + suffix;
}

// A realistic session: many cookies of the fields a browser reports.
CookieList real_session(std::size_t count) {
  // Expiries differ per cookie, and values run from 24 to 63 bytes with a letter that cycles.
  CookieList cookies;
  for (std::size_t i = 0; i < count; ++i) {
    SessionCookie r = SessionCookie();
    r["domain"] = ".shopee.co.id";
    r["expiry"] = 1767225600 + static_cast<std::int64_t>(i);
    r["httpOnly"] = i % 2 == 0;
    r["name"] = "SPC_" + std::to_string(i);
    r["path"] = "/";
    r["sameSite"] = "Lax";
    r["secure"] = true;
    r["value"] = std::string(24 + i % 40, static_cast<char>('a' + i % 26));
    cookies.push_back(std::move(r));
  }
  return cookies;
}

// `read` records whether the reader accepted the file. Hostile cases may be rejected, and only
// their memory is judged.
struct Outcome {
  std::int64_t peak = 0;  // bytes above what was in use before the read
  bool read = false;
};

Outcome measured_read(const std::filesystem::path& file) {
  Outcome outcome;
  // Resetting the peak to the current total makes outcome.peak cover only this read. The list is
  // freed inside the try block, so its size is already in the peak.
  const auto before = g_live.load();
  g_peak = before;
  try {
    const CookieList cookies = read_cookies(file);
    outcome.read = true;
  } catch (const CookieFileError&) {
  }
  outcome.peak = g_peak.load() - before;
  return outcome;
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The reader's peak stays within this multiple of the file's size, or within the floor for smaller
// files, whatever the file holds.
constexpr double kPeakPerFileByte = 16.0;
// The limit is the larger of 16 times the file size and 32 MiB. A 1 MiB file therefore gets 32
// MiB, because 16 MiB is below the floor.
constexpr double kPeakFloor = 32.0 * (1 << 20);
double peak_limit(std::uintmax_t file_bytes) { return std::max(kPeakPerFileByte * static_cast<double>(file_bytes), kPeakFloor); }

TEST(SessionFileMemory, HostileStreamsNearTheSizeCapStayWithinASmallMultipleOfTheFile) {
  // Single operations named by their role in the cases. PUT0 and GET0 store to and fetch from memo
  // index 0.
  const std::string N("N"), T("\x88", 1), APPEND("a"), MAP("}"), LIST("]"), MARK("(");
  const std::string PUT0("\x71\x00", 2), GET0("\x68\x00", 2), SETITEMS("u"), APPENDS("e");
  struct Case {
    std::string name;
    std::string stream;
  };
  // Memo gets of texts where a pickler writes them, but far more of them than any list of cookies
  // holds: 255 keys and one long value, fetched into map after map.
  std::string keys_and_value;
  // Each key text is stored at memo index i, and the long value is stored at 255. Each wide map
  // then fetches key i together with value 255 for all 255 keys.
  std::string wide_map = MAP + MARK;
  for (int i = 0; i < 255; ++i) {
    keys_and_value += text_op("key" + std::to_string(i)) + "\x71" + static_cast<char>(i);
    wide_map += "\x68"s + static_cast<char>(i) + "\x68\xff"s;
  }
  keys_and_value += text_op(std::string(40, 'v')) + "\x71\xff"s;
  wide_map += SETITEMS + APPEND;
  // One unit is a mark, 4000 fetches of index 0 and an appends, 8002 bytes.
  std::string batch_of_gets = MARK;
  for (int i = 0; i < 4000; ++i) batch_of_gets += GET0;
  batch_of_gets += APPENDS;
  // A 1 MiB stream gives a file whose limit is the 32 MiB floor rather than the multiple.
  constexpr std::size_t kSmall = 1u << 20;  // below the floor's reach
  // Memo indexes count down by two from near the stream size, so they are large and sparse. Each
  // put is five bytes, and stopping at size + 6 leaves room for the final '.'.
  std::string scattered_memo = kHead + LIST + T;
  for (std::uint32_t i = static_cast<std::uint32_t>(kStreamBytes / 2); scattered_memo.size() + 6 < kStreamBytes; --i)
    scattered_memo += "\x72" + le32(i * 2);
  scattered_memo += ".";
  const std::vector<Case> cases = {
      {"maps left on the stack", repeated(kHead, MAP)},
      {"marks left open", repeated(kHead, MARK)},
      {"trues left on the stack", repeated(kHead, T)},
      {"empty maps in a list", repeated(kHead + LIST, MAP + APPEND)},
      {"empty lists in a list", repeated(kHead + LIST, LIST + APPEND)},
      {"trues in a list", repeated(kHead + LIST, T + APPEND)},
      {"empty texts in a list", repeated(kHead + LIST, text_op("") + APPEND)},
      {"16-byte texts in a list", repeated(kHead + LIST, text_op(std::string(16, 'x')) + APPEND)},
      {"one-entry maps in a list", repeated(kHead + LIST, MAP + text_op("") + N + "s" + APPEND)},
      {"memo puts of one value", repeated(kHead + LIST + T, PUT0)},
      {"memo puts at scattered indexes", scattered_memo},
      {"memo gets of a long text", repeated(kHead + LIST + text_op(std::string(4000, 'm')) + PUT0, GET0 + APPEND)},
      {"memo gets of a short text", repeated(kHead + LIST + text_op("m") + PUT0, GET0 + APPEND)},
      {"memo gets of a short text in batches", repeated(kHead + text_op("m") + PUT0 + LIST, batch_of_gets)},
      {"memo gets of a key into one-entry maps", repeated(kHead + text_op("k") + PUT0 + LIST, MAP + GET0 + T + "s" + APPEND)},
      {"memo gets of keys and a long value into wide maps", repeated(kHead + keys_and_value + LIST, wide_map)},
      {"memo gets of a long text, small stream",
       repeated(kHead + LIST + text_op(std::string(4000, 'm')) + PUT0, GET0 + APPEND, ".", kSmall)},
      {"memo gets of keys and a long value, small stream", repeated(kHead + keys_and_value + LIST, wide_map, ".", kSmall)},
      {"trues in a list, small stream", repeated(kHead + LIST, T + APPEND, ".", kSmall)},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir.path() / "session_1.kds";
    // The same file is truncated and rewritten for each case, with a fixed IV. The size check
    // below keeps the file within the cap, so the reader parses it instead of refusing it by size.
    write_bytes(file, seal_session_payload(c.stream, session_file_key(), std::string(16, '\x42')));
    const auto size = std::filesystem::file_size(file);
    ASSERT_LE(size, kMaxSessionFileBytes);
    const Outcome outcome = measured_read(file);
    EXPECT_LE(static_cast<double>(outcome.peak), peak_limit(size)) << "peak " << outcome.peak << " for a file of " << size;
  }
}

TEST(SessionFileMemory, RealSessionsUpToTheCapAreReadWithinTheSameMultiple) {
  testing::TempDir dir;
  for (const std::size_t count : {1u, 50u, 2000u, 15000u}) {
    SCOPED_TRACE(count);
    const auto file = dir.path() / "session_2.kds";
    const CookieList cookies = real_session(count);
    save_cookies(file, cookies);
    const auto size = std::filesystem::file_size(file);
    ASSERT_LE(size, kMaxSessionFileBytes);
    const Outcome outcome = measured_read(file);
    EXPECT_TRUE(outcome.read);
    // Files of 64 KiB or less are held to no memory bound here. Above that, the plain multiple
    // applies without the floor.
    if (size > 64 * 1024) {
      EXPECT_LE(static_cast<double>(outcome.peak), kPeakPerFileByte * static_cast<double>(size)) << "peak " << outcome.peak;
    }
    // This second read is not measured and only checks the contents.
    EXPECT_EQ(read_cookies(file), cookies);
  }
}

// Python's pickler fetches repeated keys and texts from the memo; such a list read within the same
// bounds up to the size cap.
TEST(SessionFileMemory, PicklerWrittenSessionsNearTheCapAreRead) {
  testing::TempDir dir;
  // One list has only the sharing that the json module gives, and a larger one has every repeated
  // text shared. Both are built by python3 before the measurement starts.
  for (const auto& [count, shared] : {std::pair{35000u, false}, std::pair{55000u, true}}) {
    SCOPED_TRACE(count);
    const auto pickle = pickler::python_pickle(count, shared);
    const auto file = dir.path() / "session_3.kds";
    write_bytes(file, seal_session_payload(pickle.stream, session_file_key(), std::string(16, '\x42')));
    const auto size = std::filesystem::file_size(file);
    ASSERT_LE(size, kMaxSessionFileBytes);
    // Requiring more than half the cap makes the bound apply near the cap rather than to a small
    // file.
    ASSERT_GT(size, kMaxSessionFileBytes / 2);
    const Outcome outcome = measured_read(file);
    EXPECT_TRUE(outcome.read);
    EXPECT_LE(static_cast<double>(outcome.peak), kPeakPerFileByte * static_cast<double>(size)) << "peak " << outcome.peak;
    EXPECT_EQ(read_cookies(file), pickle.cookies);
  }
}

}  // namespace
}  // namespace kiosdeck::pcookies
