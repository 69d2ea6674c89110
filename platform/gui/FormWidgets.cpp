#include "platform/gui/FormWidgets.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace zorvik {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place) {
    auto* label = Make<QLabel>(parent, name, place);
    label->setText(text);
    return label;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QPoint& at) {
    auto* label = MakeLabel(parent, name, text, QRect(at, QSize()));
    label->adjustSize();
    return label;
}

QLabel* MakeBar(QWidget* parent, const char* name, const QString& caption, const QColor& background,
                const QColor& text, const QRect& place) {
    QLabel* bar = MakeLabel(parent, name, caption, place);
    bar->setAlignment(Qt::AlignCenter);
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    bar->setPalette(p);
    return bar;
}

QLabel* MakeHint(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
    QLabel* hint = MakeLabel(parent, name, caption, place);
    hint->setAutoFillBackground(true);
    QPalette p = hint->palette();
    p.setColor(QPalette::Window, Qt::white);
    hint->setPalette(p);
    hint->setEnabled(false);
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint->hide();
    return hint;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& place, const QString& caption) {
    auto* button = Make<QPushButton>(parent, name, place);
    button->setText(caption);
    return button;
}

QFrame* MakeBevel(QWidget* parent, const char* name, const QRect& place) {
    auto* bevel = Make<QFrame>(parent, name, place);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
    return bevel;
}

}  // namespace zorvik
