// The editor's own kinds of control: the speed buttons, the word lists, the input-mode groups
// framed as on the design's platform, and the strip of letters for the program's name.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>

class QComboBox;
class QRadioButton;
class QToolButton;

namespace zorvik {

// A radio group framed as on the design's platform: an etched frame whose top line runs through
// the middle of the caption. In a group only 30 pixels high, the toolkit's own frame starts
// below the caption and leaves its items lying over the frame's lines.
class ModeGroupBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

    // Inside the frame and below the caption: where the items go.
    QRect ItemArea() const;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The strip of letters and digits for the name. Its hit test asks the field itself where each
// character boundary lies, so that it agrees with what the field draws.
class AlphabetStrip final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    // The index of the character at x; the text's length right of the last one.
    int CharAt(int x);
};

// A speed button: acts on whichever control has the focus, so it never takes it.
QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int w,
                             int h);

// A word list: editable, holding exactly what was chosen or typed, `rowsShown` rows when open.
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& entries, const QString& initialText,
                    int rowsShown, int x, int y, int w, int h);

// "入力モード" with "ひらがな", "カタカナ", "英数字"; the items go to `items` (named after the
// group, 0-2), `checked` of them chosen.
QGroupBox* MakeModeGroup(QWidget* parent, const char* name, QRadioButton* (&items)[3], int checked, int x, int y,
                         int w, int h);

}  // namespace zorvik
