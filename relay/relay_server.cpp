#include "relay_server.h"

#include <openssl/ssl.h>
#include <sodium.h>
#include <sys/resource.h>

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <optional>
#include <unordered_map>

#include "online/relay_limits.h"
#include "online/relay_rooms.h"
#include "relay_http.h"

namespace zyrk::relay {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using boost::system::error_code;
using core::relay::ConnId;
using core::relay::Output;
using Milliseconds = std::chrono::milliseconds;

namespace {

constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
constexpr std::size_t kMaxHealthLine = 1024;
constexpr Milliseconds kLingerMs{2000};  // how long a refused request may take to hear its answer

std::int64_t nowMs() {
  return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void logToStderr(const std::string& line) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
}

std::string portError(std::uint16_t port, const error_code& error) {
  std::string why = error.message();
  if (error.category() == boost::system::system_category()) {
    switch (error.value()) {
      case EADDRINUSE: why = "адрес уже используется"; break;
      case EACCES: why = "нет прав открыть этот порт"; break;
      case EADDRNOTAVAIL: why = "такого адреса нет на этом компьютере"; break;
    }
  }
  return "Не удалось открыть порт " + std::to_string(port) + ": " + why;
}

}  // namespace

// A connection that may be closed to make room while it has not yet said what it wants.
class Evictable {
 public:
  virtual ~Evictable() = default;
  virtual bool waiting() const = 0;
  // Ends the connection at once and gives its place back now.
  virtual void evict() = 0;
};

// Connections still in their opening handshake (or health checks still unanswered), oldest
// first. When every place is taken, the oldest of them makes room for a new one: connections
// that never finish their handshake cannot hold out a host that does.
class WaitingLine {
 public:
  void add(std::weak_ptr<Evictable> connection, std::size_t bound) {
    if (line.size() >= 2 * bound + 16) {
      std::erase_if(line, [](const std::weak_ptr<Evictable>& entry) {
        const auto alive = entry.lock();
        return !alive || !alive->waiting();
      });
    }
    line.push_back(std::move(connection));
  }
  bool evictOldest() {
    while (!line.empty()) {
      const auto oldest = line.front().lock();
      line.pop_front();
      if (oldest && oldest->waiting()) {
        oldest->evict();
        return true;
      }
    }
    return false;
  }

 private:
  std::deque<std::weak_ptr<Evictable>> line;
};

// One accepted connection, as the relay sees it once it speaks WebSocket.
class Session : public std::enable_shared_from_this<Session>, public Evictable {
 public:
  virtual ~Session() = default;
  virtual void start() = 0;
  // Frames go out in order; a close waits for the frames sent before it.
  virtual void send(std::shared_ptr<const std::string> text) = 0;
  virtual void close(std::uint16_t code) = 0;
  // Ends the connection at once, without a closing handshake.
  virtual void abort() = 0;
  virtual std::size_t queuedBytes() const = 0;
};

// Connections counted by peer address, in total and per address; a Slot holds one place and
// gives it back when the connection that holds it is gone.
class Counts {
 public:
  class Slot {
   public:
    Slot(Counts& counts, std::string key, bool inTotal) : counts(&counts), key(std::move(key)), inTotal(inTotal) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { counts->release(key, inTotal); }

   private:
    Counts* counts;
    std::string key;
    bool inTotal;
  };

  // A place for one more connection from `key`, or nothing when the total or the peer's
  // share is used up. An empty key counts only in the total (a trusted proxy's connection,
  // counted again under its client once that is known).
  std::unique_ptr<Slot> take(const std::string& key, std::size_t maxTotal, std::size_t maxPerKey) {
    if (total >= maxTotal) return nullptr;
    if (!key.empty() && !takeFor(key, maxPerKey)) return nullptr;
    ++total;
    return std::make_unique<Slot>(*this, key, true);
  }
  // A place in the peer's share only: the client a trusted balancer names, whose connection
  // already holds its place in the total.
  std::unique_ptr<Slot> takeShare(const std::string& key, std::size_t maxPerKey) {
    if (!takeFor(key, maxPerKey)) return nullptr;
    return std::make_unique<Slot>(*this, key, false);
  }
  std::size_t count() const { return total; }

