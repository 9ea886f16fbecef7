#pragma once
#include <sstream>
#include <string>
#include <vector>

namespace kiosdeck::testing {

// One record of the program's log: "time<TAB>logger<TAB>level<TAB>message".
struct LogRecord {
  std::string logger;
  std::string level;
  std::string message;
};

// The records of a log text in order; continuation lines (an error's details) are skipped.
inline std::vector<LogRecord> parse_log_records(const std::string& text) {
  std::vector<LogRecord> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> parts;
    std::istringstream fields(line);
    for (std::string part; parts.size() < 3 && std::getline(fields, part, '\t');) parts.push_back(part);
    std::string rest;
    std::getline(fields, rest);
    if (parts.size() < 3) continue;
    out.push_back({parts[1], parts[2], rest});
  }
  return out;
}

// How often `part` occurs in `text`, for a log line counted without parsing the whole log.
inline std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace kiosdeck::testing
