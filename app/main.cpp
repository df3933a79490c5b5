// The executable dvs.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Dravon for SQL Server");
    QMainWindow w;
    w.setWindowTitle("Dravon for SQL Server");
    w.show();
    return app.exec();
}
