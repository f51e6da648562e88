#pragma once

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <string>
#include <string_view>

// The HTTP the relay speaks without sockets: which opening requests are WebSocket handshakes,
// what the health check answers, and the plain responses that end a refused request.
namespace zyrk::relay {

using UpgradeRequest = boost::beast::http::request<boost::beast::http::empty_body>;

// 0 when the request opens a WebSocket (RFC 6455 4.2.1); otherwise the status to refuse it
// with: 426 for a missing or other protocol version, 400 for anything else amiss.
int upgradeRefusal(const UpgradeRequest& request);

// The health check's request line, without its line end: 200 for "GET /health HTTP/1.x"
// (or HEAD, answered without a body), 404 for another path, 405 for another method, 505 for
// another HTTP version, 400 for a line that is not a request line.
struct HealthRequest {
  int status = 400;
  bool head = false;
};
HealthRequest readHealthLine(std::string_view line);

// The reason phrase of a status the relay answers with: "Not Found".
std::string_view httpReason(int status);

// A whole response that closes its connection: status line of `version` ("HTTP/1.1"), plain-text
// body and `headers` (complete lines, each ending "\r\n").
std::string httpResponse(std::string_view version, int status, std::string_view body, std::string_view headers = {},
                         bool withBody = true);

}  // namespace zyrk::relay
