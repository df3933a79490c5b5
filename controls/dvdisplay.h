// Puts the display options onto one control, by the control's class (first match wins):
// the controls that registered an applier (the SQL editor, the editable grid, the data grids
// as they land) first, then a plain memo (a copy of the editor font) and any other string grid
// (the data font, fixed pitch).
#pragma once

#include <QFont>
#include <QString>

#include <functional>

class QWidget;

void ApplyDisplaySettings(QWidget *control);

// The font to show a stored font name with: that family when it is installed, otherwise
// "Noto Sans Mono CJK JP" (stored names such as "ＭＳ ゴシック" or "FixedSys" stay stored as they
// are). Size in points; a size below 1 gives 10.
QFont DisplayFont(const QString &name, int size);

// The font of the EDITOR settings and the data font of the options, as DisplayFont gives them.
QFont EditorDisplayFont();
QFont DataDisplayFont();

// Extension point: an applier returns true when it handled the control. Appliers run in the
// order of registration, before the built-in cases.
using TDisplayApplier = std::function<bool(QWidget *control)>;
void RegisterDisplayApplier(TDisplayApplier applier);