 private:
  bool takeFor(const std::string& key, std::size_t maxPerKey) {
    std::size_t& mine = perKey[key];
    if (mine >= maxPerKey) {
      if (mine == 0) perKey.erase(key);
      return false;
    }
    ++mine;
    return true;
  }
  void release(const std::string& key, bool inTotal) {
    if (inTotal) --total;
    if (key.empty()) return;
    const auto it = perKey.find(key);
    if (it != perKey.end() && --it->second == 0) perKey.erase(it);
  }

  std::size_t total = 0;
  std::unordered_map<std::string, std::size_t> perKey;
};

// The address a socket's peer is counted under, as text: an IPv4-mapped IPv6 address as IPv4.
std::string addressText(const tcp::socket& socket) {
  error_code error;
  const tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return {};
  net::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  return address.to_string();
}

struct ServerImpl {
  explicit ServerImpl(RelayOptions options)
      : options(std::move(options)),
        rooms(core::relay::Limits{.maxFrameBytes = this->options.maxFrameBytes,
                                  .firstFrameMs = this->options.firstFrameMs,
                                  .heartbeatMs = this->options.heartbeatMs,
                                  .maxRooms = this->options.maxRooms}) {
    for (const std::string& proxy : this->options.trustedProxies) {
      error_code error;
      const net::ip::address address = net::ip::make_address(proxy, error);
      if (!error) trustedProxies.push_back(address);
    }
  }

  RelayOptions options;
  std::vector<net::ip::address> trustedProxies;
  // Before the I/O context: connections its queue still holds at the end give their places back.
  Counts relayCounts, healthCounts;
  WaitingLine handshaking, checking;
  std::size_t maxConnections = 0;  // options.maxConnections, or what the descriptor limit allows
  core::relay::LogThrottle logThrottle;
  // Before the I/O context: streams its queue still holds at the end use the TLS context.
  std::optional<net::ssl::context> tls;
  net::io_context io{1};
  tcp::acceptor acceptor{io}, healthAcceptor{io};
  net::steady_timer ticker{io}, figures{io}, acceptPause{io};
  std::optional<net::signal_set> signals;
  core::relay::RelayRooms rooms;
  std::unordered_map<ConnId, std::shared_ptr<Session>> sessions;
  ConnId nextConn = 1;
  std::int64_t framesIn = 0;  // frames received since the last figures
  std::chrono::steady_clock::time_point figuresSince = std::chrono::steady_clock::now();
  bool stopped = false;

  void log(const std::string& line) const { options.log ? options.log(line) : logToStderr(line); }
  // A refusal of one kind is logged at most once a second.
  void logRefusal(std::string_view kind, const std::string& line) {
    if (std::string out = logThrottle.line(kind, line, nowMs()); !out.empty()) log(out);
  }

  bool trusted(const std::string& address) const {
    error_code error;
    const net::ip::address peer = net::ip::make_address(address, error);
    return !error && std::ranges::find(trustedProxies, peer) != trustedProxies.end();
  }

  // The total connection limit: what was set, or the descriptor limit less the reserve.
  void settleLimits() {
    if (options.maxConnections > 0) {
      maxConnections = options.maxConnections;
      return;
    }
    rlimit limit{};
    const std::size_t descriptors =
        getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 1024;
    // Each health check holds a descriptor too, and the process keeps a reserve of its own.
    const std::size_t kept = options.reserveDescriptors + options.maxHealthConnections;
    maxConnections = descriptors > kept + 16 ? descriptors - kept : 16;
  }

  // How long a connection's next read waits: until its sending allowance is back, or until the
  // host it sends to has read most of what waits for it.
  std::int64_t readPause(ConnId conn) {
    const ConnId host = rooms.hostOf(conn);
    if (host == 0) return 0;
    const auto it = sessions.find(host);
    return it != sessions.end() && it->second->queuedBytes() > options.maxQueuedBytes / 2 ? 50 : 0;
  }

