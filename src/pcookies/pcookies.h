#pragma once
// Session cookie files: the cookie list of one profile, enciphered, one file per profile.
#include "pcookies/cookie_json.h"
#include "pcookies/errors.h"
#include "pcookies/object_stream.h"
#include "pcookies/session_cipher.h"
#include "pcookies/session_file.h"
