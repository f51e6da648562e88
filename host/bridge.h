#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <unordered_map>

#include "common/js_json.h"

namespace zyrk::host {

// The one object the page talks to over QWebChannel. The page calls call(); every call is
// answered exactly once by reply(callId, ok, payload), the payload being the result or, when
// not ok, the error text. Host events reach the page as event(name, data).
class Bridge : public QObject {
  Q_OBJECT
 public:
  // Answers a call; may be invoked from any thread, once.
  using Reply = std::function<void(bool ok, const core::Json& payload)>;
  using Handler = std::function<void(const core::Json& args, Reply reply)>;

  explicit Bridge(QObject* parent = nullptr) : QObject(parent) {}

  void add(const QString& service, const QString& method, Handler handler);
  // The registered "Service.Method" names, sorted.
  QStringList methods() const;
  // Sends a host event to the page; safe from any thread.
  void emitEvent(const QString& name, const core::Json& data);

  Q_INVOKABLE void call(const QString& service, const QString& method, const QString& argsJson, const QString& callId);

 signals:
  void reply(const QString& callId, bool ok, const QString& payloadJson);
  void event(const QString& name, const QString& dataJson);

 private:
  std::unordered_map<QString, Handler> handlers_;
};

}  // namespace zyrk::host
