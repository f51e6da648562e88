#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <optional>
#include <string>

#include "local_storage.h"
#include "protocol.h"

namespace zyrk::app {

// Looks for a newer build on the program's web site: 10 seconds after the start, then every 4
// hours. A failed check changes nothing and says nothing; a found build is kept for the about
// popup and announced for the notice, which "Позже" quiets for 3 days for that version. The page
// is read up to a size limit and searched off the GUI thread.
class UpdateService : public QObject {
  Q_OBJECT
 public:
  static constexpr int kFirstCheckMs = 10'000;
  static constexpr int kEveryMs = 4 * 60 * 60 * 1000;

  UpdateService(LocalStorage& local, protocol::EventSink& events, QObject* parent = nullptr)
      : QObject(parent), local(local), events(events) {}

  // Starts the checks for the running version on a system named by the browser's user agent.
  void start(const std::string& version, const std::string& userAgent);
  void check();

  std::optional<protocol::UpdateCandidate> result() const { return found; }
  // Whether the notice may show for the version ("update-notified").
  bool mayNotify(const std::string& version) const;
  void later(const std::string& version);

  // The home page that lists the builds, and the host of the download addresses: settings of
  // the build.
  static QString siteAddress();
  static std::string siteHost();
  // The about popup's texts of the build: the web page, the developer, the thanks, the publisher.
  static protocol::AboutTexts aboutTexts();

 private:
  void apply(const std::optional<protocol::UpdateCandidate>& candidate);

  LocalStorage& local;
  protocol::EventSink& events;
  QNetworkAccessManager network;
  QTimer timer;
  std::string version, system;
  std::optional<protocol::UpdateCandidate> found;
};

}  // namespace zyrk::app