  std::expected<std::uint16_t, std::string> open(tcp::acceptor& which, const std::string& address, std::uint16_t port) {
    error_code error;
    const net::ip::address ip = net::ip::make_address(address, error);
    if (error)
      return std::unexpected("Не удалось открыть порт " + std::to_string(port) + ": неверный адрес «" + address + "»");
    const tcp::endpoint endpoint(ip, port);
    which.open(endpoint.protocol(), error);
    if (!error) which.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) which.bind(endpoint, error);
    if (!error) which.listen(net::socket_base::max_listen_connections, error);
    if (!error) return which.local_endpoint().port();
    error_code ignored;
    which.close(ignored);
    return std::unexpected(portError(port, error));
  }

  void acceptNext();
  void acceptHealthNext();

  void tick() {
    ticker.expires_after(Milliseconds(options.tickMs));
    ticker.async_wait([this](const error_code& error) {
      if (error || stopped) return;
      carryOut(rooms.tick(nowMs()));
      tick();
    });
  }

  void logFiguresLater() {
    if (options.figuresMs <= 0) return;
    figures.expires_after(Milliseconds(options.figuresMs));
    figures.async_wait([this](const error_code& error) {
      if (error || stopped) return;
      const auto now = std::chrono::steady_clock::now();
      const double seconds = std::max(0.001, std::chrono::duration<double>(now - figuresSince).count());
      char perSecond[32];
      std::snprintf(perSecond, sizeof perSecond, "%.1f", static_cast<double>(framesIn) / seconds);
      log("комнат " + std::to_string(rooms.roomCount()) + ", соединений " + std::to_string(rooms.connectionCount()) +
          ", кадров в секунду " + perSecond);
      framesIn = 0;
      figuresSince = now;
      logFiguresLater();
    });
  }

  // A connection that has completed its WebSocket handshake joins the rooms.
  ConnId admit(std::shared_ptr<Session> session, const std::string& peer, core::relay::Access access) {
    const ConnId conn = nextConn++;
    sessions.emplace(conn, std::move(session));
    rooms.connected(conn, nowMs(), peer, access);
    return conn;
  }

  void received(ConnId conn, std::string_view text) {
    ++framesIn;
    carryOut(rooms.received(conn, text, nowMs()));
  }

  // The connection has ended, whoever ended it.
  void gone(ConnId conn) {
    if (sessions.erase(conn) > 0) carryOut(rooms.closed(conn));
  }

  void drop(ConnId conn) {
    const auto it = sessions.find(conn);
    if (it == sessions.end()) return;
    const std::shared_ptr<Session> session = std::move(it->second);
    sessions.erase(it);
    session->abort();
    carryOut(rooms.closed(conn));
  }

  void carryOut(std::vector<Output> outputs) {
    for (Output& out : outputs) {
      if (out.kind == Output::Kind::Log) {
        log(out.text);
        continue;
      }
      const auto it = sessions.find(out.conn);
      if (it == sessions.end()) continue;
      if (out.kind == Output::Kind::Close) {
        it->second->close(out.closeCode);
      } else if (it->second->queuedBytes() > options.maxQueuedBytes * (rooms.isHost(out.conn) ? 4 : 1)) {
        // A reader this far behind is let go rather than queued without end. A host is given
        // more room: its guests' reading is paused while it is behind (readPause), so only a
        // host that has stopped reading altogether gets here.
        logRefusal("behind", "соединение отстало с чтением и закрыто");
        drop(out.conn);
      } else {
        it->second->send(std::make_shared<const std::string>(std::move(out.text)));
      }
    }
  }

  void shutdown() {
    if (stopped) return;
    stopped = true;
    error_code ignored;
    acceptor.close(ignored);
    healthAcceptor.close(ignored);
    ticker.cancel();
    figures.cancel();
    acceptPause.cancel();
    if (signals) signals->cancel(ignored);
    for (auto& [conn, session] : sessions) session->abort();
    sessions.clear();
    io.stop();
  }
};

