#pragma once
#include <string>
#include <string_view>

#include "httpserver/headers.h"

namespace kiosdeck::httpserver {

// An answer as a value: composed anywhere (usually on a worker), sent by the loop.
// The server sets Content-Length itself from the body, except for answers to HEAD, where a
// Content-Length given here is kept and the body is dropped.
struct Response {
  int status = 200;
  Headers headers;
  std::string body;
};

// The reason phrase of a status code ("Not Found"); "Unknown" for codes it does not know.
std::string_view reason_phrase(int status);

// The server's standard error page: a short HTML page naming the code and reason phrase,
// e.g. "<html><title>404: Not Found</title><body>404: Not Found</body></html>".
Response error_page(int status);

// A short plain-text answer (used for refusals that happen before any handler runs).
Response text_response(int status, std::string text);

}  // namespace kiosdeck::httpserver
