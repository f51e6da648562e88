/*
 * Checks relay addresses, builds and reads room invitation links, and finds this computer's
 * address on the local network. An address from an invitation goes through the same check as a
 * typed one, and its error gets a prefix. invitationLink and readInvitation share the scheme, the
 * host and the two query names, so they have to change together.
 */
#include "room_address.h"

#include <QNetworkInterface>
#include <QUrl>
#include <QUrlQuery>

#include "common/go_format.h"

namespace zyrk::app {

namespace {
constexpr char kScheme[] = "drakvelzyrk";
constexpr char kRoomHost[] = "room";
}  // namespace

std::expected<QString, core::Error> checkRelayAddress(const QString& text) {
  const QString address = text.trimmed();
  if (address.isEmpty()) return address;
  if (address.size() > kMaxRelayAddress)
    return std::unexpected(core::errorf("Адрес сервера длиннее %d символов", kMaxRelayAddress));
  // Lower case is used only to compare the scheme; the address is returned with its own case.
  const QString lower = address.toLower();
  if (!lower.startsWith("ws://") && !lower.startsWith("wss://"))
    return std::unexpected(core::Error{"Адрес сервера должен начинаться с ws:// или wss://"});
  // Runs before QUrl parses the text, so a space gets its own message and not the general one
  // about an unreadable address.
  for (const QChar c : address) {
    if (c.isSpace() || c.category() == QChar::Other_Control)
      return std::unexpected(core::Error{"В адресе сервера не должно быть пробелов"});
  }
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return std::unexpected(core::Error{"Адрес сервера не читается как адрес"});
  if (url.host().isEmpty()) return std::unexpected(core::Error{"В адресе сервера нет имени компьютера"});
  if (!url.userInfo().isEmpty())
    return std::unexpected(core::Error{"В адресе сервера не должно быть имени пользователя"});
  if (url.hasFragment()) return std::unexpected(core::Error{"В адресе сервера не должно быть «#»"});
  return address;
}

QString invitationLink(const RoomInvitation& invitation) {
  QUrlQuery query;
  // Values are encoded before they are added, so a relay address with its own query cannot split
  // the link: its "&" travels as "%26" and stays inside the relay item.
  query.addQueryItem("relay", QString::fromUtf8(QUrl::toPercentEncoding(invitation.relay)));
  query.addQueryItem("key", QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(invitation.key))));
  return QString("%1://%2?%3").arg(kScheme, kRoomHost, query.toString(QUrl::FullyEncoded));
}

bool isInvitationLink(const std::string& link) {
  const QUrl url(QString::fromStdString(link));
  return url.scheme().compare(kScheme, Qt::CaseInsensitive) == 0 && url.host() == kRoomHost;
}

std::expected<RoomInvitation, core::Error> readInvitation(const std::string& link) {
  // The limit is 2048 + 200 * 12 + 64 = 4512 bytes of the still encoded link, tested before it is
  // parsed; the decoded key and address have their own limits below.
  if (link.size() > static_cast<std::size_t>(kMaxRelayAddress + kMaxInvitationKey * 12 + 64))
    return std::unexpected(core::Error{"Приглашение в комнату слишком длинное"});
  if (!isInvitationLink(link)) return std::unexpected(core::Error{"Это не приглашение в комнату"});
  const QUrlQuery query(QUrl(QString::fromStdString(link)));
  const QString relay = query.queryItemValue("relay", QUrl::FullyDecoded);
  const QString key = query.queryItemValue("key", QUrl::FullyDecoded).trimmed();
  // checkRelayAddress accepts an empty text as the built-in relay, so an invitation without an
  // address has to be refused before that call.
  if (relay.trimmed().isEmpty()) return std::unexpected(core::Error{"В приглашении нет адреса сервера"});
  if (key.isEmpty()) return std::unexpected(core::Error{"В приглашении нет ключа комнаты"});
  if (key.size() > kMaxInvitationKey) return std::unexpected(core::Error{"Ключ комнаты в приглашении слишком длинный"});
  const auto address = checkRelayAddress(relay);
  if (!address) return std::unexpected(core::Error{"Приглашение не подходит: " + address.error().message});
  return RoomInvitation{.relay = *address, .key = key.toStdString()};
}

QString localNetworkAddress() {
  for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
    const auto flags = face.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
        flags.testFlag(QNetworkInterface::IsLoopBack))
      continue;
    for (const QNetworkAddressEntry& entry : face.addressEntries()) {
      const QHostAddress ip = entry.ip();
      // Link-local addresses (169.254.x.x) are passed over, and the search goes on with the next
      // entry or interface.
      if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback() && !ip.isLinkLocal())
        return ip.toString();
    }
  }
  return "127.0.0.1";
}

}  // namespace zyrk::app
