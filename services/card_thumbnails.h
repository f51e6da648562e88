#pragma once

#include <QByteArray>
#include <QString>
#include <expected>

#include "common/error.h"

namespace zyrk::services {

// Grids draw card pictures at about half their nominal 496 × 700: they ask for this width,
// which decodes four times fewer pixels and keeps a quarter of the memory per picture.
inline constexpr int kThumbnailWidth = 248;

// The JPEG picture `source` scaled to kThumbnailWidth, kept under `cacheDir` at `relative`.
// A cached copy at least as new as the source is read back; otherwise the picture is scaled
// and the copy written (a copy that cannot be written is no error).
std::expected<QByteArray, core::Error> cardThumbnail(const QString& source, const QString& cacheDir,
                                                     const QString& relative);

}  // namespace zyrk::services
