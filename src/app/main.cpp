#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("澄岚定时播放音乐软件 V2017.6"));
    window.showMaximized();
    return app.exec();
}
