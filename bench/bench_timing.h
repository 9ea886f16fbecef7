#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

namespace kiosdeck::bench {

// Median wall time of one call of fn, in nanoseconds, over `runs` calls after a few warm-up calls.
// The median resists the other processes that share this machine's cores.
template <typename Fn>
double median_ns(int runs, Fn&& fn) {
  for (int i = 0; i < std::max(1, runs / 10); ++i) fn();
  std::vector<double> samples;
  samples.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    const auto stop = std::chrono::steady_clock::now();
    samples.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
  }
  std::nth_element(samples.begin(), samples.begin() + runs / 2, samples.end());
  return samples[static_cast<std::size_t>(runs / 2)];
}

}  // namespace kiosdeck::bench
