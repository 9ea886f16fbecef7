#include "platform/desktop.h"

// windows.h first: the headers below rely on its types.
#include "platform/windows_support.h"

#include <mmsystem.h>
#include <shellapi.h>

namespace kiosdeck::platform {

bool open_url(const std::string& url) {
  // Only web addresses: the shell would run a program or open a file given any other text.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  const auto result = ::ShellExecuteW(nullptr, L"open", windows::widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

bool play_sound(const std::filesystem::path& wav) {
  // SND_ASYNC returns at once; the system reads and plays the file on its own thread. No default
  // beep stands in for a missing file.
  return ::PlaySoundW(wav.wstring().c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT) != FALSE;
}

}  // namespace kiosdeck::platform
