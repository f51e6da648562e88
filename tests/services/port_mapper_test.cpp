/*
 * Drives PortMapper and its address helpers where no router answers. Two table tests call
 * classifyExternalAddress() and globalIpv6Address() directly; the other two open a mapping and
 * look at what reaches the callback. Those two share noRouterOptions(), which shortens the waits
 * and supplies the list of own addresses. Answers come through the Qt event loop, so a test has to
 * pump it, with openAndWait() or deliverPosted(), before it reads a result.
 */
#include "port_mapper.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <memory>

using namespace zyrk::services;

namespace {

// Far above the 1000 ms and 500 ms waits set below, so it runs out only when an answer is stuck,
// not when it is slow.
constexpr int kHangGuardMs = 20000;

// Short waits: no router answers on the machines the tests run on. (The UPnP search waits a
// second at least whatever it is asked.)
PortMapper::Options noRouterOptions(QList<QHostAddress> ownAddresses) {
  PortMapper::Options options;
  options.discoveryMs = 1000;
  options.natPmpMs = 500;
  // The lambda holds its own copy of the list, because the parameter is gone by the time the
  // mapper asks.
  options.localAddresses = [ownAddresses] { return ownAddresses; };
  return options;
}

// Runs several rounds because handling one posted event may post another. A single pass could miss
// the second and make a count of zero look right.
void deliverPosted() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Turns the callback into a return value: the loop handles events in slices of up to 50 ms until
// the callback fills the optional. If the guard expires first, the caller gets an error to report
// and the test does not hang.
PortMapper::Result openAndWait(PortMapper& mapper, quint16 port) {
  std::optional<PortMapper::Result> result;
  mapper.open(port, [&](PortMapper::Result answer) { result = std::move(answer); });
  const QDeadlineTimer guard(kHangGuardMs);
  while (!result && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return result.value_or(std::unexpected(zyrk::core::Error{"no answer before the hang guard"}));
}

TEST(PortMapper, TheRouterAddressIsGivenToFriendsOnlyWhenPublic) {
  struct Case {
    const char* label;
    QString address;
    ExternalAddressKind kind;
  };
  const Case cases[] = {
      {"public", "198.20.0.1", ExternalAddressKind::Public},
      {"just past the 172.16/12 private block", "172.32.0.1", ExternalAddressKind::Public},
      {"just past carrier-grade NAT", "100.128.0.1", ExternalAddressKind::Public},
      {"home network", "192.168.1.1", ExternalAddressKind::NotPublic},
      {"10/8", "10.20.30.40", ExternalAddressKind::NotPublic},
      {"172.16/12", "172.31.255.254", ExternalAddressKind::NotPublic},
      {"carrier-grade NAT", "100.64.0.1", ExternalAddressKind::NotPublic},
      {"link-local", "169.254.3.4", ExternalAddressKind::NotPublic},
      {"documentation", "203.0.113.7", ExternalAddressKind::NotPublic},
      {"not connected", "0.0.0.0", ExternalAddressKind::NotPublic},
      {"none given", "", ExternalAddressKind::NotPublic},
      {"loopback", "127.0.0.1", ExternalAddressKind::Invalid},
      {"multicast", "239.1.2.3", ExternalAddressKind::Invalid},
      {"broadcast", "255.255.255.255", ExternalAddressKind::Invalid},
      {"IPv6 where IPv4 belongs", "2a00:1450::1", ExternalAddressKind::Invalid},
      {"garbage", "<script>", ExternalAddressKind::Invalid},
      {"overlong", QString(500, u'1'), ExternalAddressKind::Invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(classifyExternalAddress(c.address), c.kind);
  }
}

TEST(PortMapper, OnlyAGlobalIpv6AddressCountsAsReachableWithoutTheRouter) {
  struct Case {
    const char* label;
    QStringList addresses;
    QString expected;  // empty: none
  };
  const Case cases[] = {
      {"nothing", {}, ""},
      {"IPv4 only", {"192.168.1.5", "198.20.0.9"}, ""},
      {"link-local, unique-local, documentation",
       {"fe80::1", "fd12:3456::1", "2001:db8::5", "::1", "::ffff:198.20.0.9"},
       ""},
      {"the first global one", {"fe80::1", "192.168.1.5", "2a02:6b8::10", "2a02:6b8::11"}, "2a02:6b8::10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QList<QHostAddress> addresses;
    for (const QString& text : c.addresses) addresses.append(QHostAddress(text));
    const auto found = globalIpv6Address(addresses);
    // A null QString compares equal to an empty one, so "nothing found" matches the "" in the
    // table.
    EXPECT_EQ(found ? found->toString() : QString(), c.expected);
  }
}

TEST(PortMapper, WithNoRouterAnsweringFriendsGetTheOwnIpv6AddressOrTheUserIsToldWhatToDo) {
  struct Case {
    const char* label;
    QList<QHostAddress> ownAddresses;
    bool mapped;
  };
  const Case cases[] = {
      {"IPv4 only: the reason names the port and both remedies", {QHostAddress("192.168.1.5")}, false},
      {"a global IPv6 address: friends connect to it directly",
       {QHostAddress("192.168.1.5"), QHostAddress("2a02:6b8::10")},
       true},
  };
  const quint16 port = 41234;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PortMapper mapper(noRouterOptions(c.ownAddresses));
    const PortMapper::Result result = openAndWait(mapper, port);
    // error() may be called only on a result without a value, hence the condition inside the
    // failure message.
    ASSERT_EQ(result.has_value(), c.mapped) << (result ? "" : result.error().message);
    if (result) {
      EXPECT_EQ(result->address, "2a02:6b8::10");
      EXPECT_EQ(result->port, port);
      EXPECT_EQ(result->method, "IPv6");
      // The answer is a success although no router took part, and this flag is how a caller can
      // tell.
      EXPECT_FALSE(result->routerMapped);
    } else {
      const QString reason = QString::fromStdString(result.error().message);
      EXPECT_TRUE(reason.contains("UPnP") && reason.contains("NAT-PMP")) << result.error().message;
      EXPECT_TRUE(reason.contains(QString::number(port) + " (TCP)")) << result.error().message;
      // The Russian words looked for mean "by hand" and "Internet": the user is told of a manual
      // remedy as well as of UPnP and NAT-PMP.
      EXPECT_TRUE(reason.contains("вручную") && reason.contains("«Интернет»")) << result.error().message;
    }
  }
}

TEST(PortMapper, AnAnswerArrivingAfterCloseOrDestructionIsNotDelivered) {
  enum class Then { Wait, Close, Destroy };
  struct Case {
    const char* label;
    Then then;
    int deliveries;
  };
  const Case cases[] = {
      {"kept: the answer arrives", Then::Wait, 1},
      {"closed (twice) first", Then::Close, 0},
      {"destroyed first", Then::Destroy, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The counters are declared before the mapper and so outlive it; its callbacks hold references
    // to them.
    int deliveries = 0;
    int closes = 0;
    auto mapper = std::make_unique<PortMapper>(noRouterOptions({}));
    mapper->open(41234, [&](PortMapper::Result) { ++deliveries; });
    if (c.then == Then::Close) {
      // Both calls must get their callback, so a second close() may not be swallowed: two closes
      // are expected below.
      mapper->close([&] { ++closes; });
      mapper->close([&] { ++closes; });
    }
    if (c.then == Then::Destroy) mapper.reset();
    // Lets work on the global thread pool finish before events are delivered. Without this wait,
    // zero deliveries could just mean that the answer was still on its way.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kHangGuardMs));
    deliverPosted();
    EXPECT_EQ(deliveries, c.deliveries);
    EXPECT_EQ(closes, c.then == Then::Close ? 2 : 0);
  }
}

}  // namespace
