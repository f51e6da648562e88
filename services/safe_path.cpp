#include "safe_path.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace zyrk::services {

std::optional<QString> resolveUnder(const QString& root, const QString& urlPath) {
  if (root.isEmpty() || urlPath.contains('\\') || urlPath.contains(QChar(0))) return std::nullopt;
  const QString cleanRoot = QDir::cleanPath(root);
  const QString candidate = QDir::cleanPath(cleanRoot + '/' + urlPath);
  if (!candidate.startsWith(cleanRoot + '/')) return std::nullopt;
  // A link inside the folder must not lead out of it.
  const QFileInfo info(candidate);
  if (info.exists() && !cleanRoot.startsWith(":")) {
    const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
    if (!info.canonicalFilePath().startsWith(canonicalRoot + '/')) return std::nullopt;
  }
  return candidate;
}

std::optional<QString> cardPictureFile(const QString& addonCards, const QString& shippedCards,
                                       const QString& relative) {
  for (const QString& folder : {addonCards, shippedCards}) {
    const auto candidate = resolveUnder(folder, relative);
    if (candidate && QFileInfo(*candidate).isFile()) return candidate;
  }
  return std::nullopt;
}

QByteArray contentTypeFor(const QString& fileName) {
  static const QHash<QString, QByteArray> kTypes = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"gif", "image/gif"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain; charset=utf-8"},
      {"map", "application/json; charset=utf-8"},
  };
  return kTypes.value(QFileInfo(fileName).suffix().toLower(), "application/octet-stream");
}

}  // namespace zyrk::services
