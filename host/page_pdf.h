#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "common/error.h"

namespace zyrk::host {

// A PDF of a page file, laid out by the browser engine off screen on A4 paper with the page's own
// print styles. done runs on the GUI thread with the PDF's bytes or why there are none.
void makePagePdf(const QString& pageFile, std::function<void(zyrk::core::Result<QByteArray>)> done);

}  // namespace zyrk::host
