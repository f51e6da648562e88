#include "card_data.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "common/go_format.h"
#include "common/js_json.h"

namespace zyrk::services {

using core::errorf;

namespace {

bool plainName(const QString& name) {
  return !name.isEmpty() && QFileInfo(name).fileName() == name && name != ".." && name != ".";
}

// An entry name with its "." parts dropped; nothing when it is absolute or climbs with "..".
std::optional<QString> cleanEntryName(const QString& raw) {
  QString name = raw;
  name.replace('\\', '/');
  if (name.startsWith('/') || name.contains("..")) return std::nullopt;
  QStringList parts;
  for (const QString& part : name.split('/', Qt::SkipEmptyParts)) {
    if (part != ".") parts << part;
  }
  return parts.join('/');
}

}  // namespace

bool CardData::GetTestingMode() {
  std::lock_guard lock(mu);
  return testing;
}

void CardData::SetTestingMode(bool on) {
  {
    std::lock_guard lock(mu);
    testing = on;
  }
  changed();
}

std::expected<QStringList, Error> CardData::ListAddons() const {
  QDir folder(paths->AddonsDir);
  if (!folder.exists()) return QStringList();
  QStringList names;
  for (const QFileInfo& entry :
       folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    const QString name = entry.fileName();
    if (!entry.isDir() && name.size() > 4 && name.startsWith("addon") && name.endsWith(".json")) names << name;
  }
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
  return names;
}

std::expected<QByteArray, Error> CardData::GetAddonRaw(const QString& name) const {
  if (!plainName(name)) return std::unexpected(errorf("недопустимое имя аддона"));
  QFile file(joinPath({paths->AddonsDir, name}));
  if (!file.open(QIODevice::ReadOnly))
    return std::unexpected(Error{("open " + file.fileName() + ": " + file.errorString()).toStdString()});
  return file.readAll();
}

std::expected<void, Error> CardData::installAddon(const QString& zipPath) {
  struct Closer {
    void operator()(archive* a) const { archive_read_free(a); }
  };
  std::unique_ptr<archive, Closer> zip(archive_read_new());
  archive_read_support_format_zip(zip.get());
  if (archive_read_open_filename(zip.get(), QFile::encodeName(zipPath).constData(), 1 << 16) != ARCHIVE_OK) {
    return std::unexpected(errorf("zip %s: %s", zipPath.toStdString(), archive_error_string(zip.get())));
  }
  QString name = QFileInfo(zipPath).fileName();
  if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) name.truncate(dot);
  if (name.startsWith("addon-")) name = name.mid(6);
  const QString target = "addon-" + name + ".json";
  const QString cardsFolder = joinPath({paths->AddonsDir, "cards"});
  if (!QDir().mkpath(cardsFolder))
    return std::unexpected(errorf("mkdir %s: не удалось создать папку", cardsFolder.toStdString()));

  bool found = false;
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(zip.get(), &entry)) == ARCHIVE_OK) {
    if (archive_entry_filetype(entry) == AE_IFDIR) continue;
    const auto clean = cleanEntryName(QString::fromUtf8(
        archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry) : archive_entry_pathname(entry)));
    if (!clean || clean->isEmpty()) continue;
    QString destination;
    if (*clean == "addon.json") {
      destination = joinPath({paths->AddonsDir, target});
      found = true;
    } else if (clean->startsWith("cards/")) {
      destination = joinPath({cardsFolder, clean->mid(6)});
    } else {
      continue;
    }
    QDir().mkpath(QFileInfo(destination).path());
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      return std::unexpected(Error{("open " + destination + ": " + out.errorString()).toStdString()});
    }
    char buffer[1 << 16];
    la_ssize_t read;
    while ((read = archive_read_data(zip.get(), buffer, sizeof buffer)) > 0) {
      if (out.write(buffer, read) != read)
        return std::unexpected(Error{("write " + destination + ": " + out.errorString()).toStdString()});
    }
    if (read < 0) return std::unexpected(errorf("zip %s: %s", zipPath.toStdString(), archive_error_string(zip.get())));
  }
  if (status != ARCHIVE_EOF)
    return std::unexpected(errorf("zip %s: %s", zipPath.toStdString(), archive_error_string(zip.get())));
  if (!found) return std::unexpected(errorf("в архиве нет addon.json"));
  changed();
  return {};
}

std::expected<bool, Error> CardData::RemoveAddon(const QString& name) {
  auto raw = GetAddonRaw(name);
  if (!raw) return std::unexpected(raw.error());
  core::Json addon;
  try {
    addon = core::Json::parse(raw->begin(), raw->end());
  } catch (const core::Json::parse_error& e) {
    return std::unexpected(Error{e.what()});
  }
  if (!QFile::remove(joinPath({paths->AddonsDir, name})))
    return std::unexpected(errorf("remove %s: не удалось", name.toStdString()));
  const core::Json* sets =
      addon.is_object() && addon.contains("const") && addon["const"].is_object() && addon["const"].contains("sets")
          ? &addon["const"]["sets"]
          : nullptr;
  if (sets && sets->is_object()) {
    for (const auto& [key, value] : sets->items()) {
      // A set key names one folder below the pictures; anything else is not removed.
      const QString folder = QString::fromStdString(key);
      if (plainName(folder)) QDir(joinPath({paths->AddonsDir, "cards", folder})).removeRecursively();
    }
  }
  changed();
  return true;
}

}  // namespace zyrk::services
