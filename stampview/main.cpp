#include "stampview/frm_main.h"

#include <QApplication>
#include <QDir>

// Lists the program files of the current folder; the main program starts it in its own folder.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    stampview::frmMain w(QDir::currentPath());
    w.show();
    return app.exec();
}
