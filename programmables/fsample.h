// The sample window: example source code of a procedure or function shown read-only beside the
// editor that owns it (at most one per editor), from the sample files of the data folder
// ("sample/procedure.sql", "sample/function.sql"). It stays on top and keeps its own place.
#pragma once

#include "mainwin/dvform.h"

class QToolBar;
class QToolButton;
class TdvMemo;
class TfrmSource;

class TfrmSample : public TdvForm
{
    Q_OBJECT

public:
    // Shows the sample of the type code (51, 52) in the editor's sample window, created on
    // first use; a missing file says so and closes the window.
    static void ShowSample(TfrmSource *source, uint8_t typeCode);
    // The sample file of a type code: the data folder + "sample/procedure.sql" or
    // "sample/function.sql".
    static QString SampleFile(uint8_t typeCode);

    QToolBar *tolCmd = nullptr;
    QToolButton *btnExit = nullptr;
    TdvMemo *txtSample = nullptr;

    ~TfrmSample() override;

private:
    explicit TfrmSample(TfrmSource *owner);
    void ReadLayout();

    TfrmSource *m_source;
};

// Installs the sample files that come with the program (beside it, in "sample/") into the data
// folder's "sample/", leaving files that are there already.
void InstallSampleSources();
