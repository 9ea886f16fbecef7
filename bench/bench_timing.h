#pragma once
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace kiosdeck::bench {

template <typename Fn>
double time_once_ns(Fn&& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(stop - start).count();
}

inline double median(std::vector<double> samples) {
  const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  return *middle;
}

// Median wall time of one call of fn, in nanoseconds, over `runs` calls after a few warm-up calls.
// The median resists the other processes that share this machine's cores.
template <typename Fn>
double median_ns(int runs, Fn&& fn) {
  for (int i = 0; i < std::max(1, runs / 10); ++i) fn();
  std::vector<double> samples;
  samples.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) samples.push_back(time_once_ns(fn));
  return median(std::move(samples));
}

// Medians of several functions timed in turn, one call of each per round, so that a change in the
// machine's load during the run affects all of them alike; ratios between them stay fair.
template <std::size_t N>
std::array<double, N> interleaved_medians_ns(int runs, const std::array<std::function<void()>, N>& fns) {
  for (int i = 0; i < std::max(1, runs / 10); ++i) {
    for (const auto& fn : fns) fn();
  }
  std::array<std::vector<double>, N> samples;
  for (int i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < N; ++k) samples[k].push_back(time_once_ns(fns[k]));
  }
  std::array<double, N> result{};
  for (std::size_t k = 0; k < N; ++k) result[k] = median(std::move(samples[k]));
  return result;
}

}  // namespace kiosdeck::bench
