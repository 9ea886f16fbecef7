/*
 * Builds the console banner: a newline, five raw-string lines of block letters, then "
 * (<version>)" on the last letter line followed by three newlines.
 */
#include "app/banner.h"

#include "configs/constants.h"

namespace kiosdeck::app {

std::string banner_text() {
  std::string text = "\n";
  text +=
      R"( _  ___           ____            _      ____  )" "\n"
      R"(| |/ (_) ___  ___|  _ \  ___  ___| | __ |___ \ )" "\n"
      R"(| ' /| |/ _ \/ __| | | |/ _ \/ __| |/ /   __) |)" "\n"
      R"(| . \| | (_) \__ \ |_| |  __/ (__|   <   / __/ )" "\n"
      R"(|_|\_\_|\___/|___/____/ \___|\___|_|\_\ |_____|)";
  text += " (" + std::string(configs::APP_VERSION) + ")\n\n\n";
  return text;
}

}  // namespace kiosdeck::app
