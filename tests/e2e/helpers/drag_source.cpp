// A window that drags the files named on its command line wherever the mouse releases them:
// the end-to-end tests drive it with real pointer events to drop files onto the program.
// Usage: drag_source X Y FILE...
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

class DragSource : public QLabel {
 public:
  explicit DragSource(QStringList files) : QLabel("drag me"), files(std::move(files)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override { pressed = event->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) || (event->position().toPoint() - pressed).manhattanLength() < 5) return;
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    mime->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
  }

 private:
  QStringList files;
  QPoint pressed;
};

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 4) return 2;
  DragSource source(args.mid(3));
  source.setWindowFlag(Qt::FramelessWindowHint);
  source.setGeometry(args[1].toInt(), args[2].toInt(), 120, 60);
  source.show();
  return application.exec();
}
