// CPU of one Shopee status check through a loopback HTTP proxy (tinyproxy, Basic authentication,
// every request in a tunnel) over the same check made directly, both looking the profile's proxy up
// as the refresh does. The proxy's own CPU is not counted: only what the program spends.
// Target: ratio <= 1.15.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_fixtures.h"
#include "crawler/profile_check.h"
#include "database/proxy_model.h"
#include "fakes/shopee_seller_fake.h"
#include "prettylog/logger.h"
#include "support/installation.h"
#include "support/loopback_proxies.h"

namespace {

using kiosdeck::testing::Json;
using kiosdeck::testing::ShopeeSellerFake;

}  // namespace

int main() {
  ShopeeSellerFake fake;
  kiosdeck::testing::InstallationOptions options;
  // Points the checker at the fake seller's origin, so every check stays on loopback.
  options.env = {{"KIOSDECK_SHOPEE_SELLER_ORIGIN", fake.origin()}};
  options.log_level = kiosdeck::prettylog::Level::INFO;
  options.encrypt_exceptions = true;
  kiosdeck::testing::MonitorEnv installation(std::move(options));
  kiosdeck::testing::Tinyproxy proxy(installation.root());

  // Both profiles get the same session cookies, so the stored proxy is the only difference between
  // the two checks.
  const auto cookies = kiosdeck::bench::session_cookies(
      kiosdeck::bench::cookie("SPC_CDS", "5f1c2a9e-77aa-4b1e-9d1c-0c1b2a3d4e5f"), "SPC_X", 30);
  const Json direct = installation.add_profile({{"Name", "direct"}, {"Type", "shopee"}});
  const Json proxied = installation.add_profile({{"Name", "proxied"}, {"Type", "shopee"}});
  installation.write_session(direct["Id"], cookies);
  installation.write_session(proxied["Id"], cookies);
  // Only the proxied profile gets a stored proxy. The direct profile's lookup finds none and takes
  // the no-proxy path.
  kiosdeck::database::ProxyModel::set(proxied["Id"].get<std::int64_t>(),
                                      kiosdeck::helpers::parse_proxy_address(proxy.url()).address.value());

  const auto& log = kiosdeck::prettylog::get_logger("kiosdeck.crawler");
  // Each closure looks the proxy up anew on every call, as the refresh does, then runs the check.
  // A result whose Loggenin is not 1 ends the program with status 1, so a failed, short check
  // cannot pass as a fast one.
  auto check = [&](const Json& row) {
    return [&] {
      const auto address = kiosdeck::database::find_profile_proxy(row["Id"].get<std::int64_t>());
      kiosdeck::crawler::ProfileCheck checker(installation.session_file(row["Id"]), log, address);
      const auto result = checker.cek_status("shopee");
      if (result.Loggenin != 1) {
        std::fprintf(stderr, "unexpected result: %s\n", kiosdeck::crawler::check_result_json(result).c_str());
        std::exit(1);
      }
    };
  };
  // Looked up once here, so known_check times the proxied check with the lookup's cost left out.
  const auto known = kiosdeck::database::find_profile_proxy(proxied["Id"].get<std::int64_t>());
  auto known_check = [&] {
    kiosdeck::crawler::ProfileCheck checker(installation.session_file(proxied["Id"]), log, known);
    (void)checker.cek_status("shopee");
  };
  const auto direct_check = check(direct);
  const auto proxied_check = check(proxied);
  // One run each warms both paths and proves both succeed before any timing.
  direct_check();
  proxied_check();
  // With no tunnel to the fake's address, the proxied profile went direct and the ratio would
  // compare two direct checks.
  if (proxy.tunnels_to("127.0.0.1:" + std::to_string(fake.server().port())) == 0) {
    std::fprintf(stderr, "the proxied check did not go through the proxy\n");
    return 1;
  }

  {
    const auto before = proxy.tunnels_to("127.0.0.1:" + std::to_string(fake.server().port()));
    const auto connections_before = fake.server().connections();
    // Ten checks, so the counts divided by 10 give an average; for example, 10 new tunnels over 10
    // checks prints 1.0.
    for (int i = 0; i < 10; ++i) proxied_check();
    std::printf("tunnels per proxied check: %.1f, connections %.1f\n",
                (proxy.tunnels_to("127.0.0.1:" + std::to_string(fake.server().port())) - before) / 10.0,
                (fake.server().connections() - connections_before) / 10.0);
  }
  // The two take turns, so that the load of a shared machine weighs on both alike.
  constexpr int kRounds = 20, kRuns = 15;
  std::vector<double> direct_samples, proxied_samples;
  // Each round records one median of kRuns for each path, taken in alternation.
  for (int round = 0; round < kRounds; ++round) {
    direct_samples.push_back(kiosdeck::bench::median_cpu_ns(kRuns, direct_check));
    proxied_samples.push_back(kiosdeck::bench::median_cpu_ns(kRuns, proxied_check));
  }
  // nth_element reorders the vector in place; with 20 samples it returns element 10, the upper of
  // the two middle values.
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  // Times the stored-proxy lookup alone, to compare with the gap between the two checks.
  const double lookup_cpu = kiosdeck::bench::median_cpu_ns(kRuns, [&] {
    (void)kiosdeck::database::find_profile_proxy(proxied["Id"].get<std::int64_t>());
  });
  std::printf("lookup of a stored proxy: %.1f us CPU\n", lookup_cpu / 1000);
  const double none_cpu = kiosdeck::bench::median_cpu_ns(kRuns, [&] {
    (void)kiosdeck::database::find_profile_proxy(direct["Id"].get<std::int64_t>());
  });
  std::printf("lookup of no proxy: %.1f us CPU\n", none_cpu / 1000);
  // Runs 60 times, four times kRuns, for the proxied check using the proxy looked up earlier.
  std::printf("proxied check without lookup: %.1f us CPU\n", kiosdeck::bench::median_cpu_ns(kRuns * 4, known_check) / 1000);
  const double direct_cpu = median(direct_samples);
  const double proxied_cpu = median(proxied_samples);
  // For example, 1,100 us proxied over 1,000 us direct gives 1.100, within the 1.15 target.
  const double ratio = proxied_cpu / direct_cpu;
  std::printf("Shopee check direct: %.1f us CPU (baseline); load %s\n", direct_cpu / 1000,
              kiosdeck::bench::load_average().c_str());
  std::printf("Shopee check through a loopback HTTP proxy: %.1f us CPU, ratio %.3f to direct (target <= 1.15, %s)\n",
              proxied_cpu / 1000, ratio, kiosdeck::bench::verdict(ratio <= 1.15));
  // Returns 0 whatever the ratio; the verdict appears only in the printed line.
  return 0;
}
