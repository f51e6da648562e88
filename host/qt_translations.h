#pragma once

#include <QList>

class QTranslator;

namespace zyrk::host {

// Loads Qt's own Russian texts (file dialogs, message box buttons, the browser engine's context
// menu) for the application. Answers the installed catalogues, owned by the application; a
// missing one leaves those texts in English and is logged.
QList<QTranslator*> installQtTranslations();

}  // namespace zyrk::host
