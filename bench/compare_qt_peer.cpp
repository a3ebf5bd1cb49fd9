// The bare Qt text widget that bench/compare measures the editor against: a QPlainTextEdit as
// the only window, optionally holding a file, at the editor's size. Escape ends it.
//
//   compare_qt_peer [-g WxH+X+Y] [file]
//
// The caret does not blink, so that every paint after a key is the key's.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QString>
#include <cstdio>

namespace {

class Peer : public QPlainTextEdit {
protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            QApplication::quit();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setCursorFlashTime(0);
    int w = 800, h = 600, x = 0, y = 0;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (QString(argv[i]) == "-g" && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d+%d+%d", &w, &h, &x, &y);
        else
            file = argv[i];
    }
    Peer edit;
    edit.setWindowTitle("compare_qt_peer");
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    if (file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "compare_qt_peer: cannot read %s\n", file);
            return 1;
        }
        QString text = QString::fromUtf8(f.readAll());
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        edit.setPlainText(text);
    }
    edit.setGeometry(x, y, w, h);
    edit.show();
    return app.exec();
}
