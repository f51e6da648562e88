#pragma once

#include <QMainWindow>
#include <QWebEnginePage>
#include <QWebEngineView>

class QWebChannel;

namespace zyrk::host {

// Keeps the page on its own origin: anything else opens in the system browser.
class AppPage : public QWebEnginePage {
  Q_OBJECT
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
};

// The browser view: Ctrl+wheel and pinch zoom off, dropped files reported as paths.
class AppView : public QWebEngineView {
  Q_OBJECT
 public:
  explicit AppView(QWidget* parent = nullptr);

 signals:
  void filesDropped(const QStringList& paths);
  // Files are being dragged over the window (true) or no longer (false).
  void fileDragChanged(bool active);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;

 private:
  void setFileDrag(bool active);
  bool fileDrag = false;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(QWebChannel* channel, QWidget* parent = nullptr);

  AppView* view() const { return view_; }
  // Restores the window when minimised and brings it to the front.
  void bringToFront();
  // Deletes the view and its page now, while the application is whole (on the way out).
  void releaseView() {
    delete view_;
    view_ = nullptr;
  }

 private:
  AppView* view_;
};

}  // namespace zyrk::host
