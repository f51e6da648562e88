#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/js_json.h"
#include "decks/recognition.h"

namespace zyrk::core {

// A card picture as found on disk, for telling whether a stored table still fits the pictures.
struct PictureFile {
  int cardId = 0;
  std::string path;  // below the resources folder
  std::int64_t size = 0;
  std::int64_t modifiedMs = 0;
};

// SHA-256 over every picture's id, path, size and time, in ascending id order.
std::string pictureSignature(std::vector<PictureFile> files);

// {"signature": …, "hashes": {"10001": "64 hex digits", …}}
Json referenceTableJson(const std::string& signature, const std::vector<ReferenceHash>& table);
// The table of a stored file when its signature is the one given, sorted by card id.
std::optional<std::vector<ReferenceHash>> readReferenceTable(const Json& stored, const std::string& signature);

}  // namespace zyrk::core
