#include "port_mapper.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <natpmp.h>
#include <poll.h>

#include <QDeadlineTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QNetworkInterface>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "common/go_format.h"

namespace zyrk::services {

namespace {

constexpr char kDescription[] = "Drakvel Zyrk";
constexpr int kMaxAddressText = 64;
// How long the destructor waits for a NAT-PMP router to confirm the removal.
constexpr int kQuitNatPmpMs = 1000;

// A mapping the router holds for us, with what renewing and removing it take.
struct Lease {
  enum class Protocol { Upnp, NatPmp } protocol = Protocol::Upnp;
  std::string controlUrl;  // UPnP: the WAN connection service
  std::string serviceType;
  std::string internalClient;  // UPnP: this computer's address on the router's side
  quint16 internalPort = 0;
  quint16 externalPort = 0;
  quint32 lifetime = 0;  // seconds; 0: until removed
  QString address;       // the router's public address
};

// One protocol's outcome: a lease, silence (failure empty), or the router's refusal.
struct Attempt {
  std::optional<Lease> lease;
  std::optional<core::Error> failure;
};

std::string remedy(quint16 port) {
  return core::textf("откройте порт %d (TCP) на роутере вручную или выберите сервер «Интернет»", port);
}

core::Error silence(quint16 port) {
  return core::errorf("Роутер не ответил на запрос UPnP и NAT-PMP: %s.", remedy(port));
}

// Why an address the router reported cannot be given to friends, if it cannot.
std::optional<core::Error> externalAddressProblem(const QString& address, quint16 port) {
  switch (classifyExternalAddress(address)) {
    case ExternalAddressKind::Public: return std::nullopt;
    case ExternalAddressKind::NotPublic:
      return core::errorf(
          "У роутера нет публичного адреса (его внешний адрес: %s): он сам подключён через другую сеть, и друзья из "
          "интернета не смогут подключиться к порту %d. Выберите сервер «Интернет».",
          address.isEmpty() ? std::string("не сообщён") : address.toStdString(), port);
    case ExternalAddressKind::Invalid: break;
  }
  return core::errorf("Роутер сообщил неверный внешний адрес %q: %s.", address.left(kMaxAddressText).toStdString(),
                      remedy(port));
}

PortMapping mappingOf(const Lease& lease) {
  return {lease.address, lease.externalPort,
          lease.protocol == Lease::Protocol::Upnp ? QStringLiteral("UPnP") : QStringLiteral("NAT-PMP"), true};
}

// ---- UPnP IGD

struct Gateway {
  UPNPUrls urls{};
  IGDdatas data{};
  char lanAddress[kMaxAddressText] = {};
  bool found = false;
  ~Gateway() {
    if (found) FreeUPNPUrls(&urls);
  }
};

// The router named by ZYRK_UPNP_ROOT_URL, or the first connected one that answers the search.
void findGateway(Gateway& gateway, int discoveryMs) {
#ifdef ZYRK_TEST_HOOKS
  const QByteArray rootUrl = qgetenv("ZYRK_UPNP_ROOT_URL");
  if (!rootUrl.isEmpty()) {
    gateway.found = UPNP_GetIGDFromUrl(rootUrl.constData(), &gateway.urls, &gateway.data, gateway.lanAddress,
                                       sizeof gateway.lanAddress) == 1;
    return;
  }
#endif
  // All types in one search: asked one after another, each would wait the whole delay (a second at
  // least) for routers that are not there.
  static const char* const kGatewayTypes[] = {
      "urn:schemas-upnp-org:device:InternetGatewayDevice:1", "urn:schemas-upnp-org:device:InternetGatewayDevice:2",
      "urn:schemas-upnp-org:service:WANIPConnection:1",      "urn:schemas-upnp-org:service:WANIPConnection:2",
      "urn:schemas-upnp-org:service:WANPPPConnection:1",     nullptr,
  };
  int error = 0;
  UPNPDev* devices =
      upnpDiscoverDevices(kGatewayTypes, discoveryMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error, 1);
  if (!devices) return;
  const int kind =
      UPNP_GetValidIGD(devices, &gateway.urls, &gateway.data, gateway.lanAddress, sizeof gateway.lanAddress);
  freeUPNPDevlist(devices);
  // 1: a connected gateway, 2: one that says it is not connected (often wrongly), 3: no gateway.
  if (kind == 3) FreeUPNPUrls(&gateway.urls);
  gateway.found = kind == 1 || kind == 2;
}

int addUpnpMapping(const Lease& lease) {
  const std::string port = std::to_string(lease.externalPort);
  const std::string internalPort = std::to_string(lease.internalPort);
  const std::string duration = std::to_string(lease.lifetime);
  return UPNP_AddPortMapping(lease.controlUrl.c_str(), lease.serviceType.c_str(), port.c_str(), internalPort.c_str(),
                             lease.internalClient.c_str(), kDescription, "TCP", nullptr, duration.c_str());
}

core::Error upnpRefusal(quint16 port, int code) {
  return core::errorf("Роутер отказался открыть порт по UPnP (ошибка %d %s): %s.", code,
                      std::string(strupnperror(code) ? strupnperror(code) : "?"), remedy(port));
}

Attempt openUpnp(quint16 port, const PortMapper::Options& options) {
  Gateway gateway;
  findGateway(gateway, options.discoveryMs);
  if (!gateway.found) return {};
  Lease lease;
  lease.controlUrl = gateway.urls.controlURL ? gateway.urls.controlURL : "";
  lease.serviceType = gateway.data.first.servicetype;
  const QHostAddress lan(QString::fromLatin1(gateway.lanAddress));
  if (lease.controlUrl.empty() || lan.protocol() != QAbstractSocket::IPv4Protocol) return {};
  lease.internalClient = lan.toString().toStdString();
  lease.internalPort = lease.externalPort = port;

  char external[kMaxAddressText] = {};
  const int asked = UPNP_GetExternalIPAddress(lease.controlUrl.c_str(), lease.serviceType.c_str(), external);
  if (asked != UPNPCOMMAND_SUCCESS) return {std::nullopt, upnpRefusal(port, asked)};
  lease.address = QString::fromLatin1(external, static_cast<qsizetype>(qstrnlen(external, sizeof external - 1)));
  if (auto problem = externalAddressProblem(lease.address, port)) return {std::nullopt, problem};

  lease.lifetime = options.leaseSeconds;
  int added = addUpnpMapping(lease);
  // Many routers only keep mappings until they are removed.
  if (added != UPNPCOMMAND_SUCCESS && lease.lifetime != 0) {
    lease.lifetime = 0;
    added = addUpnpMapping(lease);
  }
  if (added != UPNPCOMMAND_SUCCESS) return {std::nullopt, upnpRefusal(port, added)};
  return {lease, std::nullopt};
}

void removeUpnp(const Lease& lease) {
  const std::string port = std::to_string(lease.externalPort);
  UPNP_DeletePortMapping(lease.controlUrl.c_str(), lease.serviceType.c_str(), port.c_str(), "TCP", nullptr);
}

// ---- NAT-PMP

class NatPmp {
 public:
  explicit NatPmp(int budgetMs) : deadline(budgetMs) { ready = initnatpmp(&handle, 0, 0) == 0; }
  ~NatPmp() {
    if (ready) closenatpmp(&handle);
  }
  NatPmp(const NatPmp&) = delete;
  NatPmp& operator=(const NatPmp&) = delete;

