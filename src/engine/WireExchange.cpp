#include "engine/WireExchange.h"

#include <future>
#include <memory>
#include <optional>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

#include "engine/HttpWire.h"

namespace vintrel::engine {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Feeds all of `bytes` to the parser. Returns the refusal or end of input that
// stopped it, or nullopt once the request is whole.
std::optional<beast::error_code> Parse(TRequestParser& parser, std::string_view bytes, bool& refusedHead) {
  parser.eager(true);
  bool headChecked = false;
  while (true) {
    if (parser.is_header_done() && !headChecked) {
      headChecked = true;
      if (RefusalForHead(parser)) {
        refusedHead = true;
        return beast::error_code{};
      }
    }
    if (parser.is_done()) return std::nullopt;
    beast::error_code ec;
    if (bytes.empty()) {
      parser.put_eof(ec);
      if (ec) return ec;
      if (!parser.is_done()) return beast::error_code(http::error::partial_message);
      continue;
    }
    const std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    bytes.remove_prefix(used);
    if (ec == http::error::need_more) {
      // The parser takes a head only whole: what is left cannot complete it.
      if (used == 0) bytes = {};
      continue;
    }
    if (ec) return ec;
  }
}

}  // namespace

std::string ExchangeBytes(TRequestCore& core, std::string_view requestBytes, std::string remoteAddress) {
  TRequestParser parser;
  LimitParser(parser);
  bool refusedHead = false;
  if (const auto stopped = Parse(parser, requestBytes, refusedHead)) {
    const auto refusal = refusedHead ? RefusalForHead(parser) : RefusalForReadError(*stopped);
    if (!refusal) return {};
    return SerialiseReply(core.RefusalReply(refusal->Status, refusal->Message));
  }

  auto replied = std::make_shared<std::promise<std::string>>();
  std::future<std::string> wire = replied->get_future();
  core.Dispatch(ToHttpRequest(parser, std::move(remoteAddress)),
                [replied](web::THttpReply reply) { replied->set_value(SerialiseReply(reply)); });
  try {
    return wire.get();
  } catch (const std::future_error&) {
    return {};  // the server stopped before the request's turn came
  }
}

}  // namespace vintrel::engine
