// A control of a form: created on its parent, named as the form names it, at its place and size.
#pragma once

#include <QString>
#include <QWidget>

template <typename W>
W* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}
