#pragma once
#include "helpers/utf8.h"

namespace kiosdeck::pcookies {

using helpers::is_valid_utf8;

}  // namespace kiosdeck::pcookies