  // The router's answer to the request just sent, NATPMP_TRYAGAIN when the time is up, or an error.
  int answer(int sent, natpmpresp_t& response) {
    if (!ready) return NATPMP_ERR_CANNOTGETGATEWAY;
    if (sent < 0) return sent;
    for (;;) {
      const int read = readnatpmpresponseorretry(&handle, &response);
      if (read != NATPMP_TRYAGAIN) return read;
      timeval retry{};
      getnatpmprequesttimeout(&handle, &retry);
      const qint64 waitMs = std::min<qint64>(retry.tv_sec * 1000 + retry.tv_usec / 1000 + 1, deadline.remainingTime());
      if (waitMs <= 0) return NATPMP_TRYAGAIN;
      // poll, not select: the socket's number may be beyond what an fd_set holds in a busy process.
      pollfd socket{handle.s, POLLIN, 0};
      poll(&socket, 1, static_cast<int>(waitMs));
    }
  }
  int publicAddress(natpmpresp_t& response) { return answer(ready ? sendpublicaddressrequest(&handle) : 0, response); }
  int map(quint16 internalPort, quint16 externalPort, quint32 lifetime, natpmpresp_t& response) {
    return answer(
        ready ? sendnewportmappingrequest(&handle, NATPMP_PROTOCOL_TCP, internalPort, externalPort, lifetime) : 0,
        response);
  }

