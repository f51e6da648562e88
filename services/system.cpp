#include "system.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

#include "common/go_format.h"
#include "common/pixels.h"
#include "stores/settings_path.h"

namespace zyrk::services {

using core::errorf;

namespace {

std::expected<void, Error> writeWhole(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
    return std::unexpected(Error{("open " + path + ": " + file.errorString()).toStdString()});
  }
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  return {};
}

}  // namespace

std::expected<void, Error> System::Relaunch() {
  const QString program = QCoreApplication::applicationFilePath();
  if (program.isEmpty()) return std::unexpected(errorf("путь к программе не определён"));
  QProcess process;
  process.setProgram(program);
  process.setArguments(QCoreApplication::arguments().mid(1));
  process.setWorkingDirectory(QDir::currentPath());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kRelaunchedVariable, "1");
  process.setProcessEnvironment(environment);
  if (!process.startDetached()) return std::unexpected(Error{process.errorString().toStdString()});
  QTimer::singleShot(200, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
  return {};
}

std::expected<bool, Error> System::CopyImagePNG(const QString& base64) {
  const auto bytes = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!bytes) return std::unexpected(errorf("битый base64 картинки: %w", Error{"illegal base64 data"}));
  if (bytes.decoded.isEmpty()) return false;
  QImage image;
  if (!image.loadFromData(*bytes, "PNG")) return std::unexpected(errorf("png: не удалось прочитать картинку"));
  image = image.convertToFormat(QImage::Format_RGBA8888);
  const auto bitmap = core::deviceIndependentBitmap(
      {image.constBits(), image.width(), image.height(), static_cast<int>(image.bytesPerLine())});
  // The clipboard of this platform takes the PNG bytes as they are and the picture itself;
  // where a bitmap format exists it is offered too.
  auto* mime = new QMimeData;
  mime->setData("image/png", *bytes);
  mime->setData("image/bmp-dib",
                QByteArray(reinterpret_cast<const char*>(bitmap.data()), static_cast<qsizetype>(bitmap.size())));
  mime->setImageData(image);
  QGuiApplication::clipboard()->setMimeData(mime);
  return true;
}

std::expected<QString, Error> System::writePrintFile(const QString& html) {
  const QString path = joinPath({QDir::tempPath(), "zyrk-print-list.html"});
  const QByteArray page =
      html.toUtf8() + "<script>window.addEventListener('load',()=>setTimeout(()=>window.print(),300))</script>";
  if (auto written = writeWhole(path, page); !written) return std::unexpected(written.error());
  return path;
}

std::expected<void, Error> System::PrintHTML(const QString& html) {
  auto path = writePrintFile(html);
  if (!path) return std::unexpected(path.error());
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(*path))) {
    return std::unexpected(errorf("браузер не открылся"));
  }
  return {};
}

std::expected<QUrl, Error> System::externalUrl(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::unexpected(Error{url.errorString().toStdString()});
  const QString scheme = url.scheme().toLower();
  if (scheme != "http" && scheme != "https" && scheme != "mailto") {
    return std::unexpected(errorf("схема %q не открывается", scheme.toStdString()));
  }
  return url;
}

std::expected<void, Error> System::OpenExternal(const QString& text) {
  auto url = externalUrl(text);
  if (!url) return std::unexpected(url.error());
  if (!QDesktopServices::openUrl(*url)) return std::unexpected(errorf("обработчик ссылки не запустился"));
  return {};
}

std::expected<void, Error> System::OpenBackupsFolder() {
  const QString folder = joinPath({paths->StoresDir, "backups"});
  QDir().mkpath(folder);
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
    return std::unexpected(errorf("файловый менеджер не запустился"));
  return {};
}

std::expected<void, Error> System::relocateStoresTo(const QString& folder) {
  for (const char* name : {"user_cards.json", "user_decks.json", "featured.json"}) {
    const QString target = joinPath({folder, name});
    if (QFileInfo::exists(target)) continue;  // the folder's own copy wins
    QFile source(joinPath({paths->StoresDir, name}));
    if (!source.exists()) continue;
    if (!source.open(QIODevice::ReadOnly)) {
      return std::unexpected(errorf("копирование %s: %w", name, Error{source.errorString().toStdString()}));
    }
    if (auto written = writeWhole(target, source.readAll()); !written) {
      return std::unexpected(errorf("копирование %s: %w", name, written.error()));
    }
  }
  const QString settingsPath = joinPath({paths->UserData, "user_settings.json"});
  QFile settings(settingsPath);
  if (!settings.open(QIODevice::ReadOnly)) {
    return std::unexpected(Error{("open " + settingsPath + ": " + settings.errorString()).toStdString()});
  }
  auto rewritten = core::setSettingsPath(settings.readAll().toStdString(), folder.toStdString());
  if (!rewritten) return std::unexpected(rewritten.error());
  return writeWhole(settingsPath, QByteArray::fromStdString(*rewritten));
}

}  // namespace zyrk::services
