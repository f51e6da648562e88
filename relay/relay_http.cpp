/*
 * Decides how the relay answers an HTTP request and builds the answer's text, without touching a
 * socket. upgradeRefusal judges a parsed WebSocket handshake, and readHealthLine judges the bare
 * request line of a health check. Each yields a status, which the connection code passes to
 * httpResponse; that adds the reason phrase and headers. Nothing here keeps state between calls.
 */
#include "relay_http.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <boost/beast/http/rfc7230.hpp>
#include <cctype>
#include <optional>

namespace zyrk::relay {

namespace http = boost::beast::http;

namespace {

// Whether any of the request's `field` lines lists `token` (case-insensitively).
bool lists(const UpgradeRequest& request, http::field field, const char* token) {
  const auto [first, last] = request.equal_range(field);
  // A field may be repeated and may hold a list, so "Connection: keep-alive, Upgrade" counts as
  // listing upgrade.
  return std::any_of(first, last, [token](const auto& line) { return http::token_list(line.value()).exists(token); });
}

// The one value of a field that must appear exactly once, or nothing.
std::optional<std::string_view> single(const UpgradeRequest& request, http::field field) {
  if (request.count(field) != 1) return std::nullopt;
  const auto value = request[field];
  // The view points into the request and is valid only while that is alive and unchanged.
  return std::string_view(value.data(), value.size());
}

// A key is the base64 of 16 bytes: 24 characters, padding and unused bits as the encoding makes
// them (the decoder refuses anything else).
bool validKey(std::string_view key) {
  if (key.size() != 24) return false;
  // 24 base64 characters decode to at most 18 bytes, so the buffer holds whatever the decoder
  // yields before the length is checked.
  std::array<unsigned char, 18> bytes{};
  std::size_t length = 0;
  const char* end = nullptr;
  return sodium_base642bin(bytes.data(), bytes.size(), key.data(), key.size(), nullptr, &length, &end,
                           sodium_base64_VARIANT_ORIGINAL) == 0 &&
         end == key.data() + key.size() && length == 16;
}

bool isTokenChar(char c) {
  // std::isalnum is undefined for negative values, which a plain char may hold.
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

std::string_view httpReason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 414: return "URI Too Long";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
  }
  return "Error";
}

int upgradeRefusal(const UpgradeRequest& request) {
  if (request.method() != http::verb::get || request.version() < 11 || request.count(http::field::host) != 1 ||
      !lists(request, http::field::connection, "upgrade") || !lists(request, http::field::upgrade, "websocket")) {
    return 400;
  }
  // An empty optional differs from "13" too, so a missing or repeated version also gets 426.
  if (single(request, http::field::sec_websocket_version) != "13") return 426;
  const auto key = single(request, http::field::sec_websocket_key);
  return key && validKey(*key) ? 0 : 400;
}

HealthRequest readHealthLine(std::string_view line) {
  // method SP target SP HTTP/d.d, nothing more
  const std::size_t firstSpace = line.find(' ');
  const std::size_t secondSpace = firstSpace == line.npos ? line.npos : line.find(' ', firstSpace + 1);
  // Exactly two spaces are allowed: "GET /health HTTP/1.1" has them at 3 and 11. The empty braces
  // give the default status, 400.
  if (secondSpace == line.npos || line.find(' ', secondSpace + 1) != line.npos) return {};
  const std::string_view method = line.substr(0, firstSpace);
  const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  const std::string_view version = line.substr(secondSpace + 1);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The size test comes before the indexing, so a short version is never read past its end.
  const bool wellFormed =
      !method.empty() && std::ranges::all_of(method, isTokenChar) && !target.empty() &&
      std::ranges::all_of(target, [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7f; }) &&
      version.size() == 8 && version.starts_with("HTTP/") && digit(version[5]) && version[6] == '.' &&
      digit(version[7]);
  if (!wellFormed) return {};
  // Version is judged before method and method before path, so "POST /other HTTP/1.1" gets 405,
  // not 404.
  if (version != "HTTP/1.0" && version != "HTTP/1.1") return {505};
  const bool head = method == "HEAD";
  if (method != "GET" && !head) return {405};
  return {target == "/health" ? 200 : 404, head};
}

std::string httpResponse(std::string_view version, int status, std::string_view body, std::string_view headers,
                         bool withBody) {
  std::string text =
      std::string(version) + " " + std::to_string(status) + " " + std::string(httpReason(status)) + "\r\n";
  // The length counts the body even when it is left out, as a HEAD answer describes what GET would
  // send.
  text += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n";
  text += headers;
  text += "\r\n";
  if (withBody) text += body;
  return text;
}

}  // namespace zyrk::relay
