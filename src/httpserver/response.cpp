/*
 * Builds ready-made Response values: a status-to-reason-phrase table, the standard HTML error page
 * and a plain-text answer, each setting its own Content-Type header.
 */
#include "httpserver/response.h"

#include <fmt/format.h>

namespace kiosdeck::httpserver {

std::string_view reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // A code missing from the table, e.g. 418, yields "Unknown", so its error page is titled "418:
    // Unknown".
    default: return "Unknown";
  }
}

Response error_page(int status) {
  Response response;
  response.status = status;
  response.headers.set("Content-Type", "text/html; charset=UTF-8");
  // The {0} placeholder below puts this one title in both the title and the body; it holds only
  // the number and a fixed phrase from the table above.
  const std::string title = fmt::format("{}: {}", status, reason_phrase(status));
  response.body = fmt::format("<html><title>{0}</title><body>{0}</body></html>", title);
  return response;
}

Response text_response(int status, std::string text) {
  Response response;
  response.status = status;
  response.headers.set("Content-Type", "text/plain; charset=UTF-8");
  // The text is taken by value and moved in, so a caller passing a temporary copies nothing.
  response.body = std::move(text);
  return response;
}

}  // namespace kiosdeck::httpserver
