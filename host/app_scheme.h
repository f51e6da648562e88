#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <memory>

#include "card_library.h"
#include "paths.h"

namespace zyrk::host {

inline constexpr char kSchemeName[] = "app";
inline constexpr char kPageHost[] = "ui";

// Registers app:// with the browser engine; call before the application object exists.
void registerAppScheme();

using app::LibraryResult;
using LibraryFuture = QFuture<LibraryResult>;

// Serves app://ui/: the packed page from the resources below ":/page", the card list and
// constants under "/data/", and card pictures under "/assets/cards/" (addon pictures first).
// A JPEG card picture asked for with "?w=248" comes scaled to that width, made on a thread of
// its own and kept in `thumbnailCache`.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  AppSchemeHandler(const services::Paths* paths, const app::CardLibrarySource* library, QString thumbnailCache,
                   QObject* parent = nullptr);
  ~AppSchemeHandler() override;

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  void serveLibrary(QWebEngineUrlRequestJob* job, const QString& path);
  void serveCardPicture(QWebEngineUrlRequestJob* job, const QString& relative, bool scaled);
  void servePage(QWebEngineUrlRequestJob* job, const QString& path);

  const services::Paths* paths_;
  const app::CardLibrarySource* library_;
  QString thumbnailCache_;
  // One thread: the pictures in view come first anyway, and the page keeps the other core.
  QThreadPool thumbnails_;
};

}  // namespace zyrk::host
