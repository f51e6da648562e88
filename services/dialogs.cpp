#include "dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "common/go_format.h"
#include "log.h"
#include "measured_file.h"
#include "storage.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zyrk::services {

namespace {

// End-to-end tests answer the dialogs through the environment (a file dialog with a path, or
// empty for a cancel); builds without the test hooks always show them.
std::optional<QString> testAnswer([[maybe_unused]] const char* variable) {
#ifdef ZYRK_TEST_HOOKS
  if (qEnvironmentVariableIsSet(variable)) return qEnvironmentVariable(variable);
#endif
  return std::nullopt;
}

QWidget* dialogParent() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows) {
    if (window->isVisible()) return window;
  }
  return nullptr;
}

// Shows a file dialog without blocking; done gets the chosen path, or "" when cancelled.
// A test hook: with ZYRK_TEST_DIALOG_TEXTS set, a dialog shown for real writes the texts of its
// buttons and labels to the console once it is up, so that a test can read what the user sees.
void logShownTexts([[maybe_unused]] QWidget* dialog) {
#ifdef ZYRK_TEST_HOOKS
  if (!qEnvironmentVariableIsSet("ZYRK_TEST_DIALOG_TEXTS")) return;
  QTimer::singleShot(200, dialog, [dialog] {
    QStringList texts;
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
      if (button->isVisible() && !button->text().isEmpty()) texts << button->text();
    }
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
      if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
    }
    logLine("Окно «" + dialog->windowTitle() + "»: " + texts.join(" | "));
  });
#endif
}

void showFileDialog(QFileDialog* dialog, std::function<void(QString)> done) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QFileDialog> guard(dialog);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [guard, done = std::move(done)](int result) {
    const QStringList chosen = guard && result == QDialog::Accepted ? guard->selectedFiles() : QStringList();
    done(chosen.isEmpty() ? QString() : chosen.first());
  });
  dialog->open();
  logShownTexts(dialog);
}

}  // namespace

void Dialogs::Confirm(const QString& title, const QString& message, const QStringList&, std::function<void(int)> done) {
  if (const auto test = testAnswer("ZYRK_TEST_CONFIRM")) {
    logLine("Вопрос «" + title + "»: " + message);
    const int answer = *test == "1" ? 1 : 0;
    QTimer::singleShot(0, [done = std::move(done), answer] { done(answer); });
    return;
  }
  auto* box =
      new QMessageBox(QMessageBox::Question, title, message, QMessageBox::Yes | QMessageBox::No, dialogParent());
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, box,
                   [done = std::move(done)](int result) { done(result == QMessageBox::Yes ? 1 : 0); });
  box->open();
  logShownTexts(box);
}

void Dialogs::ChooseFolder(const QString& title, const QString& startFolder, std::function<void(QString)> done) {
  if (const auto folder = testAnswer("ZYRK_TEST_FOLDER")) {
    QTimer::singleShot(0, [done = std::move(done), path = *folder] { done(path); });
    return;
  }
  auto* dialog = new QFileDialog(dialogParent(), title, startFolder);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  showFileDialog(dialog, std::move(done));
}

