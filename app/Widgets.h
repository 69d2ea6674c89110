// Small widget kinds the main window needs beyond plain Qt: controls that report the mouse the way
// the window's handlers expect, and a radio group with an item index.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QVector>

class QRadioButton;

namespace zorvik {

// A picture, or a transparent hot spot over one, that reports every mouse move over it.
class ImageBox : public QLabel {
    Q_OBJECT
public:
    explicit ImageBox(QWidget* parent = nullptr);

signals:
    void MouseMoved();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

// The main text area: read-only plain text whose click has already moved the caret when
// MousePressed is reported.
class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent = nullptr);

signals:
    void MousePressed();
    void MouseMoved();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// A framed group of radio buttons, one per item, in a column.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QStringList& items, QWidget* parent = nullptr);

    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const { return buttons_.value(index); }

signals:
    // The chosen item changed (by the mouse, the keyboard or SetItemIndex).
    void Clicked();

private:
    QButtonGroup group_;
    QVector<QRadioButton*> buttons_;
};

}  // namespace zorvik
