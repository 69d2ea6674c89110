#include "editor/EditorWidgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>

#include "platform/gui/FormWidgets.h"

namespace zorvik {

QRect ModeGroupBox::ItemArea() const {
    const int caption = fontMetrics().height();
    return QRect(6, caption, width() - 10, height() - caption - 2);
}

void ModeGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const QRect frame(0, metrics.height() / 2, width() - 1, height() - metrics.height() / 2 - 1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, 0, 0));
    const QRect caption(6, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    painter.fillRect(caption, palette().color(QPalette::Window));
    style()->drawItemText(&painter, caption, Qt::AlignCenter, palette(), isEnabled(), title(), QPalette::WindowText);
}

int AlphabetStrip::CharAt(int x) {
    const int length = static_cast<int>(text().size());
    const int start = selectionStart();
    const int selected = selectionLength();
    const int caret = cursorPosition();
    int found = length;
    for (int i = 0; i < length; ++i) {
        setCursorPosition(i + 1);
        // The caret's rectangle is centred on the boundary.
        if (x < QRectF(cursorRect()).center().x()) {
            found = i;
            break;
        }
    }
    if (selected > 0) {
        setSelection(start, selected);
    } else {
        setCursorPosition(caret);
    }
    return found;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int w,
                             int h) {
    auto* button = Make<QToolButton>(parent, name, x, y, w, h);
    button->setText(caption);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& entries, const QString& initialText,
                    int rowsShown, int x, int y, int w, int h) {
    auto* list = Make<QComboBox>(parent, name, x, y, w, h);
    list->setEditable(true);
    // The wheel neither gives a list the focus nor, without it, reaches the list (see the
    // editor's event filter).
    list->setFocusPolicy(Qt::StrongFocus);
    list->lineEdit()->setFocusPolicy(Qt::StrongFocus);
    // The box holds what was chosen or typed, exactly: no completion, and Enter or leaving the box
    // neither adds the text as an entry nor picks an entry that happens to match it.
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setCompleter(nullptr);
    QObject::disconnect(list->lineEdit(), &QLineEdit::editingFinished, list, nullptr);
    list->addItems(entries);
    list->setMaxVisibleItems(rowsShown);
    list->setCurrentIndex(-1);
    list->setEditText(initialText);
    list->lineEdit()->setCursorPosition(0);  // show an entry from its start
    // The open list is as wide as its longest entry, so no entry is cut short.
    list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) + 24);
    return list;
}

QGroupBox* MakeModeGroup(QWidget* parent, const char* name, QRadioButton* (&items)[3], int checked, int x, int y,
                         int w, int h) {
    auto* group = Make<ModeGroupBox>(parent, name, x, y, w, h);
    group->setTitle(QStringLiteral("入力モード"));
    const QString captions[3] = {QStringLiteral("ひらがな"), QStringLiteral("カタカナ"), QStringLiteral("英数字")};
    const QRect area = group->ItemArea();
    const int column = area.width() / 3;
    for (int i = 0; i < 3; ++i) {
        items[i] = new QRadioButton(captions[i], group);
        items[i]->setObjectName(QString::fromLatin1(name) + QString::number(i));
        items[i]->setGeometry(area.x() + i * column, area.y(), column, area.height());
    }
    items[checked]->setChecked(true);
    return group;
}

}  // namespace zorvik
