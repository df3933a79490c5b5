// The SQL editor settings, key "EDITOR": one field per stored value. Colours are Windows colour
// values (0x00BBGGRR, or a system-colour code 0x800000nn); clNone means no colour.
#pragma once

#include <QString>

inline constexpr int clNone = 0x1FFFFFFF;
inline constexpr int clWindowText = int(0x80000008u);
inline constexpr int clWindow = int(0x80000005u);

struct TdvEditorOption
{
    QString FontName;
    int FontSize = 0;
    int FontColor = 0;
    int Color = 0;
    bool AutoIndent = false;
    bool BackSpaceUnIndent = false;
    bool FreeCaret = false;
    bool InTab = false;
    bool NextLine = false;
    bool TabIndent = false;
    bool SoftTab = false;
    int TabSize = 0;
    bool SelMove = false;
    bool ShowRecNo = false;
    bool ShowRuler = false;
    int RulerSize = 0;
    int EOFColor = 0;
    int CRColor = 0;
    int ULColor = 0;
    int CommentColor = 0;
    int CommentBkColor = 0;
    int ConstColor = 0;
    int ConstBkColor = 0;
    int ReserveColor = 0;
    int ReserveBkColor = 0;
    int SearchColor = 0;
    int SearchBkColor = 0;

    bool operator==(const TdvEditorOption &) const = default;
};

extern TdvEditorOption EditorOption;

// The values of a clean settings tree (what LoadOptions gives when nothing is stored).
TdvEditorOption DefaultEditorOption();
