/*
 * Checks the session file's object stream: a byte-coded list of maps that encode_object_stream
 * writes from a CookieList and decode_object_stream reads back. Helpers build streams by hand from
 * raw operation bytes (text_op, le32, WriterShapedStream), or measure the structure of a written
 * stream (shape_of). With them the tests pin exact bytes, the batching of lists and maps, the memo
 * index forms and the integer widths. Round trips through cookie_from_json and cookie_to_json
 * check that value kinds and key order survive. The reader tests cover malformed and oversized
 * streams, and which of CookieFileNotValidFormat and CookieFileReadError each one raises.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "encryption/hex.h"
#include "pcookies/cookie_json.h"
#include "pcookies/object_stream.h"

namespace kiosdeck::pcookies {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::string_literals;

// Spaces are dropped so expected bytes can be written in readable groups; a bad hex string fails
// the calling test and yields an empty string.
std::string unhex(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c != ' ') digits.push_back(c);
  }
  const auto bytes = encryption::hex_decode(digits);
  EXPECT_TRUE(bytes.has_value()) << text;
  return bytes.value_or("");
}

std::string hex(std::string_view bytes) { return encryption::hex_encode(bytes); }

// Pieces of hand-made streams.
std::string le32(std::uint32_t v) {
  std::string s;
  // Little-endian, low byte first: 3 gives 03 00 00 00, and 256 gives 00 01 00 00.
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}
// A text operation is 0x58, then the byte length as four little-endian bytes, then the bytes
// themselves, so "k" becomes 58 01 00 00 00 followed by the letter.
std::string text_op(std::string_view s) { return "\x58" + le32(static_cast<std::uint32_t>(s.size())) + std::string(s); }
// Every stream begins with these two bytes, the protocol operation and its version; shape_of
// starts reading after them.
const std::string kHead = unhex("8003");
const std::string kStop = ".";

// Keys go in as listed; the ordered JSON type keeps that insertion order, which the round-trip
// tests compare.
Json record_json(std::initializer_list<std::pair<const char*, Json>> entries) {
  Json r = Json::object();
  for (const auto& [k, v] : entries) r[k] = v;
  return r;
}
SessionCookie record(std::initializer_list<std::pair<const char*, Json>> entries) {
  return cookie_from_json(record_json(entries));
}
// A record as JSON, to look at its keys, order and value kinds.
Json js(const SessionCookie& cookie) { return cookie_to_json(cookie); }

TEST(ObjectStreamWriter, ExampleListIsTheDocumentedFiftyOneBytes) {
  const std::string expected = unhex(
      "80 03 5D 71 00 7D 71 01 28 58 04 00 00 00 6E 61 6D 65 71 02 58 01 00 00 00 61 71 03 58 05 00 00 00 "
      "76 61 6C 75 65 71 04 58 01 00 00 00 62 71 05 75 61 2E");
  // Guards the literal itself, so a typo in it cannot pass as a writer failure.
  ASSERT_EQ(expected.size(), 51u);
  const CookieList list{record({{"name", "a"}, {"value", "b"}})};
  // Comparing hex text makes a mismatch print readable bytes rather than raw ones.
  EXPECT_EQ(hex(encode_object_stream(list)), hex(expected));
  EXPECT_EQ(decode_object_stream(expected), list);
}

TEST(ObjectStreamWriter, EmptyListAndEmptyMap) {
  // Header, list operation, memo put of index 0, then STOP: six bytes, with no APPEND because the
  // list has no items.
  EXPECT_EQ(hex(encode_object_stream({})), "80035d71002e");
  // An empty map is NEW_MAP and its memo put only; as the one list item it ends with APPEND.
  EXPECT_EQ(hex(encode_object_stream({SessionCookie()})), "80035d71007d7101612e");
  EXPECT_EQ(decode_object_stream(unhex("80035d71002e")), CookieList{});
}

TEST(ObjectStreamWriter, OneEntryMapEndsWithSetItem) {
  const std::string stream = encode_object_stream({record({{"k", 7}})});
  // Memo indexes run list 0, map 1, key 2; the small integer K 07 gets no memo put, and the one
  // entry is closed with SET_ITEM rather than MARK and SET_ITEMS.
  EXPECT_EQ(hex(stream), hex(kHead + "\x5d\x71\x00\x7d\x71\x01"s + text_op("k") + "\x71\x02" + "\x4b\x07" + "s" +
                             "a" + kStop));
}

// Counts operation bytes at the places where containers are closed, skipping over operands.
struct Shape {
  // Counts of the closing and memo operations; marks counts the MARK bytes that open batches.
  int marks = 0, set_item = 0, set_items = 0, append = 0, appends = 0, memo_put = 0, memo_put_long = 0;
};
// Walks the stream one operation at a time from after the header, jumping over each operand so
// that bytes inside texts or numbers, such as the letter a in a key, are never counted as
// operations; codes without operands fall to default.
Shape shape_of(std::string_view s) {
  Shape shape;
  std::size_t i = 2;
  while (i < s.size()) {
    const auto code = static_cast<std::uint8_t>(s[i++]);
    switch (code) {
      case 0x28: ++shape.marks; break;
      case 0x73: ++shape.set_item; break;
      case 0x75: ++shape.set_items; break;
      case 0x61: ++shape.append; break;
      case 0x65: ++shape.appends; break;
      case 0x71: ++shape.memo_put; i += 1; break;
      case 0x72: ++shape.memo_put_long; i += 4; break;
      case 0x58: {
        std::uint32_t len = 0;
        // Builds the little-endian length from its top byte down, so 05 00 00 00 gives 5.
        for (int k = 3; k >= 0; --k) len = (len << 8) | static_cast<std::uint8_t>(s[i + k]);
        i += 4 + len;
        break;
      }
      case 0x4b: i += 1; break;
      case 0x4d: i += 2; break;
      case 0x4a: i += 4; break;
      case 0x47: i += 8; break;
      // The operand of the variable-length integer is a length byte followed by that many bytes.
      case 0x8a: i += 1 + static_cast<std::uint8_t>(s[i]); break;
      default: break;
    }
  }
  return shape;
}

TEST(ObjectStreamWriter, ListsAndMapsAreWrittenInBatchesOfAThousand) {
  struct Case {
    std::size_t maps;
    int marks, appends, append;
  };
  // Items go in batches of up to 1000 between MARK and APPENDS, and a lone last item uses APPEND.
  // 1 map: one APPEND; 1001: one batch plus APPEND; 1002: batches of 1000 and 2, with no APPEND;
  // 2001: two batches plus APPEND.
  const Case cases[] = {{1, 0, 0, 1}, {2, 1, 1, 0}, {1000, 1, 1, 0}, {1001, 1, 1, 1}, {1002, 2, 2, 0}, {2001, 2, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maps);
    CookieList list;
    for (std::size_t i = 0; i < c.maps; ++i) list.push_back(record({{"n", static_cast<std::int64_t>(i)}}));
    const std::string stream = encode_object_stream(list);
    const Shape shape = shape_of(stream);
    EXPECT_EQ(shape.marks, c.marks);
    EXPECT_EQ(shape.appends, c.appends);
    EXPECT_EQ(shape.append, c.append);
    EXPECT_EQ(shape.set_item, static_cast<int>(c.maps));  // every map has one entry
    EXPECT_EQ(shape.set_items, 0);
    EXPECT_EQ(decode_object_stream(stream), list);
  }
  // 1001 maps: MARK, 1000 maps, APPENDS, then the last map and APPEND right before STOP.
  CookieList list(1001, record({{"a", 1}, {"b", 2}}));
  const std::string stream = encode_object_stream(list);
  EXPECT_EQ(stream.substr(stream.size() - 3), "ua.");  // last map's SET_ITEMS, APPEND, STOP
  // Index 5 follows the two header bytes, the list operation and its two-byte memo put.
  EXPECT_EQ(static_cast<std::uint8_t>(stream[5 + 0]), 0x28);  // MARK right after the list's memo put

  SessionCookie wide;
  // One map of 1001 keys: a SET_ITEMS batch of 1000, then the last key alone by SET_ITEM, the same
  // rule as for list items.
  for (int i = 0; i < 1001; ++i) wide["key" + std::to_string(i)] = i;
  const std::string wide_stream = encode_object_stream({wide});
  const Shape wide_shape = shape_of(wide_stream);
  EXPECT_EQ(wide_shape.set_items, 1);
  EXPECT_EQ(wide_shape.set_item, 1);
  EXPECT_EQ(decode_object_stream(wide_stream), CookieList{wide});
}

TEST(ObjectStreamWriter, MemoIndexesPast255UseTheLongForm) {
  CookieList list;
  for (int i = 0; i < 100; ++i) list.push_back(record({{"name", "n"}, {"value", "v"}}));  // 5 memo puts each
  const std::string stream = encode_object_stream(list);
  const Shape shape = shape_of(stream);
  // Short puts cover indexes 0 to 255; the list's put plus 500 record puts make 501, so 245 of
  // them use the long form.
  EXPECT_EQ(shape.memo_put, 256);
  EXPECT_EQ(shape.memo_put_long, 1 + 100 * 5 - 256);
  // The first long put carries index 256 as four little-endian bytes.
  EXPECT_NE(stream.find(std::string("\x72") + le32(256)), std::string::npos);
  EXPECT_EQ(decode_object_stream(stream), list);
}

TEST(ObjectStreamWriter, IntegersTakeTheShortestForm) {
  struct Case {
    std::int64_t value;
    const char* bytes;
  };
  // 0 to 255 take K and one byte; up to 65535 take M and two bytes; other signed 32-bit values
  // take J and four bytes. Everything else takes the variable form, with as few little-endian
  // two's-complement bytes as keep the sign, so 1 << 31 needs a fifth, zero byte. Negatives never
  // use K or M.
  const Case cases[] = {
      {0, "4b00"},
      {255, "4bff"},
      {256, "4d0001"},
      {65535, "4dffff"},
      {65536, "4a00000100"},
      {-1, "4affffffff"},
      {std::numeric_limits<std::int32_t>::min(), "4a00000080"},
      {std::numeric_limits<std::int32_t>::max(), "4affffff7f"},
      {std::int64_t{1} << 31, "8a050000008000"},
      {-(std::int64_t{1} << 31) - 1, "8a05ffffff7fff"},
      {4102444800, "8a05005786f400"},  // 0xF4865700, a zero byte on top keeps it positive
      {std::int64_t{1} << 39, "8a06000000008000"},
      {std::numeric_limits<std::int64_t>::max(), "8a08ffffffffffffff7f"},
      {std::numeric_limits<std::int64_t>::min(), "8a080000000000000080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string stream = encode_object_stream({record({{"expiry", c.value}})});
    // NEW_LIST memo, NEW_MAP memo, TEXT "expiry" memo, the integer, SET_ITEM, APPEND, STOP
    const std::size_t at = 2 + 3 + 3 + 5 + 6 + 2;
    const std::string number = stream.substr(at, stream.size() - at - 3);
    EXPECT_EQ(hex(number), c.bytes);
    const CookieList back = decode_object_stream(stream);
    ASSERT_EQ(back.size(), 1u);
    // Checks the kind too, so a value read back as a real would fail even when it is equal.
    EXPECT_TRUE(js(back[0])["expiry"].is_number_integer());
    EXPECT_EQ(js(back[0])["expiry"].get<std::int64_t>(), c.value);
  }
}

TEST(ObjectStreamWriter, RealsAreBigEndianDoubles) {
  const std::string stream = encode_object_stream({record({{"expiry", 1.5}})});
  // 0x47 followed by the IEEE double bits of 1.5, high byte first.
  EXPECT_NE(stream.find(unhex("47 3f f8 00 00 00 00 00 00")), std::string::npos);
  const CookieList back = decode_object_stream(stream);
  EXPECT_TRUE(js(back[0])["expiry"].is_number_float());
  EXPECT_EQ(js(back[0])["expiry"].get<double>(), 1.5);
}

TEST(ObjectStreamRoundTrip, KeepsValueKindsKeyOrderAndRecordOrder) {
  Json input = Json::array();
  input.push_back(record_json({{"name", "SPC_EC"},
                         {"value", "x=y; \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
                         {"domain", ".shopee.co.id"},
                         {"path", "/"},
                         {"secure", true},
                         {"httpOnly", false},
                         {"expiry", 4102444800},
                         {"sameSite", nullptr}}));
  input.push_back(record_json({{"zeta", 1}, {"alpha", -2}, {"mid", 1745000000.25}, {"big", -9000000000},
                         {"empty", ""}, {"nested", Json::array({1, "two", Json::object({{"three", 3.0}})})}}));
  input.push_back(Json::object());
  // The unsigned value comes back as a signed integer, which the type check below allows; NaN is
  // never equal to itself, so it is checked separately with isnan.
  input.push_back(record_json({{"u", Json(std::uint64_t{42})}, {"nan", std::nan("")}, {"inf", HUGE_VAL}}));
  // JSON to records to stream to records to JSON: the full path a saved session takes when written
  // and read back.
  const Json back = cookies_to_json(decode_object_stream(encode_object_stream(cookies_from_json(input))));
  const Json& list = input;
  ASSERT_EQ(back.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    ASSERT_EQ(back[i].size(), list[i].size()) << i;
    auto a = list[i].begin();
    auto b = back[i].begin();
    for (; a != list[i].end(); ++a, ++b) {
      EXPECT_EQ(a.key(), b.key());
      EXPECT_EQ(a.value().type() == Json::value_t::number_unsigned ? Json::value_t::number_integer : a.value().type(),
                b.value().type())
          << a.key();
      if (a.key() != "nan") {
        EXPECT_EQ(a.value(), b.value()) << a.key();
      }
    }
  }
  EXPECT_TRUE(std::isnan(back[3]["nan"].get<double>()));
  // The dump comparison also fixes key order (zeta before alpha) and the way reals such as
  // 1745000000.25 print.
  EXPECT_EQ(back[1].dump(), list[1].dump());
}

// Streams in the writer's own shape (every text, list and map memoized in order) are read straight
// into the records; these are the corners where that reading must agree with the stack machine.
class WriterShapedStream {
 public:
  // Starts with the header, the list operation and memo put 0, as the writer does.
  WriterShapedStream() : bytes_(kHead + "\x5d" + memo()) {}
  WriterShapedStream& op(std::string_view raw) {
    bytes_ += raw;
    return *this;
  }
  WriterShapedStream& map() { return op("\x7d" + memo()); }
  WriterShapedStream& text(std::string_view s) { return op(text_op(s) + memo()); }
  std::string done() { return bytes_ + kStop; }

 private:
  // Hands out memo indexes in call order: the one-byte form below 256, and 0x72 with four
  // little-endian bytes from 256 on.
  std::string memo() {
    const std::uint32_t index = next_++;
    return index < 256 ? "\x71"s + static_cast<char>(index) : "\x72" + le32(index);
  }
  std::uint32_t next_ = 0;  // before bytes_, which the constructor starts with a memo put
  std::string bytes_;
};

TEST(CookieJson, ABrowsersRecordKeepsItsKeysInOrderWithTheSystemsOwnAmongThem) {
  // Many keys of the browser's own, the system's keys before, between and after them.
  Json reported = Json::object();
  reported["name"] = "SPC_EC";
  for (int i = 0; i < 300; ++i) {
    reported["x" + std::to_string(i)] = i;
    if (i == 150) reported["domain"] = ".shopee.co.id";
  }
  reported["sameSite"] = "Lax";
  const SessionCookie cookie = cookie_from_json(reported);
  EXPECT_EQ(cookie.name(), "SPC_EC");
  EXPECT_EQ(cookie.domain(), ".shopee.co.id");
  // 303 keys: name, the 300 x keys, domain placed after x150, and sameSite.
  EXPECT_EQ(cookie.size(), 303u);
  EXPECT_EQ(js(cookie).dump(), reported.dump());
  const CookieList back = decode_object_stream(encode_object_stream({cookie}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(js(back[0]).dump(), reported.dump()) << "written back as reported";
}

TEST(ObjectStreamReader, WriterShapedStreamsReadAsTheGeneralReaderReadsThem) {
  {  // a repeated key keeps its first place and takes the last value, across batches and single items
    WriterShapedStream s;
    // One batch sets a=1, b=2, a=3, then a single SET_ITEM gives b the text two; a keeps its first
    // place and holds 3.
    s.map().op("(").text("a").op("K\x01").text("b").op("K\x02").text("a").op("K\x03").op("u");
    s.text("b").text("two").op("s").op("a");
    const CookieList back = decode_object_stream(s.done());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(js(back[0]).dump(), R"({"a":3,"b":"two"})");
  }
  {  // a record of more fields than the direct path keeps (the general reader indexes its keys)
    WriterShapedStream s;
    s.op("(").map().op("(");
    // 40 pairs over keys k0 to k29: k0 to k9 come twice, the second time with values 30 to 39, so
    // k9 ends as 39 and k10 stays 10.
    for (int i = 0; i < 40; ++i) s.text("k" + std::to_string(i % 30)).op("K"s + static_cast<char>(i));
    s.op("u").map().op("e");
    const CookieList back = decode_object_stream(s.done());
    ASSERT_EQ(back.size(), 2u);
    ASSERT_EQ(back[0].size(), 30u);
    EXPECT_EQ(js(back[0]).begin().key(), "k0");
    EXPECT_EQ(js(back[0])["k9"], 39);
    EXPECT_EQ(js(back[0])["k10"], 10);
    EXPECT_TRUE(back[1].empty());
  }
  {  // every scalar kind, and memo indexes past 255 in their long form
    WriterShapedStream s;
    s.op("(");
    // Each map puts three memos, so after the list's put and 100 maps the indexes reach 300, and
    // the last map's texts use the long form.
    for (int i = 0; i < 100; ++i) s.map().text("v").text(std::to_string(i)).op("s");
    s.map().op("(").text("n").op("N").text("t").op("\x88").text("f").op("\x89").text("i").op("J\xff\xff\xff\xff"s);
    // M 00 01 reads 256; the five-byte variable operand whose top byte is 0x80 reads
    // -549755813888, which is -(1 << 39).
    s.text("w").op("M\x00\x01"s).text("l").op("\x8a\x05\x00\x00\x00\x00\x80"s).text("r").op("G\x3f\xf8\x00\x00\x00\x00\x00\x00"s);
    s.op("u").op("e");
    const CookieList back = decode_object_stream(s.done());
    ASSERT_EQ(back.size(), 101u);
    EXPECT_EQ(js(back[99])["v"], "99");
    EXPECT_EQ(js(back[100]).dump(), R"({"n":null,"t":true,"f":false,"i":-1,"w":256,"l":-549755813888,"r":1.5})");
  }
  {  // more records waiting in one batch than the reader's stack may hold
    WriterShapedStream s;
    s.op("(");
    // The mark and kMaxStackItems maps, on top of the list, are more than the stack may hold.
    for (std::size_t i = 0; i < kMaxStackItems; ++i) s.map();
    EXPECT_THROW(decode_object_stream(s.op("e").done()), CookieFileReadError);
  }
  {  // cheap bytes that would cost far more once read: refused for the memory, as by the general reader
    WriterShapedStream s;
    // 400 batches of 1000 maps come to about 2.4 million bytes, since every map needs a long memo
    // put once the indexes pass 255.
    for (int batch = 0; batch < 400; ++batch) {
      s.op("(");
      for (int i = 0; i < 1000; ++i) s.map();  // six bytes each, a list slot and an empty map once read
      s.op("e");
    }
    const std::string stream = s.done();
    EXPECT_THROW(decode_object_stream(stream), CookieFileReadError);
    EXPECT_THROW(decode_object_stream_generally(stream), CookieFileReadError);
  }
  {  // a key fetched from the memo and set again and again stays one entry, and reads
    WriterShapedStream s;
    s.map().text("k").text("v").op("s");
    // Each round fetches the key from memo index 2, pushes null and sets the key again, 20000
    // times on the one map.
    for (int i = 0; i < 20000; ++i) s.op("h\x02Ns"s);
    const CookieList back = decode_object_stream(s.op("a").done());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(js(back[0]).dump(), R"({"k":null})");
  }
  {  // a text that is not UTF-8 in an otherwise writer-shaped stream
    WriterShapedStream s;
    s.map().text("k").text("\xC3\x28").op("sa");
    EXPECT_THROW(decode_object_stream(s.done()), CookieFileReadError);
  }
  {  // cut short where an operation is expected
    WriterShapedStream s;
    s.map().text("k").text("v").op("s");
    // Dropping the STOP byte leaves the stream ending where an operation is expected, which is the
    // not-valid-format failure, not a read error.
    EXPECT_THROW(decode_object_stream(s.done().substr(0, s.done().size() - 1)), CookieFileNotValidFormat);
  }
}

TEST(ObjectStreamWriter, RefusesWhatCouldNotBeReadBack) {
  // Each is refused on writing: a list item that is not a map, an unsigned 1 << 63 beyond the
  // signed 64-bit range, a text or key that is not UTF-8, and binary data.
  const Json refused[] = {
      Json::array({Json("not a map")}),
      Json::array({Json::array()}),
      Json::array({record_json({{"big", Json(std::uint64_t{1} << 63)}})}),
      Json::array({record_json({{"bad", std::string("\xC3\x28")}})}),
      Json::array({Json::object({{std::string("\xFF"), 1}})}),
      Json::array({record_json({{"bin", Json::binary({1, 2})}})}),
  };
  for (const auto& list : refused) {
    EXPECT_THROW(encode_object_stream(cookies_from_json(list)), CookieFileWriteError)
        << list.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  Json deep = 1;
  // kMaxNesting arrays around 1, placed inside a record inside the list, go past the nesting
  // limit.
  for (std::size_t i = 0; i < kMaxNesting; ++i) deep = Json::array({deep});
  EXPECT_THROW(encode_object_stream({record({{"deep", deep}})}), CookieFileWriteError);
}

TEST(ObjectStreamReader, ResolvesMemoGetsShortAndLong) {
  // [{"name": "sid", "domain": <memo 2 = "name">... }] built by hand: a text put under index 2 and
  // fetched again with MEMO_GET and MEMO_GET_LONG, with the long forms under index 3.
  const std::string stream = kHead + "\x5d\x71\x00"s + "\x7d\x71\x01" + "(" + text_op("name") + "\x71\x02" +
                             text_op("sid") + "\x72" + le32(3) + text_op("copy") + "\x68\x02" + text_op("again") +
                             "\x6a" + le32(3) + text_op("int") + "\x4b\x09" + "\x71\x07" + text_op("int2") +
                             "\x68\x07" + "u" + "a" + kStop;
  const CookieList back = decode_object_stream(stream);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(js(back[0]).dump(), R"({"name":"sid","copy":"name","again":"sid","int":9,"int2":9})");
}

TEST(ObjectStreamReader, AcceptsEveryDocumentedOperation) {
  // The maps get no memo puts here; the first map uses SET_ITEM, the second a batch. M 34 12 reads
  // 4660, J fe ff ff ff reads -2, the variable form of length 0 reads 0, and 00 80 reads -32768. A
  // repeated protocol operation before STOP and bytes after STOP are both accepted.
  const std::string stream = kHead + "\x5d\x71\x00"s + "(" + "\x7d" + text_op("t") + "\x88" + "s" + "\x7d" + "(" +
                             text_op("f") + "\x89" + text_op("n") + "N" + text_op("u16") + "\x4d\x34\x12" +
                             text_op("s32") + "\x4a\xfe\xff\xff\xff" + text_op("v0") + "\x8a\x00"s + text_op("v") +
                             "\x8a\x02\x00\x80"s + text_op("r") + unhex("47c000000000000000") + "u" + "e" +
                             unhex("8003") + kStop + "trailing bytes are ignored \xff";
  const CookieList back = decode_object_stream(stream);
  EXPECT_EQ(cookies_to_json(back).dump(), R"([{"t":true},{"f":false,"n":null,"u16":4660,"s32":-2,"v0":0,"v":-32768,"r":-2.0}])");
}

TEST(ObjectStreamReader, NullOrEmptyResultIsTheEmptyList) {
  // A null result counts as no records.
  EXPECT_TRUE(decode_object_stream(kHead + "N.").empty());
  EXPECT_TRUE(decode_object_stream(kHead + "\x5d\x71\x00."s).empty());
}

TEST(ObjectStreamReader, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
  std::string entries;
  for (int i = 0; i < 40; ++i) entries += text_op("k" + std::to_string(i % 20)) + "\x4b" + static_cast<char>(i);
  // No memo puts at all; a later batch sets k0 to null, which replaces its value without moving
  // it.
  const std::string stream = kHead + "\x5d\x7d(" + entries + "u" + "(" + text_op("k0") + "N" + "u" + "a.";
  const CookieList back = decode_object_stream(stream);
  ASSERT_EQ(back[0].size(), 20u);
  EXPECT_EQ(js(back[0]).begin().key(), "k0");
  EXPECT_TRUE(js(back[0])["k0"].is_null());
  EXPECT_EQ(js(back[0])["k19"], 39);
}

TEST(ObjectStreamReader, TellsTheTwoStreamFailuresApart) {
  enum Kind { kNotValidFormat, kReadError };
  struct Case {
    const char* name;
    std::string stream;
    Kind kind;
  };
  // Only streams that run out where an operation could start are not valid format, and they carry
  // the exact message. A cut inside an operand, such as 0x80 with no version byte, is a read error
  // like any other bad stream.
  const Case cases[] = {
      {"no bytes at all", "", kNotValidFormat},
      {"ends after the protocol", kHead, kNotValidFormat},
      {"ends where an operation is expected", kHead + "\x5d\x71\x00\x7d"s, kNotValidFormat},
      {"protocol cut inside its operand", "\x80", kReadError},
      {"does not start with the protocol", "\x5d\x2e", kReadError},
      {"wrong protocol version", "\x80\x02\x5d.", kReadError},
      {"unknown operation 0x63", kHead + "\x5d\x63.", kReadError},
      {"text cut inside its length", kHead + "\x58\x05\x00"s, kReadError},
      {"text cut inside its bytes", kHead + "\x58\x05\x00\x00\x00"s + "abc", kReadError},
      {"text longer than the stream", kHead + "\x58\xff\xff\xff\xff" + "abc", kReadError},
      {"text not UTF-8", kHead + "\x5d\x7d" + text_op("k") + text_op("\xC3\x28") + "sa.", kReadError},
      {"surrogate in UTF-8", kHead + "\x5d\x7d" + text_op("k") + text_op("\xED\xA0\x80") + "sa.", kReadError},
      {"memo put cut", kHead + "\x5d\x72\x00\x00"s, kReadError},
      {"memo get never put", kHead + "\x68\x05.", kReadError},
      {"memo get of a list", kHead + "\x5d\x71\x00\x68\x00."s, kReadError},
      {"memo get of a map", kHead + "\x7d\x72" + le32(3) + "\x6a" + le32(3) + ".", kReadError},
      {"memo put on an empty stack", kHead + "\x71\x00."s, kReadError},
      {"memo put index beyond the stream", kHead + "N\x72" + le32(0xFFFFFFF0) + ".", kReadError},
      {"int var of nine bytes", kHead + "\x8a\x09" + std::string(9, '\x01') + ".", kReadError},
      {"int var cut", kHead + "\x8a\x04\x01", kReadError},
      {"real cut", kHead + "\x47\x3f\xf8", kReadError},
      {"set item on a list", kHead + "\x5d" + text_op("k") + "Ns.", kReadError},
      {"set item with too few values", kHead + "\x7d" + text_op("k") + "s.", kReadError},
      {"set item key not a text", kHead + "\x5d\x7d\x4b\x01Nsa.", kReadError},
      {"set items key not a text", kHead + "\x5d\x7d(\x4b\x01Nua.", kReadError},
      {"set items odd count", kHead + "\x5d\x7d(" + text_op("k") + "N" + text_op("j") + "ua.", kReadError},
      {"set items without a mark", kHead + "\x5d\x7d" + text_op("k") + "Nua.", kReadError},
      {"set items on a list", kHead + "\x5d(" + text_op("k") + "Nu.", kReadError},
      {"append to a map", kHead + "\x7d" + "Na.", kReadError},
      {"append past a mark", kHead + "\x5d(Na.", kReadError},
      {"appends without a mark", kHead + "\x5dNNe.", kReadError},
      {"appends with nothing below the mark", kHead + "(NNe.", kReadError},
      {"appends on a map", kHead + "\x7d(NNe.", kReadError},
      {"stop on an empty stack", kHead + ".", kReadError},
      {"stop past a mark", kHead + "\x5d(.", kReadError},
      {"result not a list", kHead + "\x7d.", kReadError},
      {"result a text", kHead + text_op("x") + ".", kReadError},
      {"list item not a map", kHead + "\x5d\x4b\x01" + "a.", kReadError},
      {"list holds null", kHead + "\x5dNa.", kReadError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decode_object_stream(c.stream);
      ADD_FAILURE() << "accepted";
    } catch (const CookieFileNotValidFormat& e) {
      EXPECT_EQ(c.kind, kNotValidFormat);
      EXPECT_STREQ(e.what(), "Cookie file is not valid format");
    } catch (const CookieFileReadError&) {
      EXPECT_EQ(c.kind, kReadError);
    }
  }
}

TEST(ObjectStreamReader, BoundsHostileStreams) {
  // Deep nesting: lists appended into lists beyond the limit.
  std::string deep = kHead + "\x5d";
  // The list plus kMaxNesting + 5 nested lists, each appended into the one below, go past the
  // nesting limit.
  for (std::size_t i = 0; i < kMaxNesting + 5; ++i) deep += "\x5d";
  for (std::size_t i = 0; i < kMaxNesting + 5; ++i) deep += "a";
  deep += ".";
  EXPECT_THROW(decode_object_stream(deep), CookieFileReadError);

  // One large text fetched again and again would multiply memory; the copies are bounded.
  const std::string big(1 << 20, 'x');
  // A 1 MiB text memoized and fetched 200 times into one batch would take about 200 MiB if each
  // fetch were held as its own copy.
  std::string amplifier = kHead + "\x5d" + text_op(big) + "\x71\x00"s + "(";
  for (int i = 0; i < 200; ++i) amplifier += "\x68\x00"s;
  amplifier += "e.";
  EXPECT_THROW(decode_object_stream(amplifier), CookieFileReadError);

  // Many keys in one map stay linear (a quadratic reader would take minutes here). Written as a writer
  // writes them, in batches of a thousand.
  std::string wide = kHead + "\x5d\x7d";
  for (int i = 0; i < 200000; ++i) {
    if (i % 1000 == 0) wide += "(";
    // Counting up from 1000000 keeps every key distinct and of the same length.
    wide += text_op("key-number-" + std::to_string(1000000 + i)) + "N";
    if (i % 1000 == 999) wide += "u";
  }
  wide += "a.";
  const CookieList back = decode_object_stream(wide);
  EXPECT_EQ(back[0].size(), 200000u);

  // A stream that opens marks without end just ends: not valid format, nothing else.
  EXPECT_THROW(decode_object_stream(kHead + std::string(100000, '(')), CookieFileNotValidFormat);
}

}  // namespace
}  // namespace kiosdeck::pcookies
