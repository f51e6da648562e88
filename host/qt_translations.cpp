/*
 * Installs Russian catalogues for Qt's own texts, treating each independently so that one missing
 * file does not stop the other.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "log.h"

namespace zyrk::host {

QList<QTranslator*> installQtTranslations() {
  QList<QTranslator*> loaded;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  for (const QString& catalogue : {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")}) {
    // Parented to the application object, which must therefore exist before this call.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(russian, catalogue, "_", folder) && QCoreApplication::installTranslator(translator)) {
      loaded << translator;
    } else {
      // Deleted at once; otherwise the unused translator would stay until the application ends.
      delete translator;
      services::logError("перевод Qt не найден:", catalogue + "_ru в " + folder);
    }
  }
  return loaded;
}

}  // namespace zyrk::host
