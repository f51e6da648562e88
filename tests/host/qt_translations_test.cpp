#include "qt_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>

namespace {

// Qt's own texts the user meets: the message box buttons and the file dialog's labels.
TEST(QtTranslations, QtsOwnButtonsAndFileDialogSpeakRussian) {
  const QList<QTranslator*> installed = zyrk::host::installQtTranslations();
  EXPECT_EQ(installed.size(), 2);
  const std::pair<const char*, const char*> texts[] = {
      {"QPlatformTheme", "&Yes"}, {"QPlatformTheme", "&No"},   {"QPlatformTheme", "Cancel"},
      {"QPlatformTheme", "Save"}, {"QFileDialog", "Look in:"},
  };
  for (const auto& [context, text] : texts) {
    const QString translated = QCoreApplication::translate(context, text);
    EXPECT_NE(translated, QString::fromUtf8(text)) << context << " " << text;
    EXPECT_TRUE(translated.contains(QRegularExpression("[А-Яа-я]"))) << translated.toStdString();
  }
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Да");
  qDeleteAll(installed);  // the other tests read Qt's texts as they are
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
}

}  // namespace
