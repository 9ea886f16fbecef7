/*
 * Converts cookie records to and from nlohmann ordered_json, recursing through nested arrays and
 * objects. Reading maps each JSON kind onto a CookieValue kind: arrays become lists whose items
 * have empty keys, and objects become maps in their key order. Writing walks a record with
 * for_each_field, so the JSON members come out in the record's own order. Because ordered_json
 * keeps insertion order, key order survives a round trip. Binary and discarded JSON values are
 * refused with CookieFileWriteError.
 */
#include "pcookies/cookie_json.h"

#include "pcookies/errors.h"

namespace kiosdeck::pcookies {
namespace {

using Json = nlohmann::ordered_json;

CookieValue value_from_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return CookieValue();
    case Json::value_t::boolean: return CookieValue::boolean(v.get<bool>());
    case Json::value_t::number_integer: return CookieValue::integer(v.get<std::int64_t>());
    // nlohmann parses a non-negative integer such as 5 as unsigned, but unsigned_integer keeps
    // only values above 2^63 - 1 unsigned, so 5 comes back as a kInteger value.
    case Json::value_t::number_unsigned: return CookieValue::unsigned_integer(v.get<std::uint64_t>());
    case Json::value_t::number_float: return CookieValue::real(v.get<double>());
    case Json::value_t::string: return CookieValue::text(v.get<std::string>());
    case Json::value_t::array: {
      std::vector<CookieField> items;
      items.reserve(v.size());
      // List items carry an empty key, the form CookieValue::list expects.
      for (const auto& item : v) items.push_back({std::string(), value_from_json(item)});
      return CookieValue::list(std::move(items));
    }
    case Json::value_t::object: {
      std::vector<CookieField> entries;
      entries.reserve(v.size());
      for (const auto& [key, item] : v.items()) entries.push_back({key, value_from_json(item)});
      return CookieValue::map(std::move(entries));
    }
    case Json::value_t::binary:
    case Json::value_t::discarded: break;
  }
  // Binary and discarded values leave the switch and end here, since no CookieValue kind can hold
  // them.
  throw CookieFileWriteError("A cookie value of this kind cannot be stored");
}

Json value_to_json(const CookieValue& v) {
  using Kind = CookieValue::Kind;
  switch (v.kind()) {
    case Kind::kNull: return Json(nullptr);
    case Kind::kBool: return Json(v.as_bool());
    case Kind::kInteger: return Json(v.as_integer());
    case Kind::kUnsigned: return Json(v.as_unsigned());
    case Kind::kReal: return Json(v.as_real());
    case Kind::kText: return Json(std::string(v.as_text()));
    case Kind::kList: {
      Json items = Json::array();
      for (const auto& item : v.items()) items.push_back(value_to_json(item.value));
      return items;
    }
    case Kind::kMap: {
      Json entries = Json::object();
      // Assignment by key means two entries with one key leave a single JSON member holding the
      // later value.
      for (const auto& entry : v.items()) entries[entry.key] = value_to_json(entry.value);
      return entries;
    }
  }
  // Reached only by a Kind value outside the enumerators, which is written as null.
  return Json(nullptr);
}

}  // namespace

SessionCookie cookie_from_json(const Json& object) {
  if (!object.is_object()) throw CookieFileWriteError("A cookie record must be a JSON object");
  // A JSON object's keys are distinct, so no key is looked for among those already taken: a record
  // of many keys (a browser may report any) converts in time linear in its size.
  std::vector<CookieField> fields;
  fields.reserve(object.size());
  for (const auto& [key, item] : object.items()) fields.push_back({key, value_from_json(item)});
  // The distinct keys of a JSON object meet from_distinct_fields' precondition.
  return SessionCookie::from_distinct_fields(std::move(fields));
}

CookieList cookies_from_json(const Json& array) {
  CookieList cookies;
  // The first item that is not an object throws, and the cookies converted so far are dropped with
  // the local list.
  for (const auto& item : array) cookies.push_back(cookie_from_json(item));
  return cookies;
}

Json cookie_to_json(const SessionCookie& cookie) {
  Json object = Json::object();
  // Members are added in for_each_field's order, which is the record's own order, and ordered_json
  // keeps it.
  cookie.for_each_field([&](std::string_view key, const CookieValue& v) { object[std::string(key)] = value_to_json(v); });
  return object;
}

Json cookies_to_json(const CookieList& cookies) {
  Json array = Json::array();
  for (const auto& cookie : cookies) array.push_back(cookie_to_json(cookie));
  return array;
}

// dump() with no arguments gives compact text without indentation.
std::string json_text(const CookieValue& value) { return value_to_json(value).dump(); }

}  // namespace kiosdeck::pcookies
