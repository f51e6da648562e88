/*
 * Builds the browser window around the program's own page and keeps that page on its own origin.
 * The window's constructor makes the view and the page, adds the channel script, answers
 * permission requests and only then loads the address. The view installs itself as an event filter
 * on the widgets the engine creates inside it, so zoom input and file drags reach it before the
 * engine. Drops leave as a signal with local paths, and the drag state as another, which one flag
 * limits to real changes.
 */
#include "main_window.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWheelEvent>

#include "app_scheme.h"

namespace zyrk::host {

namespace {

const QColor kBackground(42, 49, 64);

// One local file among the URLs is enough, so a mixed drag counts as a file drag; null data or
// data without URLs does not.
bool hasFileUrls(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return false;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

// The page's side of QWebChannel, injected before any page script runs.
QWebEngineScript webChannelScript() {
  QFile file(":/qtwebchannel/qwebchannel.js");
  file.open(QIODevice::ReadOnly);
  QWebEngineScript script;
  script.setName("qwebchannel");
  script.setSourceCode(QString::fromUtf8(file.readAll()));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // Must be the world given to setWebChannel in the window's constructor: scripts in another world
  // do not share this script's globals.
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

// End-to-end tests reach the host by name and watch the page's pushes; the page offers that
// only when this script tells it to (never in builds without the test hooks).
[[maybe_unused]] QWebEngineScript testHooksScript() {
  QWebEngineScript script;
  script.setName("test-hooks");
  script.setSourceCode("window.zyrkTestHooks = true;");
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

}  // namespace

// True lets the engine load the URL itself, in any frame. A web link in the main frame goes to the
// system browser and is refused here; the same link in a subframe is refused without opening
// anything, and so is any other scheme.
bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  if (url.scheme() == kSchemeName && url.host() == kPageHost) return true;
  if (isMainFrame && (url.scheme() == "http" || url.scheme() == "https")) QDesktopServices::openUrl(url);
  return false;
}

QWebEnginePage* AppPage::createWindow(WebWindowType) {
  // A throwaway page whose first navigation is handed to the system browser.
  auto* page = new QWebEnginePage(profile(), this);
  connect(page, &QWebEnginePage::urlChanged, page, [page](const QUrl& url) {
    if (url.scheme() == "http" || url.scheme() == "https") QDesktopServices::openUrl(url);
    // Deferred because the page is still emitting this signal. The first address ends the page's
    // life, whatever its scheme.
    page->deleteLater();
  });
  return page;
}

AppView::AppView(QWidget* parent) : QWebEngineView(parent) {
  setAcceptDrops(true);
}

bool AppView::event(QEvent* e) {
  // The browser renders into a child widget created later; watch it for zoom gestures.
  if (e->type() == QEvent::ChildPolished) {
    // ChildPolished comes after the child's construction, unlike ChildAdded, so its type can be
    // relied on here.
    if (auto* child = static_cast<QChildEvent*>(e)->child(); child && child->isWidgetType()) {
      child->installEventFilter(this);
    }
  }
  return QWebEngineView::event(e);
}

// Returning true ends the event here, before the watched child handles it. Plain wheel turns,
// other gestures and drags without local files go on to the base class.
bool AppView::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Wheel && (static_cast<QWheelEvent*>(e)->modifiers() & Qt::ControlModifier)) return true;
  if (e->type() == QEvent::NativeGesture &&
      static_cast<QNativeGestureEvent*>(e)->gestureType() == Qt::ZoomNativeGesture) {
    return true;
  }
  // A leave event carries no MIME data, so the flag set on entry tells whether the drag was one of
  // files.
  if (e->type() == QEvent::DragLeave && fileDrag) {
    dragLeaveEvent(static_cast<QDragLeaveEvent*>(e));
    return true;
  }
  // File drags are the window's, not the page's: the page never sees local paths.
  if ((e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop) &&
      hasFileUrls(static_cast<QDropEvent*>(e)->mimeData())) {
    // The events were sent to the child, so the view's own handlers are called by hand. They find
    // file URLs again and take their file branch.
    switch (e->type()) {
      case QEvent::DragEnter: dragEnterEvent(static_cast<QDragEnterEvent*>(e)); break;
      case QEvent::DragMove: dragMoveEvent(static_cast<QDragMoveEvent*>(e)); break;
      default: dropEvent(static_cast<QDropEvent*>(e)); break;
    }
    return true;
  }
  return QWebEngineView::eventFilter(watched, e);
}

void AppView::setFileDrag(bool active) {
  if (fileDrag == active) return;
  fileDrag = active;
  emit fileDragChanged(active);
}

void AppView::dragLeaveEvent(QDragLeaveEvent* e) {
  if (fileDrag) {
    setFileDrag(false);
    e->accept();
    return;
  }
  QWebEngineView::dragLeaveEvent(e);
}

void AppView::dragEnterEvent(QDragEnterEvent* e) {
  if (hasFileUrls(e->mimeData())) {
    e->acceptProposedAction();
    setFileDrag(true);
    return;
  }
  QWebEngineView::dragEnterEvent(e);
}

void AppView::dragMoveEvent(QDragMoveEvent* e) {
  if (hasFileUrls(e->mimeData())) {
    e->acceptProposedAction();
    return;
  }
  QWebEngineView::dragMoveEvent(e);
}

void AppView::dropEvent(QDropEvent* e) {
  if (!hasFileUrls(e->mimeData())) {
    QWebEngineView::dropEvent(e);
    return;
  }
  QStringList paths;
  for (const QUrl& url : e->mimeData()->urls()) {
    // Web addresses in a mixed drop are left out: two local files and one https link give two
    // paths.
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  e->acceptProposedAction();
  // A drop is not followed by a leave event, so the drag state ends here, before listeners get the
  // paths.
  setFileDrag(false);
  emit filesDropped(paths);
}

MainWindow::MainWindow(QWebChannel* channel, QWidget* parent) : QMainWindow(parent), view_(new AppView(this)) {
  setWindowTitle("ККИ Drakvel Zyrk");
  resize(1400, 1000);
  QPalette dark = palette();
  dark.setColor(QPalette::Window, kBackground);
  dark.setColor(QPalette::WindowText, QColor(0xE0, 0xE3, 0xE7));
  setPalette(dark);
  setAutoFillBackground(true);

  auto* page = new AppPage(QWebEngineProfile::defaultProfile(), view_);
  page->setBackgroundColor(kBackground);
  // Scripts and channel must be in place before the load that ends this constructor, since
  // injection happens as the document is created.
  page->scripts().insert(webChannelScript());
#ifdef ZYRK_TEST_HOOKS
  if (qEnvironmentVariable("ZYRK_TEST_PAGE_HOOKS") == "1") page->scripts().insert(testHooksScript());
#endif
  page->setWebChannel(channel, QWebEngineScript::MainWorld);
  // The deck builder's QR scanner may use the camera; only the program's own page gets it, and
  // nothing else a page can ask for (microphone, screen, location, notifications) is granted.
  connect(page, &QWebEnginePage::featurePermissionRequested, page,
          [page](const QUrl& origin, QWebEnginePage::Feature feature) {
            const bool ours = origin.scheme() == kSchemeName && origin.host() == kPageHost;
            // Camera and microphone together are a separate feature value, so that request is
            // denied even to the program's own page.
            page->setFeaturePermission(origin, feature,
                                       ours && feature == QWebEnginePage::MediaVideoCapture
                                           ? QWebEnginePage::PermissionGrantedByUser
                                           : QWebEnginePage::PermissionDeniedByUser);
          });
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
  settings->setAttribute(QWebEngineSettings::ShowScrollBars, true);
  view_->setPage(page);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  setCentralWidget(view_);
  view_->load(QUrl(QString(kSchemeName) + "://" + kPageHost + "/"));
}

void MainWindow::bringToFront() {
  // Only a minimised window needs this; showNormal would also take a maximised window out of that
  // state.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

}  // namespace zyrk::host
