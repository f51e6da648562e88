#pragma once

#include <QFuture>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "common/error.h"

namespace zyrk::services {

// How friends on the internet reach a port of this computer.
struct PortMapping {
  QString address;  // the router's public IPv4 address, or this computer's global IPv6 address
  quint16 port = 0;
  QString method;            // "UPnP", "NAT-PMP", or "IPv6" when no router mapping was made
  bool routerMapped = true;  // false: the address is the computer's own and nothing was opened
};

// What the router said its public address is.
enum class ExternalAddressKind {
  Public,
  NotPublic,  // none (empty, 0.0.0.0), private, shared (carrier-grade NAT) or reserved
  Invalid,    // not an IPv4 address, or one no host can have (multicast, loopback)
};
ExternalAddressKind classifyExternalAddress(const QString& text);

// The first global IPv6 address among addresses (no unique-local, link-local or mapped IPv4).
std::optional<QHostAddress> globalIpv6Address(const QList<QHostAddress>& addresses);
// The stable (non-temporary, not deprecated) addresses of the running, non-loopback interfaces.
QList<QHostAddress> stableLocalAddresses();

// Opens a TCP port of this computer on the home router with UPnP IGD or, failing that, NAT-PMP,
// keeps the mapping renewed while it is open and removes it on close(). The router's answers come
// from blocking library calls, which run on the thread pool one after another (a removal is done
// before the next mapping is asked for); results come back on this object's thread. In builds with test hooks, the
// environment variable ZYRK_UPNP_ROOT_URL, when set, names the router's description URL and replaces discovery.
class PortMapper : public QObject {
  Q_OBJECT
 public:
  struct Options {
    int discoveryMs = 2000;  // how long to wait for routers to answer the UPnP search (1000 at least)
    int natPmpMs = 3000;     // the whole NAT-PMP exchange
    quint32 leaseSeconds = 3600;
    // The computer's addresses, searched for a global IPv6 one when the router cannot help.
    std::function<QList<QHostAddress>()> localAddresses = stableLocalAddresses;
  };
  using Result = std::expected<PortMapping, core::Error>;

  explicit PortMapper(QObject* parent = nullptr);
  explicit PortMapper(Options options, QObject* parent = nullptr);
  // Removes an open mapping, waiting for the router a few seconds at most.
  ~PortMapper() override;

  // Maps localPort (TCP) to the same port on the router. done runs on this object's thread, not
  // at all if the object is destroyed or close() is called first. A mapping already open or
  // being opened is closed first.
  void open(quint16 localPort, std::function<void(Result)> done);
  // Removes the mapping, if any, in the background; done (optional) runs when the router has
  // answered. Calling it again, or with nothing open, is harmless.
  void close(std::function<void()> done = {});

 signals:
  // A renewal failed: the mapping has ended and friends can no longer connect through it.
  void lost(const QString& reason);

 private:
  struct Shared;
  void scheduleRenewal(Shared& shared);
  void renew();

  Options options;
  std::shared_ptr<Shared> current;
  QTimer renewal;
  QFuture<void> queue;  // the last router operation asked for
};

}  // namespace zyrk::services
