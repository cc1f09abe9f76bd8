#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel w(QStringLiteral("Stampview"));
    w.show();
    return app.exec();
}
