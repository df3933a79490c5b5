// The message that an SQL editor sends to the window hosting it to ask for code completion
// (after a typed ".", on Ctrl+Space and on F6), with the caret's position in pixels in the
// editor's text area. A host handles it by accepting the event and calling RunCodeAssist
// (dvmemo.h); the editor offers it to its parent widgets in turn until one accepts it.
#pragma once

#include <QEvent>

class TdvMemo;

inline const QEvent::Type WM_CODEASSIST = QEvent::Type(QEvent::User + 3);

class TCodeAssistEvent : public QEvent
{
public:
    TCodeAssistEvent(TdvMemo *editor, int caretX, int caretY)
        : QEvent(WM_CODEASSIST)
        , Editor(editor)
        , CaretX(caretX)
        , CaretY(caretY)
    {
        ignore();
    }

    TdvMemo *Editor;
    int CaretX; // the message's wParam
    int CaretY; // the message's lParam
};
