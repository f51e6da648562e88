#pragma once

#include <QStringList>

#include "import_service.h"
#include "measured_file.h"

namespace zyrk::host {

using services::kMaxDroppedFile;
using services::readMeasuredFile;

// The arguments with every one that names a file (not an option, not a link) made absolute: a
// second start hands its arguments to the first, which runs in another folder.
QStringList withAbsoluteFiles(const QStringList& arguments);
// The files named after the program's path (absolute paths, of files that may be gone), in
// order; no more than limit + 1 of them are looked at, so that a huge list costs no more than a
// short one.
QStringList namedFiles(const QStringList& arguments, qsizetype limit = app::kMaxHandedFiles);

// Hands dropped or named files to the importer, which reads them one at a time as the page takes
// them.
void deliverDroppedFiles(const QStringList& paths, app::ImportService* imports);

}  // namespace zyrk::host
