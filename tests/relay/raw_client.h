#pragma once

// A TCP client on loopback that writes exactly the bytes it is given: hand-made HTTP requests
// and WebSocket frames, masked or not, well-formed or not. Reads wait at most five seconds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zyrk::testing {

// One WebSocket frame as a client would send it; `length` overrides the length the header
// states (the payload sent stays `payload`), `sevenBitLength` false forces the 16-bit form.
struct RawFrame {
  int opcode = 0x1;
  std::string payload;
  bool fin = true;
  bool masked = true;
  int rsv = 0;  // the three reserved bits, as 0..7
  std::optional<std::uint64_t> length;
  bool minimalLength = true;
};

inline std::string frameBytes(const RawFrame& frame) {
  std::string out;
  out += static_cast<char>((frame.fin ? 0x80 : 0) | (frame.rsv << 4) | frame.opcode);
  const std::uint64_t length = frame.length.value_or(frame.payload.size());
  const char mask = frame.masked ? '\x80' : 0;
  if (length < 126 && frame.minimalLength) {
    out += static_cast<char>(mask | static_cast<char>(length));
  } else if (length < 65536) {
    out += static_cast<char>(mask | 126);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xff);
  } else {
    out += static_cast<char>(mask | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xff);
  }
  const unsigned char key[4] = {0x37, 0xfa, 0x21, 0x3d};
  if (frame.masked) out.append(reinterpret_cast<const char*>(key), 4);
  for (std::size_t i = 0; i < frame.payload.size(); ++i) {
    out += frame.masked ? static_cast<char>(frame.payload[i] ^ key[i % 4]) : frame.payload[i];
  }
  return out;
}

// A close frame's payload: the code, big-endian, then the reason.
inline std::string closePayload(int code, std::string_view reason = {}) {
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)} + std::string(reason);
}

class RawClient {
 public:
  // `from`: the loopback address to connect from (127.0.0.2 and so on are this machine too), so
  // that a test can be several peers. Writes give up after five seconds of a full buffer.
  explicit RawClient(std::uint16_t port, const char* from = nullptr) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (from) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &source.sin_addr);
      ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected = false;

  // Reads and writes give up after `ms` from now on, instead of five seconds.
  void setWaitLimit(int ms) {
    const timeval limit{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }

  // The socket, to poll it or to write without blocking.
  int descriptor() const { return fd; }

  // Whether the server has ended the connection (its FIN or a reset has come), also while bytes
  // it sent before are still unread here. Does not wait.
  bool ended() const {
    pollfd watch{fd, POLLRDHUP, 0};
    return ::poll(&watch, 1, 0) == 1 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }

  // Whether every byte went out.
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // The response head up to and including its blank line, or what came before the end.
  std::string readHead() {
    while (pending.find("\r\n\r\n") == std::string::npos && fill()) {
    }
    const std::size_t end = pending.find("\r\n\r\n");
    std::string head = pending.substr(0, end == std::string::npos ? pending.size() : end + 4);
    pending.erase(0, head.size());
    return head;
  }

  // Everything until the server ends the connection (or the time limit).
  std::string readToEnd() {
    while (fill()) {
    }
    return std::exchange(pending, {});
  }

  // The next frame from the server: its opcode and payload; nothing when the connection ended
  // first or the frame came masked (a server never masks).
  struct Frame {
    int opcode = -1;
    std::string payload;
    bool operator==(const Frame&) const = default;
  };
  std::optional<Frame> readFrame() {
    if (!need(2)) return std::nullopt;
    const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(pending[i]); };
    if (byte(1) & 0x80) return std::nullopt;
    std::uint64_t length = byte(1) & 0x7f;
    std::size_t at = 2;
    if (length >= 126) {
      const std::size_t bytes = length == 126 ? 2 : 8;
      if (!need(2 + bytes)) return std::nullopt;
      length = 0;
      for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | byte(2 + i);
      at += bytes;
    }
    if (!need(at + length)) return std::nullopt;
    Frame frame{byte(0) & 0x0f, pending.substr(at, length)};
    pending.erase(0, at + length);
    return frame;
  }

  // Whether the server ends the connection within the time limit, skipping what it still sends.
  bool endsConnection() {
    char scratch[4096];
    for (;;) {
      const ssize_t got = ::recv(fd, scratch, sizeof scratch, 0);
      if (got == 0) return true;
      if (got < 0) return errno == ECONNRESET;
    }
  }

 private:
  bool fill() {
    char chunk[4096];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    pending.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
  bool need(std::size_t bytes) {
    while (pending.size() < bytes)
      if (!fill()) return false;
    return true;
  }

  int fd = -1;
  std::string pending;
};

}  // namespace zyrk::testing
