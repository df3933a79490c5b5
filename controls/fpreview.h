// The print preview: one page of the program's print data at a time, on a sheet of the paper's
// real size (zoom 50% to 200%), with the print, page and zoom actions on its tool bar.
#pragma once

#include <QDialog>
#include <QImage>

class QAction;
class QLabel;
class QScrollArea;
class QStatusBar;
class QToolBar;

class TfrmPreview : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPreview(QWidget *parent = nullptr);

    // Shows the preview modally in place of the main window; true when the user chose to print.
    static bool Execute();

    int Page = 1;     // 1-based
    double Zoom = 1.0;

    QToolBar *tolPreview = nullptr;
    QAction *actPrint = nullptr;
    QAction *actPrevPage = nullptr;
    QAction *actNextPage = nullptr;
    QAction *actZoomUp = nullptr;
    QAction *actZoomDown = nullptr;
    QAction *actExit = nullptr;
    QScrollArea *scrPreview = nullptr;
    QLabel *imgPreview = nullptr;
    QStatusBar *stsPreview = nullptr;

    void ShowPage();
    // The enabled states of the actions.
    void UpdateActions();
    // The picture shown, at screen size.
    QImage Picture() const { return m_picture; }
    bool PrintChosen() const { return m_print; }

    void actPrintExecute();
    void actPrevPageExecute();
    void actNextPageExecute();
    void actZoomUpExecute();
    void actZoomDownExecute();
    void actExitExecute();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QImage m_picture;
    bool m_print = false;
    bool m_shown = false;
};
