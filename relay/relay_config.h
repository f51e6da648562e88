#pragma once

#include <QMap>
#include <QString>
#include <expected>

namespace zyrk::relay {

// The relay's settings file: "name = value" lines, blank lines and "#" comments. Only the names
// in `known` are taken; anything else is an error naming its line, so a misspelt setting does
// not pass unnoticed.
std::expected<QMap<QString, QString>, QString> readRelayConfig(const QString& text, const QStringList& known);

}  // namespace zyrk::relay