namespace {

template <class Next>
constexpr bool kTls = !std::is_same_v<Next, beast::tcp_stream>;

// A connection on its way through the opening handshakes (TLS when Next is a TLS stream, then
// HTTP), then a WebSocket whose frames go to the rooms.
template <class Next>
class WsSession final : public Session {
 public:
  template <class... Args>
  WsSession(ServerImpl& relay, std::unique_ptr<Counts::Slot> slot, std::string address, Args&&... args)
      : relay(relay),
        slot(std::move(slot)),
        address(std::move(address)),
        ws(std::forward<Args>(args)...),
        pause(ws.get_executor()) {}

  void start() override {
    beast::get_lowest_layer(ws).expires_after(Milliseconds(relay.options.handshakeMs));
    if constexpr (kTls<Next>) {
      ws.next_layer().async_handshake(net::ssl::stream_base::server, [self = shared()](const error_code& error) {
        if (!error) self->readRequest();
      });
    } else {
      readRequest();
    }
  }

  void send(std::shared_ptr<const std::string> text) override {
    if (closeCode || ended) return;
    queued += text->size();
    queue.push_back(std::move(text));
    if (!writing) writeNext();
  }

  void close(std::uint16_t code) override {
    if (closeCode || ended) return;
    closeCode = code;
    if (!writing) startClose();
  }

  void abort() override {
    ended = true;
    queue.clear();
    queued = 0;
    pause.cancel();
    beast::get_lowest_layer(ws).close();
  }

  bool waiting() const override { return conn == 0 && !ended; }
  void evict() override {
    abort();
    slot.reset();
    clientSlot.reset();
  }

  std::size_t queuedBytes() const override { return queued; }

 private:
  std::shared_ptr<WsSession> shared() { return std::static_pointer_cast<WsSession>(shared_from_this()); }

  void readRequest() {
    parser.emplace();
    parser->header_limit(kMaxHeaderBytes);
    http::async_read(ws.next_layer(), buffer, *parser,
                     [self = shared()](const error_code& error, std::size_t) { self->onRequest(error); });
  }

