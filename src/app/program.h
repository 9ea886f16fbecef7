#pragma once
#include <string>
#include <vector>

namespace kiosdeck::app {

// Starts KiosDeck and serves until Ctrl+C. Returns 0 after an orderly shutdown and 1 when the
// port cannot be bound, the configuration or data folders are unusable, or start-up is interrupted.
// The process ends right after it returns, whatever threads still run.
int run_program(const std::vector<std::string>& words);

}  // namespace kiosdeck::app
