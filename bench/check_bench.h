#pragma once
// The two measurements the status-check benchmarks share: CPU per check next to a bare session's
// requests, then wall time per check over the loopback fake's service time with 20 ms per answer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_fixtures.h"
#include "fakes/fake_http_server.h"

namespace kiosdeck::bench {

// `marketplace` names the check in the output, `baseline` what `bare_requests` makes.
template <class Bare, class Check>
void report_check_costs(const std::string& marketplace, const std::string& baseline, Bare&& bare_requests,
                        Check&& one_check, testing::FakeHttpServer& server) {
  // The two take turns, so that the load of a shared machine weighs on both alike.
  constexpr int kCpuRounds = 20, kCpuRuns = 20;
  std::vector<double> floor_samples, check_samples;
  for (int round = 0; round < kCpuRounds; ++round) {
    floor_samples.push_back(median_cpu_ns(kCpuRuns, bare_requests));
    check_samples.push_back(median_cpu_ns(kCpuRuns, one_check));
  }
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double floor_cpu = median(floor_samples);
  const double check_cpu = median(check_samples);
  std::printf("bare session, %s: %.1f us CPU (baseline)\n", baseline.c_str(), floor_cpu / 1000);
  std::printf("%s check (31 cookies): %.1f us CPU per check, ratio %.2f to the baseline\n", marketplace.c_str(),
              check_cpu / 1000, check_cpu / floor_cpu);

  constexpr int kLatencyRuns = 15;
  server.set_latency(std::chrono::milliseconds(20));
  one_check();  // warm-up
  std::vector<double> ratios;
  for (int i = 0; i < kLatencyRuns; ++i) {
    server.clear_records();
    const auto start = std::chrono::steady_clock::now();
    one_check();
    const auto wall = std::chrono::steady_clock::now() - start;
    ratios.push_back(std::chrono::duration<double>(wall).count() /
                     std::chrono::duration<double>(server.total_service_time()).count());
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("%s check with 20 ms per answer: wall / sum of service times median %.4f, worst %.4f (target <= 1.05)\n",
              marketplace.c_str(), ratios[ratios.size() / 2], ratios.back());
}

}  // namespace kiosdeck::bench