  void onRequest(const error_code& error) {
    if (error == http::error::end_of_stream || error == beast::error::timeout || error == net::error::eof ||
        error == net::error::connection_reset || error == net::error::operation_aborted) {
      return;  // gone, or silent too long: nobody to answer
    }
    if (error) return refuse(error == http::error::header_limit ? 431 : 400);
    request = parser->release();
    parser.reset();
    const int refusal = upgradeRefusal(request);
    if (refusal != 0) return refuse(refusal);
    // A client waits for the answer to its handshake before it sends anything more.
    if (buffer.size() != 0) return refuse(400);
    const std::optional<core::relay::Access> allowed = accessOf(request.target());
    if (!allowed) {
      relay.logRefusal("path", "вход по чужому адресу отклонён: " + address);
      return refuse(404);
    }
    access = *allowed;
    if (!countClient()) return refuse(503);
    beast::get_lowest_layer(ws).expires_never();
    ws.set_option(websocket::stream_base::timeout{Milliseconds(relay.options.handshakeMs),
                                                  Milliseconds(relay.options.idleMs), true});
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "zyrk-relay"); }));
    ws.read_message_max(relay.options.maxFrameBytes);
    ws.auto_fragment(false);
    ws.text(true);
    ws.control_callback([this](websocket::frame_type kind, std::string_view) {
      if (kind == websocket::frame_type::close) answerBadCloseCode();
    });
    ws.async_accept(request, [self = shared()](const error_code& error) {
      if (!error && !self->relay.stopped) self->opened();
    });
  }

  // Answers a request that does not open a WebSocket, then ends the connection once the
  // client has read the answer (or after a short while).
  void refuse(int status) {
    const std::string headers = status == 426 ? "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n" : "";
    const auto answer = std::make_shared<const std::string>(
        httpResponse("HTTP/1.1", status, std::string(httpReason(status)) + "\n", headers));
    beast::get_lowest_layer(ws).expires_after(kLingerMs);
    net::async_write(ws.next_layer(), net::buffer(*answer),
                     [self = shared(), answer](const error_code& error, std::size_t) {
                       if (!error) self->linger();
                     });
  }

  void linger() {
    if constexpr (kTls<Next>) {
      ws.next_layer().async_shutdown([self = shared()](const error_code&) {});
    } else {
      error_code ignored;
      beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_send, ignored);
      drain();
    }
  }

  // Reads and forgets what the client still sends until it closes, so the connection ends
  // with the answer read rather than reset.
  void drain() {
    beast::get_lowest_layer(ws).async_read_some(buffer.prepare(1024),
                                                [self = shared()](const error_code& error, std::size_t) {
                                                  if (!error) self->drain();
                                                });
  }

  // Which role the handshake's path allows, or nothing when the relay admits only its own
  // paths and this is none of them. The query (where a load balancer reads the room) is not
  // part of the path.
  std::optional<core::relay::Access> accessOf(std::string_view target) const {
    const RelayOptions& options = relay.options;
    if (options.hostPath.empty() && options.guestPath.empty()) return core::relay::Access::Any;
    const std::string_view path = target.substr(0, target.find('?'));
    const auto same = [path](const std::string& secret) {
      return !secret.empty() && secret.size() == path.size() &&
             sodium_memcmp(secret.data(), path.data(), path.size()) == 0;
    };
    if (same(options.hostPath)) return core::relay::Access::HostOnly;
    if (same(options.guestPath)) return core::relay::Access::GuestOnly;
    return std::nullopt;
  }

  // A connection through a trusted load balancer is counted under the client the balancer
  // names; the balancer's own place in the total is kept.
  bool countClient() {
    peer = core::relay::peerKey(address);
    if (!relay.trusted(address)) return true;
    const auto [first, last] = request.equal_range("X-Forwarded-For");
    if (first == last) return true;
    std::string_view forwarded;
    for (auto it = first; it != last; ++it) forwarded = it->value();
    forwarded = forwarded.substr(forwarded.rfind(',') + 1);
    while (!forwarded.empty() && forwarded.front() == ' ') forwarded.remove_prefix(1);
    while (!forwarded.empty() && forwarded.back() == ' ') forwarded.remove_suffix(1);
    error_code error;
    const net::ip::address client = net::ip::make_address(forwarded, error);
    if (error) return true;
    peer = core::relay::peerKey(client.to_string());
    clientSlot = relay.relayCounts.takeShare(peer, relay.options.maxPerAddress);
    if (clientSlot) return true;
    relay.logRefusal("address", "слишком много соединений с адреса " + peer);
    return false;
  }

  // RFC 6455 allows close codes up to 4999; Beast answers a larger one with itself. The
  // connection is failed with 1002 instead: that frame goes out now, and the sending side is
  // shut, so the echo Beast writes next fails and ends the connection.
  void answerBadCloseCode() {
    if (ws.reason().code < 5000) return;
    static constexpr unsigned char kProtocolError[] = {0x88, 0x02, 0x03, 0xea};
    error_code ignored;
    net::write(ws.next_layer(), net::buffer(kProtocolError), ignored);
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  void opened() {
    conn = relay.admit(shared_from_this(), peer, access);
    readFrame();
  }

  // The next read, once the connection's allowance allows it. One that keeps sending past its
  // allowance for floodCutMs is closed.
  void readWhenAllowed(std::size_t bytes) {
    const std::int64_t now = nowMs();
    const bool host = relay.rooms.isHost(conn);
    if (!frames || host != hostRates) {
      const RelayOptions& o = relay.options;
      hostRates = host;
      const double perFrame = host ? o.hostFramesPerSecond : o.guestFramesPerSecond;
      const double perByte = host ? o.hostBytesPerSecond : o.guestBytesPerSecond;
      frames.emplace(perFrame, 2 * perFrame);
      bytesIn.emplace(perByte, std::max(2 * perByte, static_cast<double>(o.maxFrameBytes)));
    }
    // Only the connection's own excess counts towards cutting it off, not a host that is slow.
    const std::int64_t own = std::max(frames->charge(1, now), bytesIn->charge(static_cast<double>(bytes), now));
    const std::int64_t wait = std::max(own, relay.readPause(conn));
    if (own == 0) {
      pausedSince = 0;
    } else if (pausedSince == 0) {
      pausedSince = now;
    }
    if (wait == 0) return readFrame();
    if (pausedSince != 0 && now - pausedSince >= relay.options.floodCutMs) {
      relay.logRefusal("flood", "соединение с адреса " + address + " присылает больше, чем разрешено, и закрыто");
      close(static_cast<std::uint16_t>(websocket::close_code::policy_error));
      relay.gone(conn);
      return readFrame();  // the closing handshake goes on
    }
    readAfter(wait);
  }

  // Reads once `ms` have passed and the host this connection sends to has caught up.
  void readAfter(std::int64_t ms) {
    pause.expires_after(Milliseconds(ms));
    pause.async_wait([self = shared()](const error_code& error) {
      if (error || self->ended || self->relay.stopped) return;
      const std::int64_t more = self->relay.readPause(self->conn);
      more > 0 ? self->readAfter(more) : self->readFrame();
    });
  }

  void readFrame() {
    ws.async_read(buffer, [self = shared()](const error_code& error, std::size_t) { self->onFrame(error); });
  }

  void onFrame(const error_code& error) {
    if (error) {
      // The closing handshake, or the close code naming the fault, has been carried out.
      ended = true;
      if (!relay.stopped) relay.gone(conn);
      return;
    }
    const auto data = buffer.data();
    if (!closeCode && !ended) {
      if (!ws.got_text()) {
        // Only text frames are spoken here: the connection goes, and from its room at once.
        close(static_cast<std::uint16_t>(websocket::close_code::unknown_data));
        relay.gone(conn);
      } else {
        relay.received(conn, std::string_view(static_cast<const char*>(data.data()), data.size()));
      }
    }
    const std::size_t bytes = buffer.size();
    buffer.consume(bytes);
    if (ended) return;
    if (closeCode) return readFrame();  // only the closing handshake is read now
    readWhenAllowed(bytes);
  }

  void writeNext() {
    writing = true;
    ws.async_write(net::buffer(*queue.front()),
                   [self = shared()](const error_code& error, std::size_t) { self->onWritten(error); });
  }

  void onWritten(const error_code& error) {
    writing = false;
    if (error || queue.empty()) {
      queue.clear();
      queued = 0;
      return;
    }
    queued -= queue.front()->size();
    queue.pop_front();
    if (!queue.empty()) {
      writeNext();
    } else if (closeCode && !closing) {
      startClose();
    }
  }

  void startClose() {
    closing = true;
    ws.async_close(websocket::close_reason(*closeCode), [self = shared()](const error_code&) {});
  }

  ServerImpl& relay;
  std::unique_ptr<Counts::Slot> slot, clientSlot;  // places in the connection counts
  std::string address;                             // the peer's, as text
  std::string peer;                                // what it is counted under
  core::relay::Access access = core::relay::Access::Any;
  websocket::stream<Next, false> ws;
  net::steady_timer pause;  // a read held back until the sender's allowance is back
  std::optional<core::relay::TokenBucket> frames, bytesIn;
  bool hostRates = false;
  std::int64_t pausedSince = 0;  // when the sender began to be held back, or 0
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::empty_body>> parser;
  UpgradeRequest request;
  ConnId conn = 0;
  std::deque<std::shared_ptr<const std::string>> queue;
  std::size_t queued = 0;
  bool writing = false;
  std::optional<std::uint16_t> closeCode;  // asked to close: nothing is sent or taken after it
  bool closing = false;                    // the closing handshake has started
  bool ended = false;
};

