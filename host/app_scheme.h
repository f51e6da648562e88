#pragma once

#include <QFuture>
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <memory>

#include "card_library.h"
#include "paths.h"
#include "picture_scaler.h"

namespace zyrk::host {

inline constexpr char kSchemeName[] = "app";
inline constexpr char kPageHost[] = "ui";

// Registers app:// with the browser engine; call before the application object exists.
void registerAppScheme();

using app::LibraryResult;
using LibraryFuture = QFuture<LibraryResult>;

// Serves app://ui/: the packed page from the resources below ":/page", the card list and
// constants under "/data/", and card pictures under "/assets/cards/" (addon pictures first).
// A card picture asked for with "?w=" and one of the grid widths comes scaled to it, made off
// this thread and kept in `pictureCache` (none: always the picture itself).
class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  AppSchemeHandler(const services::Paths* paths, const app::CardLibrarySource* library, const QString& pictureCache,
                   QObject* parent = nullptr);

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  void serveLibrary(QWebEngineUrlRequestJob* job, const QString& path);
  void serveCardPicture(QWebEngineUrlRequestJob* job, const QString& relative, int width);
  void servePage(QWebEngineUrlRequestJob* job, const QString& path);

  const services::Paths* paths_;
  const app::CardLibrarySource* library_;
  services::PictureScaler* scaler_ = nullptr;
};

}  // namespace zyrk::host
