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

// The application's names. Window titles are exactly the windows' captions: nothing is
// appended to them.
void ConfigureApplication();

// Shows an exception that reached the event loop: an error box titled with the application
// title; a silent abort (EAbort) shows nothing.
void ShowExceptionMessage(const std::exception &e);

// Notices about the settings files: one that could not be read (kept aside; the program
// started with defaults) and one that cannot be written (the program goes on with the settings
// it has; its changes are not stored). Installing hooks them to the settings store; the
// application object does so.
void InstallSettingsNotices();
void RemoveSettingsNotices();
// Shows the notices met so far, each once, in warning boxes. The start calls it before its
// first dialog; from then on a later notice shows as soon as the event loop runs. While the
// program ends on a termination signal the notices go to the error output instead.
void ShowSettingsNotices();

// True once a termination signal has asked the program to end: nothing may wait for the user.
bool ApplicationTerminating();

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
