// Listens on a TCP port, echoing each line it receives, and maps the port on the router with
// PortMapper. Prints the outcome as one JSON line; when a line (or end of input) arrives on stdin
// it removes the mapping, prints {"closed":true} and exits.
//   port_mapper_probe [--port N] [--discovery-ms N] [--natpmp-ms N] [--lease-seconds N]

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

#include "port_mapper.h"

using zyrk::services::PortMapper;

namespace {

// A reader behind a pipe waits for whole lines. The flush matters because stdout is fully buffered
// there, so the line would otherwise sit in the process until exit.
void printLine(const QJsonObject& object) {
  std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
  std::fflush(stdout);
}

void echoLines(QTcpServer& server) {
  QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
    // One newConnection signal may stand for several queued clients, so the queue is drained until
    // nextPendingConnection() returns null.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        // readyRead can come with half a line. Returning leaves those bytes in the socket's
        // buffer, and the next signal tries again.
        if (!socket->canReadLine()) return;
        socket->write(socket->readLine(4096));
        // Closes after one line. Qt sends the pending echo before it really disconnects.
        socket->disconnectFromHost();
      });
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption portOption("port", "TCP port to listen on and map.", "N", "0");
  const QCommandLineOption discoveryOption("discovery-ms", "UPnP search time.", "N", "2000");
  const QCommandLineOption natPmpOption("natpmp-ms", "NAT-PMP time limit.", "N", "3000");
  const QCommandLineOption leaseOption("lease-seconds", "Lease asked of the router.", "N", "3600");
  parser.addOptions({portOption, discoveryOption, natPmpOption, leaseOption});
  parser.process(application);

  QTcpServer server;
  // Port 0, the default, lets the system pick a free port, so the code below asks serverPort()
  // instead of using the option.
  if (!server.listen(QHostAddress::AnyIPv4, static_cast<quint16>(parser.value(portOption).toUInt()))) {
    printLine({{"ok", false}, {"reason", "listen: " + server.errorString()}});
    return 2;
  }
  echoLines(server);

  PortMapper::Options options;
  options.discoveryMs = parser.value(discoveryOption).toInt();
  options.natPmpMs = parser.value(natPmpOption).toInt();
  options.leaseSeconds = parser.value(leaseOption).toUInt();
  options.localAddresses = [] { return QList<QHostAddress>{}; };  // the router is what is tested
  PortMapper mapper(options);
  QObject::connect(&mapper, &PortMapper::lost, &application, [](const QString& reason) {
    // The exit code tells the outcomes apart: 0 closed on request, 1 not mapped, 2 could not
    // listen, 3 mapping lost later.
    printLine({{"lost", reason}});
    QCoreApplication::exit(3);
  });

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  // Stays off until the mapping is reported, so close() cannot overtake open(). A line sent early
  // waits unread in stdin and fires the notifier once it is enabled.
  input.setEnabled(false);
  QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
    // At end of input stdin stays readable, and an enabled notifier would fire again and again,
    // calling close() each time.
    input.setEnabled(false);
    char buffer[256];
    [[maybe_unused]] const ssize_t ignored = ::read(STDIN_FILENO, buffer, sizeof buffer);
    mapper.close([] {
      printLine({{"closed", true}});
      QCoreApplication::quit();
    });
  });

  mapper.open(server.serverPort(), [&](PortMapper::Result result) {
    if (!result) {
      printLine({{"ok", false}, {"reason", QString::fromStdString(result.error().message)}});
      QCoreApplication::exit(1);
      return;
    }
    printLine({{"ok", true},
               {"address", result->address},
               {"port", result->port},
               {"method", result->method},
               {"routerMapped", result->routerMapped},
               {"localPort", server.serverPort()}});
    input.setEnabled(true);
  });
  return QCoreApplication::exec();
}
