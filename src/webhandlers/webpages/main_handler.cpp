/*
 * Serves the application page by reading main.html from the html folder on a request worker at
 * each GET. It turns every line end into a single line feed and answers the text as UTF-8 HTML.
 */
#include "webhandlers/webpages/main_handler.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kiosdeck::webhandlers {

namespace {

std::string read_page(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unopenable file throws, so the request fails instead of serving an empty page.
  if (!in) throw std::runtime_error("cannot open " + file.string());
  // The file is opened in binary mode so the bytes arrive unaltered and the loop below does all of
  // the line-end handling.
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A CR becomes LF and swallows one LF that follows it, so "a\r\nb\rc" gives "a\nb\nc".
    if (raw[i] == '\r') {
      text += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      text += raw[i];
    }
  }
  return text;
}

}  // namespace

MainHandler::MainHandler(std::filesystem::path html_path) : html_path_(std::move(html_path)) {
  set_methods({{"GET", entry(&MainHandler::get)}});
}

void MainHandler::get(const ExchangePtr& exchange) {
  // The file is read anew for every request, so edits to it show at the next load.
  run_in_executor(exchange, [file = html_path_ / "main.html"](const httpserver::Request&) {
    httpserver::Response response;
    response.headers.set("Content-Type", "text/html; charset=UTF-8");
    response.body = read_page(file);
    return response;
  });
}

}  // namespace kiosdeck::webhandlers
