// A small X11 drag source for desktop tests: a window that starts an XDND
// drag carrying the files given on its command line when the mouse is
// pressed in it (xdotool then moves and releases the pointer over the target).
//
//   reelwright_drag_source X Y FILE...
//
// Prints "ready" once its window is shown and "dropped <action>" when the drag
// has ended, then quits 3 seconds later (the target reads the data meanwhile).

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls)
        : m_urls(std::move(urls))
    {
        setWindowTitle(QStringLiteral("reelwright-drag-source"));
        setFixedSize(160, 120);
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* data = new QMimeData;
        data->setUrls(m_urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("dropped %d\n", static_cast<int>(action));
        std::fflush(stdout);
        // The drop's target asks for the data after the drag has ended here:
        // stay a moment to answer.
        QTimer::singleShot(3000, qApp, &QApplication::quit);
    }
    void showEvent(QShowEvent*) override
    {
        QTimer::singleShot(300, this, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
    }

private:
    QList<QUrl> m_urls;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 4)
        return 2;
    QList<QUrl> urls;
    for (const QString& path : arguments.mid(3))
        urls << QUrl::fromLocalFile(path);
    DragSource source(urls);
    source.move(arguments[1].toInt(), arguments[2].toInt());
    source.show();
    return application.exec();
}