 private:
  natpmp_t handle{};
  bool ready = false;
  QDeadlineTimer deadline;
};

// A negative NAT-PMP result that means the router did answer, and said no.
bool natPmpRefused(int result) {
  return result == NATPMP_ERR_NOTAUTHORIZED || result == NATPMP_ERR_NETWORKFAILURE ||
         result == NATPMP_ERR_OUTOFRESOURCES || result == NATPMP_ERR_UNSUPPORTEDOPCODE ||
         result == NATPMP_ERR_UNDEFINEDERROR;
}

core::Error natPmpRefusal(quint16 port, int code) {
  return core::errorf("Роутер отказался открыть порт по NAT-PMP (ошибка %d): %s.", code, remedy(port));
}

// Asks for the mapping of lease.internalPort; fills the external port and lifetime granted.
std::optional<core::Error> requestNatPmp(NatPmp& router, Lease& lease, quint32 lifetime) {
  natpmpresp_t response{};
  const int result = router.map(lease.internalPort, lease.externalPort, lifetime, response);
  if (result < 0)
    return natPmpRefused(result) ? natPmpRefusal(lease.internalPort, result) : silence(lease.internalPort);
  if (response.type != NATPMP_RESPTYPE_TCPPORTMAPPING || response.pnu.newportmapping.mappedpublicport == 0 ||
      response.pnu.newportmapping.privateport != lease.internalPort)
    return silence(lease.internalPort);
  lease.externalPort = response.pnu.newportmapping.mappedpublicport;
  lease.lifetime = static_cast<quint32>(response.pnu.newportmapping.lifetime);
  return std::nullopt;
}

Attempt openNatPmp(quint16 port, const PortMapper::Options& options) {
  NatPmp router(options.natPmpMs);
  natpmpresp_t response{};
  const int asked = router.publicAddress(response);
  if (asked < 0) return {std::nullopt, natPmpRefused(asked) ? std::optional(natPmpRefusal(port, asked)) : std::nullopt};
  if (response.type != NATPMP_RESPTYPE_PUBLICADDRESS) return {};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &response.pnu.publicaddress.addr, text, sizeof text);

  Lease lease;
  lease.protocol = Lease::Protocol::NatPmp;
  lease.address = QString::fromLatin1(text);
  if (auto problem = externalAddressProblem(lease.address, port)) return {std::nullopt, problem};
  lease.internalPort = lease.externalPort = port;
  // A lifetime of zero would remove the mapping: NAT-PMP always leases.
  if (auto failure = requestNatPmp(router, lease, std::max<quint32>(options.leaseSeconds, 1)))
    return {std::nullopt, failure};
  return {lease, std::nullopt};
}

void removeNatPmp(const Lease& lease, int budgetMs) {
  NatPmp router(budgetMs);
  natpmpresp_t response{};
  router.map(lease.internalPort, 0, 0, response);
}

// ---- both

void removeLease(const Lease& lease, int natPmpMs) {
  if (lease.protocol == Lease::Protocol::Upnp)
    removeUpnp(lease);
  else
    removeNatPmp(lease, natPmpMs);
}

// Asks the router to extend the lease; an error when it will not.
std::optional<core::Error> renewLease(Lease& lease, int natPmpMs) {
  if (lease.protocol == Lease::Protocol::Upnp) {
    const int added = addUpnpMapping(lease);
    if (added != UPNPCOMMAND_SUCCESS) return upnpRefusal(lease.internalPort, added);
    return std::nullopt;
  }
  NatPmp router(natPmpMs);
  const quint16 externalPort = lease.externalPort;
  if (auto failure = requestNatPmp(router, lease, lease.lifetime)) return failure;
  if (lease.externalPort != externalPort)
    return core::errorf("Роутер сменил внешний порт %d на %d: пригласите друзей заново.", externalPort,
                        lease.externalPort);
  return std::nullopt;
}

std::optional<core::Error> firstOf(std::optional<core::Error> a, std::optional<core::Error> b) {
  return a ? a : b;
}

// Runs work on the thread pool once everything queued before it has finished.
template <class Work>
auto enqueue(QFuture<void>& queue, Work work) {
  auto future = queue.then(QtFuture::Launch::Async, std::move(work));
  queue = QFuture<void>(future);
  return future;
}

}  // namespace

