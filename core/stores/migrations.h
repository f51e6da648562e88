#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/js_json.h"

namespace zyrk::core {

// Dotted-path access ("settings.draft_options.user_uuid"). Reading stops at a missing or null
// member and yields nothing; a null final member is something.
const Json* readPath(const Json& document, std::string_view path);
bool pathExists(const Json& document, std::string_view path);
// Creates missing intermediate members, replacing any that are not objects.
void writePath(Json& document, std::string_view path, Json value);

// Compares "x.y.z" versions: negative, zero or positive; an error names a malformed text.
Result<int> compareVersions(std::string_view a, std::string_view b);

// What migration steps may take from the world: a new UUID, the time, and the local midnight
// of a calendar day, all in milliseconds since 1970.
struct MigrationContext {
  std::function<std::string()> newUuid;
  std::function<std::int64_t()> nowMs;
  std::function<std::int64_t(int year, int month, int day)> localMidnightMs;
};

struct MigrationStep {
  std::string version;
  std::function<Result<void>(Json& document, const MigrationContext& context)> run;
};

struct Migrated {
  Json document;
  bool migrated = false;
};

// Runs the steps newer than the document's version and not newer than the target, then stamps
// the target version. A store is changed only when the program understands it:
// - a document without a version stamp ("__internal__.migrations.version" missing or null) is
//   taken as current: nothing runs, "migrated" is false. (Default documents carry "0.0.0", so a
//   store without a file still runs every step.)
// - a document stamped newer than the target is refused with an error naming fileName and the
//   version; the start-up stops and writes nothing, so the newer program finds its file intact.
Result<Migrated> runMigrations(const Json& document, const std::vector<MigrationStep>& steps,
                               std::string_view targetVersion, const MigrationContext& context,
                               std::string_view fileName = {});

const std::vector<MigrationStep>& settingsMigrations();
const std::vector<MigrationStep>& decksMigrations();

// A version-4 UUID in lower-case 8-4-4-4-12 form from 16 random bytes.
std::string uuidV4(const std::array<std::uint8_t, 16>& random);

}  // namespace zyrk::core
