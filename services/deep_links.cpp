#include "deep_links.h"

namespace zyrk::services {

QString firstDeepLink(const QStringList& arguments) {
  const QString prefix = QString(kDeepLinkScheme) + "://";
  for (const QString& argument : arguments) {
    if (argument.startsWith(prefix, Qt::CaseSensitive)) return argument;
  }
  return {};
}

void DeepLinks::Deliver(const QString& link) {
  if (link.isEmpty()) return;
  bool emitNow = false;
  {
    std::lock_guard lock(mu);
    if (booted) {
      emitNow = true;
    } else {
      pending = link;
    }
  }
  // Outside the lock: the listener may call back into this object.
  if (emitNow && emit_) emit_(link);
}

QString DeepLinks::ConsumeInitial() {
  std::lock_guard lock(mu);
  booted = true;
  return std::exchange(pending, QString());
}

}  // namespace zyrk::services
