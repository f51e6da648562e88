// Windows: the scheme's keys under the current user's classes.
#include <windows.h>

#include <QCoreApplication>
#include <QDir>

#include "common/go_format.h"
#include "url_scheme.h"

namespace zyrk::services {

namespace {

std::wstring wide(const QString& text) {
  return text.toStdWString();
}

core::Error registryError(const char* what, const QString& key, LONG status) {
  return core::errorf("%s %s: код %d", what, key.toStdString(), static_cast<int>(status));
}

// The default value of a key, or nothing when the key or value cannot be read.
std::optional<QString> readDefault(const QString& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
  wchar_t buffer[4096];
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  const LONG status = RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return QString::fromWCharArray(buffer, static_cast<int>(size / sizeof(wchar_t))).remove(QChar(0));
}

std::expected<void, core::Error> setValue(const QString& key, const QString& name, const QString& data) {
  HKEY handle = nullptr;
  LONG status =
      RegCreateKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return std::unexpected(registryError("создание ключа", key, status));
  const std::wstring value = wide(data);
  const std::wstring valueName = wide(name);
  status = RegSetValueExW(handle, name.isEmpty() ? nullptr : valueName.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS) return std::unexpected(registryError("запись значения", key, status));
  return {};
}

}  // namespace

std::expected<void, core::Error> ClaimURLScheme(const QString& scheme, const QString& description) {
  const QString executable = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
  if (executable.isEmpty()) return std::unexpected(core::errorf("путь к программе не определён"));
  const QString command = urlSchemeCommand(executable);
  const QString root = "Software\\Classes\\" + scheme;
  if (const auto registered = readDefault(root + "\\shell\\open\\command");
      registered && registered->compare(command, Qt::CaseInsensitive) == 0) {
    return {};
  }
  const struct {
    QString key, name, data;
  } entries[] = {
      {root, "", "URL:" + description},
      {root, "URL Protocol", ""},
      {root + "\\DefaultIcon", "", '"' + executable + "\",0"},
      {root + "\\shell\\open\\command", "", command},
  };
  for (const auto& entry : entries) {
    if (auto written = setValue(entry.key, entry.name, entry.data); !written) return written;
  }
  return {};
}

}  // namespace zyrk::services
