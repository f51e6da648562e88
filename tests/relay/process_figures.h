#pragma once

// Figures of a running process read from /proc, for the relay benchmarks.
#include <unistd.h>

#include <QFile>
#include <QList>
#include <QString>

namespace zyrk::testing {

// CPU seconds a process has used so far (user and system).
inline double cpuSeconds(qint64 pid) {
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace zyrk::testing
