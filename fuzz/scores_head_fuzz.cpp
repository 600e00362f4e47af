// Feeds arbitrary bytes to the score service's reading of a request's head, as its HTTP front
// does: Beast's request parser with the front's 8 KiB header limit, the bytes arriving in
// pieces (the first input byte sets their size, 1 to 64). Whatever head is read whole, the
// fields the log shows of it (method and path, the path decoded) must be one printable field
// each, so that no request splits or forges a log line; a head refused must have been longer
// than the limit or malformed, never a crash.
#include <utility>
// clang-format off: <utility> first (see server/http_front.cpp)
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
// clang-format on

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "server/log.h"

namespace http = boost::beast::http;

namespace {

constexpr size_t kMaxHead = 8192;  // as the front's default

bool OneField(const std::string& field) {
  for (const char c : field) {
    if (c <= ' ' || c >= 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = data[0] % 64 + 1;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  http::request_parser<http::empty_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(kMaxHead));
  parser.eager(false);
  // The front's buffer: at most the limit, consumed as the parser takes bytes.
  std::string buffer;
  size_t at = 0, used_total = 0;
  boost::beast::error_code ec;
  while (!parser.is_header_done() && !ec) {
    if (at < input.size() && buffer.size() < kMaxHead) {
      const size_t n = std::min({step, input.size() - at, kMaxHead - buffer.size()});
      buffer.append(input, at, n);
      at += n;
    } else if (at >= input.size()) {
      parser.put_eof(ec);
      break;
    } else {
      break;  // the buffer is full and the head is not done: the front refuses it
    }
    const size_t used = parser.put(boost::asio::buffer(buffer), ec);
    if (ec == http::error::need_more) ec = {};
    buffer.erase(0, used);
    used_total += used;
  }
  if (!parser.is_header_done() || ec) return 0;

  const auto& request = parser.get();
  const std::string_view target(request.target().data(), request.target().size());
  const std::string_view method(request.method_string().data(), request.method_string().size());
  const std::string path = scores::PathForLog(target), shown_method = scores::EscapeField(method);
  FUZZ_CHECK(path.empty() || OneField(path));
  FUZZ_CHECK(shown_method.empty() || OneField(shown_method));
  FUZZ_CHECK(used_total <= input.size());
  return 0;
}