// One request on the health port: its request line decides the answer.
class HealthCheck : public std::enable_shared_from_this<HealthCheck>, public Evictable {
 public:
  bool waiting() const override { return !answered && socket.is_open(); }
  void evict() override {
    closeNow();
    slot.reset();
  }

  HealthCheck(ServerImpl& relay, tcp::socket socket, std::unique_ptr<Counts::Slot> slot)
      : relay(relay), slot(std::move(slot)), socket(std::move(socket)), deadline(this->socket.get_executor()) {}

  void start() {
    deadline.expires_after(Milliseconds(relay.options.healthMs));
    deadline.async_wait([self = shared_from_this()](const error_code& error) {
      if (!error && !self->answered) self->answer(408, false);
    });
    readPending = true;
    net::async_read_until(socket, net::dynamic_buffer(line, kMaxHealthLine + 2), "\n",
                          [self = shared_from_this()](const error_code& error, std::size_t length) {
                            self->readPending = false;
                            self->onLine(error, length);
                          });
  }

 private:
  void onLine(const error_code& error, std::size_t length) {
    if (answered) return drain(error);
    if (error == net::error::not_found) return answer(414, false);
    if (error) return closeNow();
    std::string_view requestLine(line.data(), length - 1);
    if (requestLine.ends_with('\r')) requestLine.remove_suffix(1);
    const HealthRequest request = readHealthLine(requestLine);
    answer(request.status == 200 && relay.stopped ? 503 : request.status, request.head);
  }

