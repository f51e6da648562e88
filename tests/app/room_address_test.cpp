/*
 * Pins down which relay addresses are accepted and how an address and a room key travel in one
 * invitation link. invitationLink packs the pair and readInvitation unpacks it; a relay that
 * breaks the address rules comes back with that rule's text behind a prefix. Messages are compared
 * word for word, so rewording one means changing the tables here too.
 */
#include "room_address.h"

#include <gtest/gtest.h>

namespace zyrk::app {
namespace {

TEST(RoomAddress, ARelayAddressIsWsOrWssWithAHostAndNothingElseOdd) {
  struct Case {
    QString text;
    QString address;  // the address kept, when it is taken
    // Empty means the text must be accepted: the loop picks its branch by this field alone.
    std::string error;
  };
  const Case cases[] = {
      {"", "", ""},
      {"  ws://127.0.0.1:4000/zyrk-relay \n", "ws://127.0.0.1:4000/zyrk-relay", ""},
      {"wss://relay.example/zyrk-relay", "wss://relay.example/zyrk-relay", ""},
      {"WS://[::1]:9000", "WS://[::1]:9000", ""},
      {"http://relay.example/", "", "Адрес сервера должен начинаться с ws:// или wss://"},
      {"relay.example", "", "Адрес сервера должен начинаться с ws:// или wss://"},
      {"ws://", "", "В адресе сервера нет имени компьютера"},
      {"ws://relay example", "", "В адресе сервера не должно быть пробелов"},
      {"ws://me:secret@relay.example", "", "В адресе сервера не должно быть имени пользователя"},
      {"ws://relay.example:99999", "", "Адрес сервера не читается как адрес"},
      {"ws://relay.example/#x", "", "В адресе сервера не должно быть «#»"},
      {"ws://" + QString(10000, 'a'), "", "Адрес сервера длиннее 2048 символов"},
  };
  for (const Case& c : cases) {
    // One text is 10005 characters long, so the trace shows the first 60.
    SCOPED_TRACE(c.text.left(60).toStdString());
    const auto checked = checkRelayAddress(c.text);
    if (c.error.empty()) {
      // ASSERT ends the test here, before the next line would dereference a result that holds no
      // value.
      ASSERT_TRUE(checked.has_value()) << checked.error().message;
      EXPECT_EQ(*checked, c.address);
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().message, c.error);
    }
  }
}

TEST(RoomAddress, AnInvitationCarriesItsAddressAndKeyThereAndBack) {
  // The key mixes Cyrillic, spaces, & and =: left unescaped, the & would end the key parameter
  // early and cut off the rest.
  const RoomInvitation sent{.relay = "ws://192.168.1.5:40123/zyrk-relay", .key = "Весёлая комната & друзья=1?"};
  const QString link = invitationLink(sent);
  EXPECT_TRUE(link.startsWith("drakvelzyrk://room?relay=ws%3A%2F%2F192.168.1.5%3A40123%2Fzyrk-relay&key="));
  EXPECT_TRUE(isInvitationLink(link.toStdString()));
  const auto read = readInvitation(link.toStdString());
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->relay, sent.relay);
  EXPECT_EQ(read->key, sent.key);
}

TEST(RoomAddress, AHostileInvitationSaysWhyAndJoinsNothing) {
  // At 10005 characters this also breaks the address limit of 2048, yet the expected message
  // speaks of the whole invitation, so the link's length is judged before its address.
  const std::string longAddress = "ws://" + std::string(10000, 'a');
  struct Case {
    std::string link, error;
  };
  const Case cases[] = {
      {"drakvelzyrk://deck?relay=ws://a&key=b", "Это не приглашение в комнату"},
      {"https://room?relay=ws://a&key=b", "Это не приглашение в комнату"},
      {"drakvelzyrk://room?relay=ws%3A%2F%2Fa", "В приглашении нет ключа комнаты"},
      {"drakvelzyrk://room?relay=ws%3A%2F%2Fa&key=%20%20", "В приглашении нет ключа комнаты"},
      {"drakvelzyrk://room?key=abc", "В приглашении нет адреса сервера"},
      {"drakvelzyrk://room?relay=ftp%3A%2F%2Fa&key=abc",
       "Приглашение не подходит: Адрес сервера должен начинаться с ws:// или wss://"},
      {"drakvelzyrk://room?relay=" + longAddress + "&key=abc", "Приглашение в комнату слишком длинное"},
      {"drakvelzyrk://room?relay=ws%3A%2F%2Fa&key=" + std::string(300, 'k'), "Ключ комнаты в приглашении слишком длинный"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.substr(0, 80));
    const auto read = readInvitation(c.link);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, c.error);
  }
}

}  // namespace
}  // namespace zyrk::app
