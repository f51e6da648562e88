/*
 * Turns the text of a settings file into a map from name to value, stopping at the first line it
 * cannot take.
 */
#include "relay_config.h"

namespace zyrk::relay {

std::expected<QMap<QString, QString>, QString> readRelayConfig(const QString& text, const QStringList& known) {
  QMap<QString, QString> values;
  const QStringList lines = text.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const qsizetype equals = line.indexOf('=');
    const QString name = line.left(equals).trimmed();
    if (equals < 0 || !known.contains(name)) {
      return std::unexpected(QString("line %1: unknown setting \"%2\"").arg(i + 1).arg(equals < 0 ? line : name));
    }
    // A name given twice keeps the later value, and a value may itself contain "=".
    values[name] = line.mid(equals + 1).trimmed();
  }
  return values;
}

}  // namespace zyrk::relay
