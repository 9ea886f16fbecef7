#pragma once
// Pieces the benchmarks of the status checks share: per-thread CPU timing and session cookies.
#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "pcookies/session_file.h"

namespace kiosdeck::bench {

inline double thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Median CPU time of the calling thread for one call of fn, after a few warm-up calls.
template <class Fn>
double median_cpu_ns(int runs, Fn&& fn) {
  for (int i = 0; i < std::max(1, runs / 10); ++i) fn();
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    const double start = thread_cpu_ns();
    fn();
    samples.push_back(thread_cpu_ns() - start);
  }
  std::nth_element(samples.begin(), samples.begin() + runs / 2, samples.end());
  return samples[static_cast<size_t>(runs / 2)];
}

// A long-lived session cookie for the loopback fakes.
inline pcookies::SessionCookie cookie(const std::string& name, const std::string& value) {
  using pcookies::CookieKey;
  pcookies::SessionCookie r;
  r.set_text(CookieKey::kDomain, "127.0.0.1");
  r.set_integer(CookieKey::kExpiry, 4102444800);
  r.set_bool(CookieKey::kHttpOnly, true);
  r.set_text(CookieKey::kName, name);
  r.set_text(CookieKey::kPath, "/");
  r.set_bool(CookieKey::kSecure, false);
  r.set_text(CookieKey::kValue, value);
  return r;
}

// A stored session as a seller's browser leaves it: the marketplace's session cookie `first`, then
// `fillers` more long-lived cookies named `filler_prefix` and a number.
inline pcookies::CookieList session_cookies(pcookies::SessionCookie first, const std::string& filler_prefix, int fillers) {
  pcookies::CookieList cookies{std::move(first)};
  for (int i = 0; i < fillers; ++i)
    cookies.push_back(cookie(filler_prefix + std::to_string(i), std::string(40, static_cast<char>('a' + i % 26))));
  return cookies;
}

inline const char* verdict(bool met) { return met ? "met" : "missed"; }

// Other work on these cores weighs on the figures; the benchmarks print it beside them.
inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " (1 min), " + five + " (5 min)";
}

// The Cookie header a check sends for `cookies` (all on the fake's host and path "/"), composed once,
// so that a bare session sends the same bytes as the check it is the floor of.
inline std::string cookie_header(const pcookies::CookieList& cookies) {
  std::string header;
  for (const auto& c : cookies) {
    if (!header.empty()) header += "; ";
    header += std::string(c.name()) + "=" + std::string(c.value());
  }
  return header;
}

}  // namespace kiosdeck::bench
