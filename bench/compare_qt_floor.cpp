// The least a Qt widget takes to show a typed key: one line of text that a key changes and that
// alone is repainted, in a window of the editor's size. bench/compare times the editor's keys
// against it to show how much of a keystroke is the toolkit's and the display's own. Escape ends it.
//
//   compare_qt_floor [-g WxH+X+Y]
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QString>
#include <QWidget>
#include <cstdio>

namespace {

class Floor : public QWidget {
public:
    Floor() { setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            QApplication::quit();
            return;
        }
        if (e->key() == Qt::Key_Backspace)
            line_.chop(1);
        else
            line_ += e->text();
        update(lineRect());
    }
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(e->rect(), Qt::white);
        p.drawText(lineRect(), Qt::AlignLeft | Qt::AlignVCenter, line_);
    }

private:
    QRect lineRect() const { return QRect(4, 4, width() - 8, fontMetrics().height()); }

    QString line_ = QStringLiteral("a line of text that the keys change");
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int w = 800, h = 600, x = 0, y = 0;
    for (int i = 1; i < argc; ++i)
        if (QString(argv[i]) == "-g" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d+%d+%d", &w, &h, &x, &y);
    Floor floor;
    floor.setWindowTitle("compare_qt_floor");
    floor.setGeometry(x, y, w, h);
    floor.show();
    return app.exec();
}
