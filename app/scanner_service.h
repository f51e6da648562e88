#pragma once

#include <QObject>
#include <string>

#include "card_library.h"
#include "deck_service.h"
#include "local_storage.h"
#include "protocol.h"

namespace zyrk::app {

// The deck builder's QR scanner. The page opens the cameras and hands over frames; this keeps
// the chosen camera and what each camera told about itself ("qr-scanner-camera",
// "qr-scanner-caps"), ranks them, and reads the texts found: a deck code replaces the selected
// deck's lists.
class ScannerService : public QObject {
  Q_OBJECT
 public:
  ScannerService(LocalStorage& local, DeckService& decks, const CardLibrarySource& library, QObject* parent = nullptr)
      : QObject(parent), local(local), decks(decks), library(library) {}

  // The camera chosen with "Другая камера" ("" for none).
  std::string storedCamera() const;
  void choose(const std::string& deviceId);
  void forget();
  // A camera opened: its capabilities are kept; answers its focus mode and the hints.
  protocol::CameraOpened opened(const std::string& deviceId, const protocol::CameraCapabilities& capabilities,
                                const std::vector<std::string>& focusModes);
  // The listed cameras with what is known of them; a stored camera no longer listed is
  // forgotten.
  protocol::CameraPlan plan(const std::vector<protocol::CameraDevice>& devices, const std::string& current);
  static protocol::CameraFailure failure(const std::string& name, const std::string& message);
  static std::string insecure();

  // A text the camera's QR reader found. Answers whether it is a deck code with cards; the
  // selected deck then holds its lists (no undo entry).
  bool read(const std::string& text);

 private:
  core::Json knownCapabilities() const;

  LocalStorage& local;
  DeckService& decks;
  const CardLibrarySource& library;
};

}  // namespace zyrk::app
