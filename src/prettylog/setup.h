#pragma once
#include <filesystem>
#include <string>

#include "prettylog/level.h"

namespace kiosdeck::prettylog {

// Rotates `file` to `<stem>_old<ext>` when it is larger than 50 MiB (rounded to three decimals).
// Returns false when the rotation failed (the caller reports it and goes on).
bool rotate_log(const std::filesystem::path& file, std::string* error = nullptr);

// Sets the top level, attaches the file handler and holds the platform loggers at their fixed
// levels. Returns false (with `error`) when the file cannot be opened; records are then dropped.
bool setup_logging(const std::filesystem::path& file, Level level, bool encrypt_exc, std::string* error = nullptr);

// The log's pass phrase for enciphered exception text: 32 raw bytes.
void set_log_passphrase(std::string passphrase_bytes);

// Detaches the file handler (tests).
void shutdown_logging();

}  // namespace kiosdeck::prettylog
