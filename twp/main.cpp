#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel w(QStringLiteral("Tidewell Pro"));
    w.setWindowTitle(QStringLiteral("Tidewell Pro"));
    w.show();
    return app.exec();
}
