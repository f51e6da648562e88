#include "card_data.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/go_format.h"
#include "common/json_read.h"

namespace zyrk::services {

using core::errorf;

namespace {

bool plainName(const QString& name) {
  return !name.isEmpty() && QFileInfo(name).fileName() == name && name != ".." && name != ".";
}

// "64 МБ", or bytes for bounds below a megabyte.
std::string sizeText(qint64 bytes) {
  return bytes >= (1 << 20) && bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " МБ"
                                                      : std::to_string(bytes) + " байт";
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
  // Read one byte past the bound, so a file that grew after opening is caught as well.
  const qint64 limit = limits.fileBytes;
  QByteArray bytes = file.size() > limit ? QByteArray() : file.read(limit + 1);
  if (file.size() > limit || bytes.size() > limit)
    return std::unexpected(errorf("файл аддона %s больше %s", name.toStdString(), sizeText(limit)));
  return bytes;
}

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Copies the current entry's data to destination, counting it against the entry's and the
// archive's bounds as it goes.
std::expected<void, Error> extractEntry(archive* zip, const QString& zipPath, const QString& entryName,
                                        const QString& destination, qint64 entryLimit, qint64 totalLimit,
                                        qint64& total) {
  if (!QDir().mkpath(QFileInfo(destination).path()))
    return std::unexpected(errorf("mkdir %s: не удалось создать папку", QFileInfo(destination).path().toStdString()));
  QFile out(destination);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return std::unexpected(Error{("open " + destination + ": " + out.errorString()).toStdString()});
  const auto tooLarge = [&] {
    return std::unexpected(errorf("в архиве аддона файл %s больше %s", entryName.toStdString(), sizeText(entryLimit)));
  };
  qint64 written = 0;
  char buffer[1 << 16];
  la_ssize_t read;
  while ((read = archive_read_data(zip, buffer, sizeof buffer)) > 0) {
    written += read;
    total += read;
    if (written > entryLimit) return tooLarge();
    if (total > totalLimit)
      return std::unexpected(errorf("архив аддона распаковывается больше чем в %s", sizeText(totalLimit)));
    if (out.write(buffer, read) != read)
      return std::unexpected(Error{("write " + destination + ": " + out.errorString()).toStdString()});
  }
  if (read < 0) return std::unexpected(errorf("zip %s: %s", zipPath.toStdString(), archive_error_string(zip)));
  if (!out.flush()) return std::unexpected(Error{("write " + destination + ": " + out.errorString()).toStdString()});
  return {};
}

// Moves a staged file over its destination (replacing a file of the same name).
std::expected<void, Error> moveInto(const QString& staged, const QString& destination) {
  if (!QDir().mkpath(QFileInfo(destination).path()))
    return std::unexpected(errorf("mkdir %s: не удалось создать папку", QFileInfo(destination).path().toStdString()));
  std::error_code error;
  std::filesystem::rename(QFile::encodeName(staged).toStdString(), QFile::encodeName(destination).toStdString(), error);
  if (error) return std::unexpected(errorf("rename %s: %s", destination.toStdString(), error.message()));
  return {};
}

}  // namespace

std::expected<void, Error> CardData::installAddon(const QString& zipPath) {
  std::unique_ptr<archive, ArchiveCloser> zip(archive_read_new());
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
  // The archive is extracted here first; the folder goes away with everything in it unless
  // the install completes.
  QTemporaryDir staging(joinPath({paths->AddonsDir, ".install-XXXXXX"}));
  if (!staging.isValid())
    return std::unexpected(errorf("mkdir %s: %s", paths->AddonsDir.toStdString(), staging.errorString().toStdString()));

  bool found = false;
  std::vector<QString> pictures;  // below "cards", as staged
  qint64 total = 0;
  int files = 0;
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(zip.get(), &entry)) == ARCHIVE_OK) {
    if (archive_entry_filetype(entry) == AE_IFDIR) continue;
    const auto clean = cleanEntryName(QString::fromUtf8(
        archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry) : archive_entry_pathname(entry)));
    if (!clean || clean->isEmpty()) continue;
    qint64 limit = limits.pictureBytes;
    if (*clean == "addon.json") {
      found = true;
      limit = limits.fileBytes;
    } else if (clean->startsWith("cards/")) {
      pictures.push_back(clean->mid(6));
    } else {
      continue;
    }
    if (++files > limits.archiveFiles)
      return std::unexpected(errorf("в архиве аддона больше %d файлов", limits.archiveFiles));
    // A stated size over the bound is refused before anything is written; the bytes are
    // counted while extracting anyway, since the stated size may be false.
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limit)
      return std::unexpected(errorf("в архиве аддона файл %s больше %s", clean->toStdString(), sizeText(limit)));
    if (auto extracted =
            extractEntry(zip.get(), zipPath, *clean, staging.filePath(*clean), limit, limits.archiveBytes, total);
        !extracted)
      return std::unexpected(extracted.error());
  }
  if (status != ARCHIVE_EOF)
    return std::unexpected(errorf("zip %s: %s", zipPath.toStdString(), archive_error_string(zip.get())));
  if (!found) return std::unexpected(errorf("в архиве нет addon.json"));

  // The pictures first, the addon file last: an addon is listed only once its pictures are in.
  std::sort(pictures.begin(), pictures.end());
  pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
  for (const QString& picture : pictures) {
    if (auto moved = moveInto(staging.filePath("cards/" + picture), joinPath({cardsFolder, picture})); !moved)
      return std::unexpected(moved.error());
  }
  if (auto moved = moveInto(staging.filePath("addon.json"), joinPath({paths->AddonsDir, target})); !moved)
    return std::unexpected(moved.error());
  changed();
  return {};
}

std::expected<bool, Error> CardData::RemoveAddon(const QString& name) {
  if (!plainName(name)) return std::unexpected(errorf("недопустимое имя аддона"));
  const QString file = joinPath({paths->AddonsDir, name});
  if (!QFileInfo(file).isFile()) return std::unexpected(errorf("remove %s: файла нет", name.toStdString()));
  // The sets name the picture folders; an addon that cannot be read names none, and is
  // removed all the same, so that a broken addon does not stay for good.
  core::Json addon;
  if (auto raw = GetAddonRaw(name)) {
    if (auto parsed = core::readJson(std::string_view(raw->constData(), static_cast<std::size_t>(raw->size()))))
      addon = std::move(*parsed);
  }
  if (!QFile::remove(file)) return std::unexpected(errorf("remove %s: не удалось", name.toStdString()));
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