  void answer(int status, bool head) {
    answered = true;
    const std::string body = status == 200 ? "ok rooms " + std::to_string(relay.rooms.roomCount()) + " connections " +
                                                 std::to_string(relay.rooms.connectionCount()) + "\n"
                                           : std::string(httpReason(status)) + "\n";
    const auto text = std::make_shared<const std::string>(
        httpResponse("HTTP/1.0", status, body, status == 405 ? "Allow: GET, HEAD\r\n" : "", !head));
    deadline.expires_after(kLingerMs);
    deadline.async_wait([self = shared_from_this()](const error_code& error) {
      if (!error) self->closeNow();
    });
    net::async_write(socket, net::buffer(*text),
                     [self = shared_from_this(), text](const error_code& error, std::size_t) {
                       if (error) return self->closeNow();
                       error_code ignored;
                       self->socket.shutdown(tcp::socket::shutdown_send, ignored);
                       // After a 408 the read of the request line is still out; it goes on draining.
                       if (!self->readPending) self->drain({});
                     });
  }

  // Reads and forgets what the client still sends until it closes, so the connection ends
  // with the answer read rather than reset.
  void drain(const error_code& error) {
    if (error) return closeNow();
    readPending = true;
    socket.async_read_some(net::buffer(scratch), [self = shared_from_this()](const error_code& error, std::size_t) {
      self->readPending = false;
      self->drain(error);
    });
  }

  void closeNow() {
    error_code ignored;
    deadline.cancel();
    socket.close(ignored);
  }

  ServerImpl& relay;
  std::unique_ptr<Counts::Slot> slot;
  tcp::socket socket;
  net::steady_timer deadline;
  std::string line;
  std::array<char, 512> scratch{};
  bool answered = false;
  bool readPending = false;
};

}  // namespace

void ServerImpl::acceptNext() {
  acceptor.async_accept([this](const error_code& error, tcp::socket socket) {
    if (stopped || error == net::error::operation_aborted) return;
    if (error) {
      // Out of descriptors, say: try again in a moment rather than spin.
      log("соединение не принято: " + error.message());
      acceptPause.expires_after(Milliseconds(100));
      acceptPause.async_wait([this](const error_code& paused) {
        if (!paused && !stopped) acceptNext();
      });
      return;
    }
    error_code ignored;
    std::string address = addressText(socket);
    // A trusted load balancer's connections count in the total only, until they name their client.
    const std::string key = trusted(address) ? std::string() : core::relay::peerKey(address);
    auto slot = relayCounts.take(key, maxConnections, options.maxPerAddress);
    if (!slot && relayCounts.count() >= maxConnections && handshaking.evictOldest()) {
      logRefusal("evicted", "все места заняты: закрыто самое старое соединение, не закончившее рукопожатие");
      slot = relayCounts.take(key, maxConnections, options.maxPerAddress);
    }
    if (!slot) {
      logRefusal("connections", relayCounts.count() >= maxConnections
                                    ? "соединений столько, сколько принимает сервер: новое закрыто"
                                    : "слишком много соединений с адреса " + core::relay::peerKey(address));
      socket.close(ignored);
      return acceptNext();
    }
    socket.set_option(tcp::no_delay(true), ignored);
    std::shared_ptr<Session> session;
    if (tls) {
      session = std::make_shared<WsSession<beast::ssl_stream<beast::tcp_stream>>>(
          *this, std::move(slot), std::move(address), std::move(socket), *tls);
    } else {
      session =
          std::make_shared<WsSession<beast::tcp_stream>>(*this, std::move(slot), std::move(address), std::move(socket));
    }
    handshaking.add(session, maxConnections);
    session->start();
    acceptNext();
  });
}

