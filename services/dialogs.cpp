#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace zyrk::services {

namespace {

QWidget* dialogParent() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows) {
    if (window->isVisible()) return window;
  }
  return nullptr;
}

}  // namespace

void Dialogs::Confirm(const QString& title, const QString& message, const QStringList&, std::function<void(int)> done) {
  if (qEnvironmentVariableIsSet("ZYRK_TEST_CONFIRM")) {
    const int answer = qEnvironmentVariable("ZYRK_TEST_CONFIRM") == "1" ? 1 : 0;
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
}

void Dialogs::ChooseFolder(const QString& title, const QString& startFolder, std::function<void(QString)> done) {
  if (qEnvironmentVariableIsSet("ZYRK_TEST_FOLDER")) {
    const QString folder = qEnvironmentVariable("ZYRK_TEST_FOLDER");
    QTimer::singleShot(0, [done = std::move(done), folder] { done(folder); });
    return;
  }
  auto* dialog = new QFileDialog(dialogParent(), title, startFolder);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QFileDialog> guard(dialog);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [guard, done = std::move(done)](int result) {
    const QStringList chosen = guard && result == QDialog::Accepted ? guard->selectedFiles() : QStringList();
    done(chosen.isEmpty() ? QString() : chosen.first());
  });
  dialog->open();
}

}  // namespace zyrk::services
