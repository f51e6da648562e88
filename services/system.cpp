#include "system.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

#include "common/go_format.h"
#include "common/pixels.h"
#include "stores/settings_path.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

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

void closeDescriptorsOnExec() {
#ifdef Q_OS_UNIX
  const QStringList open = QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : open) {
    const int fd = name.toInt();
    if (const int flags = ::fcntl(fd, F_GETFD); fd > 2 && flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
#endif
}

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
  closeDescriptorsOnExec();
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

System::System(const Paths* paths) : paths(paths) {}

System::~System() = default;

namespace {

constexpr char kPrintFileName[] = "zyrk-print-list.html";

struct PrivateWriteError {
  bool folderNotOurs = false;
  QString message;
};

// Writes bytes to folder/name, readable by the user alone, when folder is ours and closed to
// everyone else; a link in either place is not followed.
std::expected<void, PrivateWriteError> writePrivately(const QString& folder, const QString& name,
                                                      const QByteArray& bytes) {
#ifdef Q_OS_UNIX
  const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  const bool ours = dir >= 0 && ::fstat(dir, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
                    (info.st_mode & 077) == 0;
  const int fd = ours ? ::openat(dir, QFile::encodeName(name).constData(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)
                      : -1;
  const QString error = QString::fromLocal8Bit(std::strerror(errno));
  if (dir >= 0) ::close(dir);
  if (!ours) return std::unexpected(PrivateWriteError{true, "папка " + folder + " не принадлежит программе"});
  if (fd < 0) return std::unexpected(PrivateWriteError{false, error});
  QFile file;
  if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::unexpected(PrivateWriteError{false, file.errorString()});
  }
  // A file that was there already keeps no wider permissions than a new one.
  if (::fchmod(fd, 0600) != 0 || file.write(bytes) != bytes.size() || !file.flush()) {
    return std::unexpected(PrivateWriteError{false, file.errorString()});
  }
  return {};
#else
  if (!QFileInfo(folder).isDir()) return std::unexpected(PrivateWriteError{true, "папки " + folder + " нет"});
  QFile file(joinPath({folder, name}));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
    return std::unexpected(PrivateWriteError{false, file.errorString()});
  }
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  return {};
#endif
}

}  // namespace

std::expected<QString, Error> System::writePrintFile(const QString& html) {
  const QByteArray page =
      html.toUtf8() + "<script>window.addEventListener('load',()=>setTimeout(()=>window.print(),300))</script>";
  // Any account can put things in the shared temporary folder, links at guessable names among
  // them: the page goes into a folder made for this program with a random name and closed to
  // everyone else.
  for (int attempt = 0;; ++attempt) {
    if (!printFolder) {
      printFolder = std::make_unique<QTemporaryDir>(joinPath({QDir::tempPath(), "zyrk-print-XXXXXX"}));
      if (!printFolder->isValid()) {
        const QString error = printFolder->errorString();
        printFolder.reset();
        return std::unexpected(errorf("папка для печати не создана: %s", error.toStdString()));
      }
    }
    const QString path = printFolder->filePath(kPrintFileName);
    const auto written = writePrivately(printFolder->path(), kPrintFileName, page);
    if (written) return path;
    if (!written.error().folderNotOurs || attempt > 0) {
      return std::unexpected(Error{("open " + path + ": " + written.error().message).toStdString()});
    }
    // The folder is gone (a cleaner of the temporary folder) or is not ours any more: it is left
    // alone and a new one made.
    printFolder->setAutoRemove(false);
    printFolder.reset();
  }
}

std::expected<void, Error> System::PrintHTML(const QString& html) {
  auto path = writePrintFile(html);
  if (!path) return std::unexpected(path.error());
  return openPrintFile(*path);
}

std::expected<void, Error> System::openPrintFile(const QString& path) {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return std::unexpected(errorf("браузер не открылся"));
  return {};
}

void System::CopyText(const QString& text) {
  QGuiApplication::clipboard()->setText(text);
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
