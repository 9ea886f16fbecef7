#pragma once
// Session streams as Python's own pickler writes them (protocol 3) for a cookie list parsed by its json
// module: every dictionary key after the first record, and every text the list shares, is a memo get.
// python3 is part of the build machine, so the fixtures are made when a test runs.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "pcookies/cookie_json.h"
#include "pcookies/object_stream.h"
#include "support/temp_dir.h"

namespace kiosdeck::pcookies::pickler {

// `shared`: every repeated text written once and fetched again (sys.intern), keys and values alike;
// otherwise only what json.loads shares (its keys, and one-character texts).
inline constexpr const char* kPicklerScript = R"PY(
import json, pickle, sys
count, shared, out = int(sys.argv[1]), sys.argv[2] == "shared", sys.argv[3]
cookies = []
for i in range(count):
    cookies.append({
        "domain": ".shopee.co.id" if i % 3 else "seller.shopee.co.id",
        "expiry": 4102444800 + i if i % 11 == 0 else (1767225600.5 + i if i % 10 == 0 else 1767225600 + 37 * i),
        "httpOnly": i % 2 == 0,
        "name": "SPC_%d" % (i % 40),
        "path": "/",
        "sameSite": "Lax" if i % 4 else None,
        "secure": True,
        "value": ("%08x" % (i * 2654435761 % 2**32)) * (1 + i % 4),
    })
text = json.dumps(cookies)
parsed = json.loads(text)
if shared:
    parsed = [{sys.intern(k): sys.intern(v) if isinstance(v, str) else v for k, v in c.items()} for c in parsed]
with open(out + ".json", "w") as f:
    f.write(text)
with open(out + ".pickle", "wb") as f:
    f.write(pickle.dumps(parsed, protocol=3))
)PY";

struct PythonPickle {
  std::string stream;  // the pickle: a session file's payload
  CookieList cookies;  // what it holds, as Python's json module wrote it out
};

inline std::string slurp_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline PythonPickle python_pickle(std::size_t count, bool shared) {
  kiosdeck::testing::TempDir dir;
  const auto script = dir / "pickler.py";
  std::ofstream(script) << kPicklerScript;
  const auto out = dir / "cookies";
  const std::string command = "python3 " + script.string() + " " + std::to_string(count) + " " +
                              (shared ? "shared" : "json") + " " + out.string();
  if (std::system(command.c_str()) != 0) throw std::runtime_error("python3 failed: " + command);
  PythonPickle pickle;
  pickle.stream = slurp_file(out.string() + ".pickle");
  pickle.cookies = cookies_from_json(nlohmann::ordered_json::parse(slurp_file(out.string() + ".json")));
  return pickle;
}

}  // namespace kiosdeck::pcookies::pickler