ExternalAddressKind classifyExternalAddress(const QString& text) {
  // No address at all is what a router reports while it has no public one (miniupnpd hides a private one).
  if (text.isEmpty()) return ExternalAddressKind::NotPublic;
  QHostAddress address;
  if (text.size() > kMaxAddressText || !address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
    return ExternalAddressKind::Invalid;
  if (address == QHostAddress::AnyIPv4) return ExternalAddressKind::NotPublic;
  if (address.isLoopback() || address.isMulticast() || address.isBroadcast() ||
      address.isInSubnet(QHostAddress::parseSubnet("0.0.0.0/8")) ||
      address.isInSubnet(QHostAddress::parseSubnet("240.0.0.0/4")))
    return ExternalAddressKind::Invalid;
  // Private, shared (carrier-grade NAT), link-local, documentation and benchmark blocks.
  static const QList<QPair<QHostAddress, int>> notPublic = {
      QHostAddress::parseSubnet("10.0.0.0/8"),      QHostAddress::parseSubnet("100.64.0.0/10"),
      QHostAddress::parseSubnet("169.254.0.0/16"),  QHostAddress::parseSubnet("172.16.0.0/12"),
      QHostAddress::parseSubnet("192.0.0.0/24"),    QHostAddress::parseSubnet("192.0.2.0/24"),
      QHostAddress::parseSubnet("192.168.0.0/16"),  QHostAddress::parseSubnet("198.18.0.0/15"),
      QHostAddress::parseSubnet("198.51.100.0/24"), QHostAddress::parseSubnet("203.0.113.0/24"),
  };
  for (const auto& subnet : notPublic)
    if (address.isInSubnet(subnet)) return ExternalAddressKind::NotPublic;
  return ExternalAddressKind::Public;
}

std::optional<QHostAddress> globalIpv6Address(const QList<QHostAddress>& addresses) {
  for (const QHostAddress& address : addresses) {
    bool mapped = false;
    address.toIPv4Address(&mapped);
    // isGlobal() also holds for unique-local, site-local and documentation addresses.
    if (address.protocol() == QAbstractSocket::IPv6Protocol && address.isGlobal() && !mapped &&
        !address.isUniqueLocalUnicast() && !address.isSiteLocal() &&
        !address.isInSubnet(QHostAddress::parseSubnet("2001:db8::/32")))
      return address;
  }
  return std::nullopt;
}

QList<QHostAddress> stableLocalAddresses() {
  QList<QHostAddress> addresses;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    if (!interface.flags().testFlag(QNetworkInterface::IsRunning) ||
        interface.flags().testFlag(QNetworkInterface::IsLoopBack))
      continue;
    // Temporary (privacy) addresses change within hours and would outlive an invitation.
    for (const QNetworkAddressEntry& entry : interface.addressEntries())
      if (!entry.isTemporary() && !entry.preferredLifetime().hasExpired()) addresses.append(entry.ip());
  }
  return addresses;
}

struct PortMapper::Shared {
  // Set on the mapper's thread when the mapping is no longer wanted.
  std::atomic<bool> closed = false;
  // Held while the lease is published, renewed or taken for removal.
  std::mutex mutex;
  std::optional<Lease> lease;
  Options options;
};

PortMapper::PortMapper(QObject* parent) : PortMapper(Options{}, parent) {}

