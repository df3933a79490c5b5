// The application object of dvs: its title, the handling of exceptions that reach the event
// loop (a silent abort is dropped, any other is shown), the notice of a damaged settings file,
// and SIGTERM/SIGINT, which close the main window as the user's close does.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <exception>

class QSocketNotifier;

// "Dravon for SQL Server": the application title and the caption of every message box.
QString ApplicationTitle();

// Shows an exception that reached the event loop: an error box titled with the application
// title; a silent abort (EAbort) shows nothing.
void ShowExceptionMessage(const std::exception &e);

class TdvApplication : public QApplication
{
    Q_OBJECT

public:
    TdvApplication(int &argc, char **argv);
    ~TdvApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // The window that a termination signal closes.
    void SetMainWindow(QWidget *window) { m_mainWindow = window; }
    QWidget *MainWindow() const { return m_mainWindow; }

private:
    void onTerminationSignal();

    QPointer<QWidget> m_mainWindow;
    QSocketNotifier *m_signalNotifier = nullptr;
};
