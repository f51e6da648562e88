// Writes the sample card database: const.json, data.json, card pictures and card backs.
// Usage: zyrk-sample-db RESOURCES_FOLDER
#include <archive.h>
#include <archive_entry.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstdio>
#include <map>

#include "card_maker.h"
#include "cards/card_constants.h"
#include "picture_maker.h"
#include "reference_hashes.h"

using namespace zyrk;

namespace {

// Tells a generated folder, which may be overwritten, from one holding somebody's own database.
constexpr char kMarker[] = ".sample-db";

// QSaveFile writes to a temporary file and replaces the target on commit(). If opening or writing
// fails, the commit is skipped and an existing file keeps its old content.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Returns the exit code, so main can report and leave in one statement.
int fail(const QString& message) {
  std::fprintf(stderr, "zyrk-sample-db: %s\n", qPrintable(message));
  return 1;
}

// A test addon beside the resources: a set 1000 with five cards and their pictures, packed as
// the menu's "Добавить тестовые данные…" expects it.
bool writeSampleAddon(const QString& zipPath) {
  core::Json cards = core::Json::array();
  for (int number = 1; number <= 5; ++number) {
    core::Json card = core::Json::object();
    // Ids follow the set * 1000 + number scheme of the database: 1000001 to 1000005.
    card["id"] = std::to_string(1000 * 1000 + number);
    card["name"] = "Испытатель " + std::to_string(number);
    card["set_id"] = 1000;
    card["number"] = number;
    card["cost"] = number;
    // Numbers 1 to 5 give 2, 4, 8, 16 and 1, five different elements.
    card["color"] = 1 << (number % 5);
    card["rarity"] = 1 + number % 4;
    card["elite"] = false;
    card["uniq"] = false;
    card["horde"] = false;
    card["class"] = core::Json::array({""});
    card["type"] = 2;
    card["icons"] = core::Json::object();
    card["alts"] = core::Json::array();
    // Written by hand in the shape tokensOf produces, each stem after one space. It has to change
    // together with the name above.
    card["tokens"] = " испытател " + std::to_string(number);
    cards.push_back(card);
  }
  core::Json addon = core::Json::object();
  addon["cards"] = cards;
  addon["const"] = core::Json::object();
  addon["const"]["sets"] = core::Json{{"1000", "Испытательный сет"}};
  addon["const"]["tts_options"] = core::Json{{"path", "https://cards.drakvel.example/tts-test/"}};

  std::vector<std::pair<std::string, QByteArray>> entries = {{"addon.json", QByteArray::fromStdString(addon.dump(2))}};
  for (const core::Json& card : cards) {
    const core::CardRecord record = core::cardFromJson(std::make_shared<const core::Json>(card));
    const QString name = QString("cards/1000/%1.jpg").arg(record.number);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The "addon/" prefix enters just the seed of the art; the archive entry is stored without it.
    sampledb::drawCardPicture(record, "addon/" + name).save(&buffer, "JPEG", 85);
    entries.emplace_back(name.toStdString(), jpeg);
  }

  // Libarchive does not create missing folders for its output file.
  QDir().mkpath(QFileInfo(zipPath).path());
  archive* zip = archive_write_new();
  archive_write_set_format_zip(zip);
  if (archive_write_open_filename(zip, QFile::encodeName(zipPath).constData()) != ARCHIVE_OK) {
    archive_write_free(zip);
    return false;
  }
  bool ok = true;
  // The first failure sticks: once ok is false, the && skips further writes, while each entry is
  // still freed.
  for (const auto& [name, bytes] : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The size has to be known before the header is written, and the data call must then accept
    // exactly that many bytes.
    archive_entry_set_size(entry, bytes.size());
    ok = ok && archive_write_header(zip, entry) == ARCHIVE_OK &&
         archive_write_data(zip, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    archive_entry_free(entry);
  }
  // Closing comes first in the expression so that it runs even after a failed entry. It writes the
  // zip's central directory, so its result counts too.
  ok = archive_write_close(zip) == ARCHIVE_OK && ok;
  archive_write_free(zip);
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Has to exist before the card pictures are drawn, since QFont and text painting depend on it.
  QGuiApplication application(argc, argv);
  if (argc != 2) return fail("usage: zyrk-sample-db RESOURCES_FOLDER");
  QElapsedTimer timer;
  timer.start();
  const QDir out(QString::fromLocal8Bit(argv[1]));

  // A real card database put in this folder is never overwritten.
  if (out.exists("data.json") && !out.exists(kMarker)) {
    std::printf("zyrk-sample-db: %s holds a card database of its own; left as it is\n", argv[1]);
    return 0;
  }
  // Creates the output folder itself as well, if it is missing.
  if (!out.mkpath("cards")) return fail("cannot create " + out.filePath("cards"));

  const core::Json constantsJson = sampledb::makeConstants();
  const core::Json cardsJson = sampledb::makeCards();
  // Reads the generated JSON through the program's own parsers, so a format mismatch stops the run
  // before a picture is drawn.
  auto constants = core::CardConstants::fromJson(constantsJson);
  auto records = core::expandAlts(cardsJson);
  if (!constants || !records) return fail("the generated database does not read back");

  // One picture per distinct path: alternates whose suffix is empty show the base picture.
  std::map<std::string, const core::CardRecord*> pictures;
  // emplace keeps the first record for a path and ignores later ones. The map holds pointers into
  // *records, so that vector must not change until the pictures are drawn.
  for (const core::CardRecord& record : *records) pictures.emplace(core::picturePath(record, *constants), &record);
  std::vector<std::pair<QString, const core::CardRecord*>> jobs;
  for (const auto& [path, record] : pictures) {
    // Folders are made here, in one thread, so the parallel jobs below have nothing to do but draw
    // and save.
    if (!out.mkpath(QFileInfo(out.filePath(QString::fromStdString(path))).path())) {
      return fail("cannot create the folder of " + QString::fromStdString(path));
    }
    jobs.emplace_back(QString::fromStdString(path), record);
  }
  std::atomic<int> failures = 0;
  // Blocks until all jobs are done, which lets the lambda capture locals by reference. Each job
  // has its own image and path; the failure count is the one thing they change together, hence
  // atomic.
  QtConcurrent::blockingMap(jobs, [&](const std::pair<QString, const core::CardRecord*>& job) {
    const QImage image = sampledb::drawCardPicture(*job.second, job.first);
    const QString path = out.filePath(job.first);
    if (!image.save(path, path.endsWith(".png") ? "PNG" : "JPEG", 85)) ++failures;
  });
  if (failures > 0) return fail(QString("%1 pictures could not be written").arg(failures.load()));

  const QImage back = sampledb::drawCardBack();
  // With no format given, save() picks it from the file ending. WebP depends on a Qt image plugin;
  // without it save() fails and the run stops here.
  for (const char* name : {"back.png", "back.jpg", "back.webp", "cards/back.jpg", "cards/back.webp"}) {
    if (!back.save(out.filePath(name))) return fail(QString("cannot write ") + name);
  }

  // The reference hashes of deck-shot recognition, made here so that the program need not.
  {
    // Copies the records, so the originals that pictures points to stay in place.
    const core::CardList list{std::vector<core::CardRecord>(*records)};
    const auto files = zyrk::services::cardPictureFiles(out.path(), list, *constants);
    // Reading the pictures back takes most of this step: chunks of them are hashed in parallel.
    std::vector<std::vector<core::PictureFile>> chunks;
    // 150 files would make chunks of 64, 64 and 22; std::min keeps the last one inside the list.
    for (std::size_t i = 0; i < files.size(); i += 64) {
      chunks.emplace_back(files.begin() + static_cast<std::ptrdiff_t>(i),
                          files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), i + 64)));
    }
    const auto hashed = QtConcurrent::blockingMapped(chunks, [&](const std::vector<core::PictureFile>& chunk) {
      return zyrk::services::computeReferenceTable(out.path(), chunk);
    });
    std::vector<core::ReferenceHash> table;
    for (const auto& part : hashed) table.insert(table.end(), part.begin(), part.end());
    // Puts the joined table in card id order instead of file order.
    std::ranges::sort(table, {}, &core::ReferenceHash::cardId);
    if (!writeFile(out.filePath("picture_hashes.json"),
                   QByteArray::fromStdString(core::referenceTableJson(core::pictureSignature(files), table).dump()))) {
      return fail("cannot write picture_hashes.json");
    }
  }

  // The archive goes into an "addons" folder next to the output folder, not inside it.
  if (!writeSampleAddon(QDir(out.filePath("..")).filePath("addons/addon-sample.zip"))) {
    return fail("cannot write the sample addon");
  }
  // Has to come before data.json: a data.json without the marker makes the next run take the
  // folder for a foreign database and leave it alone.
  writeFile(out.filePath(kMarker), "generated by zyrk-sample-db\n");
  if (!writeFile(out.filePath("const.json"), QByteArray::fromStdString(constantsJson.dump(2)))) {
    return fail("cannot write const.json");
  }
  // data.json last: its presence marks a complete database.
  if (!writeFile(out.filePath("data.json"), QByteArray::fromStdString(cardsJson.dump()))) {
    return fail("cannot write data.json");
  }
  // The 5 stands for the card back files written above; the addon's pictures are not counted.
  std::printf("zyrk-sample-db: %zu base cards, %zu records, %zu pictures, %lld ms\n", cardsJson.size(), records->size(),
              pictures.size() + 5, static_cast<long long>(timer.elapsed()));
  return 0;
}
