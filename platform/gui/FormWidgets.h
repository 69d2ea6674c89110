// Controls of a form as the design lays them out: created on their parent, named as the form
// names them (the objectName a test finds them by), at their place and size.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace zorvik {

template <typename W>
W* Make(QWidget* parent, const char* name, const QRect& place) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(place);
    return widget;
}

// The design's Left, Top, Width and Height.
template <typename W>
W* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    return Make<W>(parent, name, QRect(x, y, w, h));
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place);
// A label that takes the size of its text, its top left corner at `at`.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QPoint& at);

// A label of one solid colour, its caption centred both ways (a gauge's bar).
QLabel* MakeBar(QWidget* parent, const char* name, const QString& caption, const QColor& background,
                const QColor& text, const QRect& place);

// A hint: white, drawn greyed, hidden until shown, never in the mouse's way.
QLabel* MakeHint(QWidget* parent, const char* name, const QString& caption, const QRect& place);

QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& place, const QString& caption = {});

// A sunken frame drawn around controls. Like the design's bevel it is only drawn: the mouse
// passes through it to the form below.
QFrame* MakeBevel(QWidget* parent, const char* name, const QRect& place);

}  // namespace zorvik
