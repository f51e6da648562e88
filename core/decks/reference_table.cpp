/*
 * Ties a stored table of picture hashes to the pictures it was made from, and turns that table
 * into JSON and back. The signature of the picture files is written beside the hashes. Reading
 * compares it first and gives nothing on a mismatch, a wrong shape or an unreadable hash, so a
 * caller gets a whole table or none.
 */
#include "decks/reference_table.h"

#include <algorithm>
#include <charconv>

#include "online/room_protocol.h"

namespace zyrk::core {

std::string pictureSignature(std::vector<PictureFile> files) {
  std::ranges::sort(files, {}, &PictureFile::cardId);
  std::string lines;
  for (const PictureFile& file : files) {
    lines += std::to_string(file.cardId) + "|" + file.path + "|" + std::to_string(file.size) + "|" +
             std::to_string(file.modifiedMs) + "\n";
  }
  return online::sha256Hex(lines);
}

Json referenceTableJson(const std::string& signature, const std::vector<ReferenceHash>& table) {
  Json hashes = Json::object();
  for (const ReferenceHash& entry : table) hashes[std::to_string(entry.cardId)] = toHex(entry.hash);
  return {{"signature", signature}, {"hashes", std::move(hashes)}};
}

std::optional<std::vector<ReferenceHash>> readReferenceTable(const Json& stored, const std::string& signature) {
  // A missing signature reads as null, which never equals a string, so such a file is refused like
  // a stale one.
  if (!stored.is_object() || stored.value("signature", Json()) != Json(signature)) return std::nullopt;
  const auto hashes = stored.find("hashes");
  if (hashes == stored.end() || !hashes->is_object()) return std::nullopt;
  std::vector<ReferenceHash> table;
  for (const auto& [key, value] : hashes->items()) {
    if (!value.is_string() || value.get_ref<const std::string&>().size() != 64) return std::nullopt;
    ReferenceHash entry;
    if (std::from_chars(key.data(), key.data() + key.size(), entry.cardId).ec != std::errc{}) return std::nullopt;
    const std::string& hex = value.get_ref<const std::string&>();
    for (std::size_t word = 0; word < 4; ++word) {
      const char* start = hex.data() + word * 16;
      if (std::from_chars(start, start + 16, entry.hash[word], 16).ec != std::errc{}) return std::nullopt;
    }
    table.push_back(entry);
  }
  // Keys are text, where "10001" comes before "9001", so the numeric order has to be made here.
  std::ranges::sort(table, {}, &ReferenceHash::cardId);
  return table;
}

}  // namespace zyrk::core
