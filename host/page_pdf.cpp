/*
 * Turns a local page file into PDF bytes through an asynchronous chain: load, print, report, clean
 * up. The callback sits in a shared holder that is emptied once used, and deleting the page takes
 * its profile with it.
 */
#include "page_pdf.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <memory>

#include "common/go_format.h"

namespace zyrk::host {

void makePagePdf(const QString& pageFile, std::function<void(core::Result<QByteArray>)> done) {
  // A profile kept in memory only: the page leaves nothing in the program's own profile. The
  // profile goes once its page has gone.
  auto* profile = new QWebEngineProfile();
  auto* page = new QWebEnginePage(profile);
  QObject::connect(page, &QObject::destroyed, profile, &QObject::deleteLater);
  auto finish = std::make_shared<std::function<void(core::Result<QByteArray>)>>(std::move(done));
  QObject::connect(page, &QWebEnginePage::loadFinished, page, [page, finish](bool loaded) {
    // An emptied holder means the result was already reported, so a later load signal does
    // nothing.
    if (!*finish) return;
    if (!loaded) {
      (*finish)(std::unexpected(core::errorf("страница деклиста не открылась")));
      *finish = nullptr;
      // Deferred, as the page is still emitting loadFinished.
      page->deleteLater();
      return;
    }
    // Margins of 10 mm on portrait A4, 210 by 297 mm, leave 190 by 277 mm for content.
    page->printToPdf(
        [page, finish](const QByteArray& pdf) {
          if (pdf.isEmpty()) {
            (*finish)(std::unexpected(core::errorf("движок браузера не вернул PDF")));
          } else {
            (*finish)(pdf);
          }
          *finish = nullptr;
          page->deleteLater();
        },
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                    QPageLayout::Millimeter));
  });
  page->load(QUrl::fromLocalFile(pageFile));
}

}  // namespace zyrk::host
