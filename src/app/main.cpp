#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelmorat"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kelmorat"));
    window.resize(1024, 700);
    window.show();
    return QApplication::exec();
}
