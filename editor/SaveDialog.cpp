/*
 * Shows the save dialog through the shared dialog seam and keeps the chosen path in FileName,
 * which a cancel leaves as it was.
 */
#include "editor/SaveDialog.h"

#include "platform/gui/Dialogs.h"

bool TSaveDialog::Execute() {
    // "name|pattern" becomes Qt's "name (pattern)".
    const qsizetype bar = Filter.indexOf(u'|');
    const QString filter = bar < 0 ? Filter : Filter.left(bar) + QStringLiteral(" (") + Filter.mid(bar + 1) + u')';
    const QString chosen = zorvik::CurrentDialogs().SaveFile(owner_, FileName, filter);
    if (chosen.isEmpty()) return false;
    FileName = chosen;
    return true;
}
