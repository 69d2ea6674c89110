#include "app/Widgets.h"

#include <QMouseEvent>
#include <QRadioButton>

namespace zorvik {

ImageBox::ImageBox(QWidget* parent) : QLabel(parent) { setMouseTracking(true); }

void ImageBox::mouseMoveEvent(QMouseEvent* event) {
    QLabel::mouseMoveEvent(event);
    emit MouseMoved();
}

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
    viewport()->setMouseTracking(true);
}

void TextArea::mousePressEvent(QMouseEvent* event) {
    // A press inside a selection leaves the caret where it was (a drag might start), and the
    // listing's click is always about the line under the pointer: the caret goes there first.
    // Set from the pointer, the caret is in view, so nothing scrolls.
    if (textCursor().hasSelection()) setTextCursor(cursorForPosition(event->position().toPoint()));
    QPlainTextEdit::mousePressEvent(event);
    emit MousePressed();
}

void TextArea::mouseMoveEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseMoveEvent(event);
    emit MouseMoved();
}

RadioGroup::RadioGroup(const QStringList& items, QWidget* parent) : QGroupBox(parent) {
    const int rowHeight = 16;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setGeometry(8, 8 + i * rowHeight, 86, rowHeight);
        group_.addButton(button, i);
        buttons_.append(button);
    }
    connect(&group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) emit Clicked();
    });
}

int RadioGroup::ItemIndex() const { return group_.checkedId(); }

void RadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* button = group_.button(index)) button->setChecked(true);
}

}  // namespace zorvik
