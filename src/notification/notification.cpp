#include "notification/notification.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

#include "database/setting_model.h"
#include "platform/desktop.h"

namespace kiosdeck::notification {
namespace {

// A player handed a file it cannot decode fails after we have returned, where nobody sees it; the
// RIFF/WAVE header is checked first so that such a file is reported like a missing one.
void check_wav_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("sound file not found: " + file.string());
  std::array<char, 12> header{};
  if (!in.read(header.data(), header.size()) || std::string_view(header.data(), 4) != "RIFF" ||
      std::string_view(header.data() + 8, 4) != "WAVE")
    throw std::runtime_error("not a WAV file: " + file.string());
}

}  // namespace

std::filesystem::path notification_sound_file() { return std::filesystem::current_path() / "data" / "notification.wav"; }

bool notification_enabled() {
  const auto enabled = database::SettingModel::get_setting(database::NOTIFICATION_ENABLE);
  return enabled.is_boolean() && enabled.get<bool>();
}

void run_notification(std::string_view message) { run_notification(message, notification_enabled()); }

void run_notification(std::string_view /*message*/, bool enabled) {
  if (!enabled) return;

  const auto file = notification_sound_file();
  check_wav_file(file);
  if (!platform::play_sound(file)) throw std::runtime_error("no sound player (paplay or aplay) could be started");
}

}  // namespace kiosdeck::notification
