#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <utility>

namespace zyrk::services {

inline constexpr char kDeepLinkScheme[] = "drakvelzyrk";
inline constexpr char kDeepLinkDescription[] = "Drakvel Zyrk Protocol";

// The first argument that begins with "drakvelzyrk://" (case-sensitive), or "".
QString firstDeepLink(const QStringList& arguments);

// Hands each deep link to the page exactly once: held until the page has asked for the
// initial link, emitted as the "deeplink" event afterwards.
class DeepLinks {
 public:
  using Emit = std::function<void(const QString& link)>;

  explicit DeepLinks(Emit emitLink) : emit_(std::move(emitLink)) {}

  void Deliver(const QString& link);
  QString ConsumeInitial();

 private:
  Emit emit_;
  std::mutex mu;
  QString pending;
  bool booted = false;
};

}  // namespace zyrk::services