void ServerImpl::acceptHealthNext() {
  healthAcceptor.async_accept([this](const error_code& error, tcp::socket socket) {
    if (stopped || error == net::error::operation_aborted) return;
    if (!error) {
      const std::string address = addressText(socket);
      const std::string key = core::relay::peerKey(address);
      auto slot = healthCounts.take(key, options.maxHealthConnections, options.maxHealthPerAddress);
      if (!slot && healthCounts.count() >= options.maxHealthConnections && checking.evictOldest())
        slot = healthCounts.take(key, options.maxHealthConnections, options.maxHealthPerAddress);
      if (slot) {
        auto check = std::make_shared<HealthCheck>(*this, std::move(socket), std::move(slot));
        checking.add(check, options.maxHealthConnections);
        check->start();
      } else {
        logRefusal("health", "проверка здоровья: слишком много соединений, новое закрыто");
        error_code ignored;
        socket.close(ignored);
      }
    }
    acceptHealthNext();
  });
}

RelayServer::RelayServer(RelayOptions options) : impl(std::make_unique<ServerImpl>(std::move(options))) {}

RelayServer::~RelayServer() {
  impl->shutdown();
}

std::expected<void, std::string> RelayServer::useTls(const std::string& certFile, const std::string& keyFile) {
  net::ssl::context context(net::ssl::context::tls_server);
  context.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                      net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1);
  error_code error;
  // The key first: a certificate that does not match it then shows as such below.
  context.use_private_key_file(keyFile, net::ssl::context::pem, error);
  if (error) return std::unexpected("cannot read the key file " + keyFile);
  context.use_certificate_chain_file(certFile, error);
  if (error) return std::unexpected("cannot read the certificate file " + certFile);
  if (SSL_CTX_check_private_key(context.native_handle()) != 1) {
    return std::unexpected("the key file " + keyFile + " does not belong to the certificate file " + certFile);
  }
  impl->tls.emplace(std::move(context));
  return {};
}

std::expected<std::uint16_t, std::string> RelayServer::listen(const std::string& address, std::uint16_t port) {
  auto bound = impl->open(impl->acceptor, address, port);
  if (!bound) return bound;
  impl->settleLimits();
  impl->acceptNext();
  impl->tick();
  impl->figuresSince = std::chrono::steady_clock::now();
  impl->logFiguresLater();
  return bound;
}

std::expected<std::uint16_t, std::string> RelayServer::listenHealth(const std::string& address, std::uint16_t port) {
  auto bound = impl->open(impl->healthAcceptor, address, port);
  if (bound) impl->acceptHealthNext();
  return bound;
}

bool RelayServer::isAddress(const std::string& text) {
  error_code error;
  (void)net::ip::make_address(text, error);
  return !error;
}

void RelayServer::stopOnSignals() {
  impl->signals.emplace(impl->io, SIGTERM, SIGINT);
  impl->signals->async_wait([impl = impl.get()](const error_code& error, int) {
    if (!error) impl->shutdown();
  });
}

void RelayServer::run() {
  for (;;) {
    try {
      impl->io.run();
      return;
    } catch (const std::exception& fault) {
      impl->log(std::string("сбой при обработке соединения: ") + fault.what());
    } catch (...) {
      impl->log("сбой при обработке соединения");
    }
  }
}

void RelayServer::stop() {
  net::post(impl->io, [impl = impl.get()] { impl->shutdown(); });
}

}  // namespace zyrk::relay