namespace {

QString textOf(const core::Json& request, const char* member) {
  const auto it = request.find(member);
  return it != request.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool flagOf(const core::Json& request, const char* member) {
  const auto it = request.find(member);
  return it != request.end() && core::truthy(*it);
}

QStringList nameFilters(const core::Json& request) {
  QStringList filters;
  const auto list = request.find("filters");
  if (list == request.end() || !list->is_array()) return filters;
  for (const core::Json& filter : *list) filters << nameFilter(filter);
  return filters;
}

}  // namespace

QString filterPattern(const core::Json& extensions) {
  QStringList patterns;
  if (extensions.is_array()) {
    for (const core::Json& extension : extensions) {
      if (extension.is_string()) patterns << "*." + QString::fromStdString(extension.get<std::string>());
    }
  }
  return patterns.join(';');
}

QString nameFilter(const core::Json& filter) {
  const QString name = filter.is_object() ? textOf(filter, "name") : QString();
  const QString pattern =
      filter.is_object() ? filterPattern(filter.value("extensions", core::Json::array())) : QString();
  // Qt separates the patterns of one filter by blanks.
  return name + " (" + QString(pattern).replace(';', ' ') + ")";
}

QString Dialogs::downloadsFolder() {
  const QString home = QDir::homePath();
  return home.isEmpty() ? QStringLiteral(".") : joinPath({home, "Downloads"});
}

QString Dialogs::tabletopFolder() {
  const QString home = QDir::homePath();
  // The folder the tabletop program uses on Windows, then its usual place elsewhere.
  for (const QString& candidate :
       {joinPath({home, "Documents", "My Games", "Tabletop Simulator", "Saves", "Saved Objects"}),
        joinPath({home, ".local", "share", "Tabletop Simulator", "Saves", "Saved Objects"})}) {
    if (!home.isEmpty() && QFileInfo(candidate).isDir()) return candidate;
  }
  return downloadsFolder();
}

QString Dialogs::startFolder(const QString& hint, bool save) {
  std::lock_guard lock(mu);
  if (save && hint == "tts") return tabletopFolder();
  if (hint == "last" && !lastDir.isEmpty()) return lastDir;
  return downloadsFolder();
}

std::expected<core::Json, core::Error> Dialogs::openChosen(const core::Json& request, const QString& path) {
  if (path.isEmpty()) return core::Json();
  if (textOf(request, "pathHint") == "last") {
    std::lock_guard lock(mu);
    lastDir = QFileInfo(path).absolutePath();
  }
  // Measured before it is read, against the limit of its kind.
  const auto read = readMeasuredFile(path);
  if (!read) return std::unexpected(read.error());
  const QByteArray& bytes = *read;
  const bool binary = flagOf(request, "binary");
  core::Json opened = core::Json::object();
  opened["name"] = QFileInfo(path).fileName().toStdString();
  opened["data"] = binary ? bytes.toBase64().toStdString() : bytes.toStdString();
  opened["binary"] = binary;
  return opened;
}

namespace {

// Why a file could not be written, in words the user reads: the usual causes by what is on the
// disk, anything else as the system puts it.
std::string whyNotWritten(const QString& path, const std::string& systemSays) {
  const QFileInfo target(path);
  const QFileInfo folder(target.absolutePath());
  if (target.isDir()) return "на этом месте папка";
  if (!folder.exists()) return "папки " + folder.filePath().toStdString() + " нет";
  if (!folder.isDir()) return folder.filePath().toStdString() + " — не папка";
  if (!folder.isWritable() || (target.exists() && !target.isWritable())) return "нет прав на запись";
  return systemSays;
}

// The card back as a tabletop save's thumbnail: a new file only, never through a link, never over
// a file that is there (the user's own picture of that name, say).
void writeThumbnail(const QString& back, const QString& thumbnail) {
  QFile source(back);
  if (!source.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = source.readAll();
#ifdef Q_OS_UNIX
  const int fd =
      ::open(QFile::encodeName(thumbnail).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const bool whole = ::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) == bytes.size();
  ::close(fd);
  if (!whole) QFile::remove(thumbnail);
#else
  QFile out(thumbnail);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
  if (out.write(bytes) != bytes.size()) out.remove();
#endif
}

}  // namespace

std::expected<core::Json, core::Error> Dialogs::saveChosen(const core::Json& request, const QString& path) {
  if (path.isEmpty()) return core::Json(false);
  const QString hint = textOf(request, "pathHint");
  if (hint == "last") {
    std::lock_guard lock(mu);
    lastDir = QFileInfo(path).absolutePath();
  }
  QByteArray content = textOf(request, "content").toUtf8();
  if (flagOf(request, "binary")) {
    const auto decoded = QByteArray::fromBase64Encoding(content, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
      return std::unexpected(core::errorf("битый base64 в бинарном контенте: %w", core::Error{"illegal base64 data"}));
    }
    content = *decoded;
  }
  // Written beside the chosen name and put in its place only when whole: a failed save leaves no
  // half file, and an older file of that name stays as it was.
  if (auto written = writeChosenFile(path, content); !written) {
    return std::unexpected(
        core::errorf("файл %s не записан: %s", path.toStdString(), whyNotWritten(path, written.error())));
  }
  // A tabletop save takes the card back along as its thumbnail, beside it under the same name:
  // made only where no file of that name is (nor a link), since the user chose one file.
  if (hint == "tts" && path.endsWith(".json"))
    writeThumbnail(joinPath({paths->Resources, "back.png"}), path.left(path.size() - 5) + ".png");
  return core::Json(true);
}

void Dialogs::choosePath(const core::Json& request, std::function<void(QString)> done) {
  const QString start = startFolder(textOf(request, "pathHint"), false);
  if (const auto answer = testAnswer("ZYRK_TEST_OPEN_FILE")) {
    logLine("Диалог «" + textOf(request, "title") + "» открылся бы в " + start);
    QTimer::singleShot(0, [path = *answer, done = std::move(done)] { done(path); });
    return;
  }
  auto* dialog = new QFileDialog(dialogParent(), textOf(request, "title"), start);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  if (const QStringList filters = nameFilters(request); !filters.isEmpty()) dialog->setNameFilters(filters);
  showFileDialog(dialog, std::move(done));
}

void Dialogs::OpenFile(const core::Json& request, Answer done) {
  choosePath(request,
             [this, request, done = std::move(done)](const QString& path) { done(openChosen(request, path)); });
}

void Dialogs::SaveFile(const core::Json& request, Answer done) {
  const QString start = startFolder(textOf(request, "pathHint"), true);
  if (const auto answer = testAnswer("ZYRK_TEST_SAVE_FILE")) {
    QTimer::singleShot(0, [this, request, path = *answer, done = std::move(done)] { done(saveChosen(request, path)); });
    return;
  }
  auto* dialog =
      new QFileDialog(dialogParent(), textOf(request, "title"), joinPath({start, textOf(request, "suggestedName")}));
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  if (const QStringList filters = nameFilters(request); !filters.isEmpty()) dialog->setNameFilters(filters);
  if (const QString label = textOf(request, "buttonLabel"); !label.isEmpty())
    dialog->setLabelText(QFileDialog::Accept, label);
  showFileDialog(dialog,
                 [this, request, done = std::move(done)](const QString& path) { done(saveChosen(request, path)); });
}

}  // namespace zyrk::services