PortMapper::PortMapper(Options options, QObject* parent)
    : QObject(parent), options(std::move(options)), queue(QtFuture::makeReadyFuture()) {
  renewal.setSingleShot(true);
  connect(&renewal, &QTimer::timeout, this, &PortMapper::renew);
}

PortMapper::~PortMapper() {
  if (!current) return;
  current->closed = true;
  std::optional<Lease> lease;
  {
    std::lock_guard lock(current->mutex);
    lease = std::exchange(current->lease, std::nullopt);
  }
  // A mapping still being made is removed by the worker when it sees closed.
  if (lease) removeLease(*lease, kQuitNatPmpMs);
}

void PortMapper::open(quint16 localPort, std::function<void(Result)> done) {
  close();
  auto shared = std::make_shared<Shared>();
  shared->options = options;
  shared->options.localAddresses = nullptr;
  current = shared;
  // Read here: the function is the caller's and need not be safe on another thread.
  const QList<QHostAddress> localAddresses = options.localAddresses ? options.localAddresses() : QList<QHostAddress>{};

  auto* watcher = new QFutureWatcher<Result>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, shared, done = std::move(done)] {
    watcher->deleteLater();
    if (shared != current) return;  // closed, or opened again, meanwhile
    Result result = watcher->result();
    if (!result) current.reset();
    if (result) scheduleRenewal(*shared);
    if (done) done(std::move(result));
  });
  watcher->setFuture(enqueue(queue, [shared, localPort, localAddresses]() -> Result {
    if (shared->closed) return std::unexpected(core::Error{"closed"});
    Attempt upnp = openUpnp(localPort, shared->options);
    Attempt attempt = upnp.lease ? std::move(upnp) : openNatPmp(localPort, shared->options);
    if (attempt.lease) {
      {
        std::lock_guard lock(shared->mutex);
        if (!shared->closed) {
          shared->lease = attempt.lease;
          return mappingOf(*attempt.lease);
        }
      }
      removeLease(*attempt.lease, shared->options.natPmpMs);
      return std::unexpected(core::Error{"closed"});
    }
    // The computer may be reachable as it is: IPv6 needs no address translation.
    if (auto own = globalIpv6Address(localAddresses)) return PortMapping{own->toString(), localPort, "IPv6", false};
    return std::unexpected(firstOf(upnp.failure, attempt.failure).value_or(silence(localPort)));
  }));
}

void PortMapper::close(std::function<void()> done) {
  renewal.stop();
  if (!current) {
    if (done) done();
    return;
  }
  auto shared = std::exchange(current, nullptr);
  shared->closed = true;
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)] {
    watcher->deleteLater();
    if (done) done();
  });
  watcher->setFuture(enqueue(queue, [shared] {
    std::optional<Lease> lease;
    {
      std::lock_guard lock(shared->mutex);
      lease = std::exchange(shared->lease, std::nullopt);
    }
    if (lease) removeLease(*lease, shared->options.natPmpMs);
  }));
}

void PortMapper::scheduleRenewal(Shared& shared) {
  quint32 lifetime = 0;
  {
    std::lock_guard lock(shared.mutex);
    if (shared.lease) lifetime = shared.lease->lifetime;
  }
  // Halfway through the lease, so that one lost request still leaves time for the next.
  constexpr quint32 kMaxSeconds = 24 * 3600;
  if (lifetime > 0) renewal.start(static_cast<int>(std::clamp<quint32>(lifetime / 2, 1, kMaxSeconds) * 1000));
}

void PortMapper::renew() {
  auto shared = current;
  if (!shared) return;
  auto* watcher = new QFutureWatcher<std::optional<core::Error>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, shared] {
    watcher->deleteLater();
    if (shared != current) return;
    if (auto failure = watcher->result()) {
      current.reset();
      emit lost(QString::fromStdString(failure->message));
      return;
    }
    scheduleRenewal(*shared);
  });
  watcher->setFuture(enqueue(queue, [shared]() -> std::optional<core::Error> {
    std::lock_guard lock(shared->mutex);
    if (shared->closed || !shared->lease) return std::nullopt;
    auto failure = renewLease(*shared->lease, shared->options.natPmpMs);
    if (failure) shared->lease.reset();
    return failure;
  }));
}

}  // namespace zyrk::services
