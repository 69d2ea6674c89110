// A fresh editor and number pad for each test, the editor shown and active.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include "editor/Beep.h"
#include "editor/Unit2.h"
#include "editor/Unit3.h"

class EditorFixture : public ::testing::Test {
public:
    void SetUp() override {
        ScanHeld = false;
        Form2 = new TForm2;
        Form3 = new TForm3;
        zorvik::SetBeep([this] { ++beeps; });
        Form2->move(100, 80);
        Form2->show();
        Form2->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
        Settle();
    }

    void TearDown() override {
        delete Form3;
        delete Form2;
        Form3 = nullptr;
        Form2 = nullptr;
        zorvik::SetBeep({});
    }

    static void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // The text, with the selection from `start` over `length`, without running a scan.
    static void Program(const QString& text, int start = 0, int length = 0) {
        ScanHeld = true;
        Form2->Memo1->setPlainText(text);
        Select(start, length);
        Form2->Memo1->setFocus();
    }

    static void Select(int start, int length = 0) {
        QTextCursor cursor(Form2->Memo1->document());
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        Form2->Memo1->setTextCursor(cursor);
    }

    static QString Text() { return Form2->Memo1->toPlainText(); }
    static int Caret() { return Form2->Memo1->textCursor().position(); }
    static QString Selected() { return Form2->Memo1->textCursor().selectedText(); }
    static bool PadShown() { return Form3->isVisible(); }
    static int PadMaximum() { return Form3->ScrollBar1->maximum(); }
    static int PadValue() { return Form3->ScrollBar1->value(); }

    // On the pad, with the mouse: digit keys, then "にゅうりょく".
    static void PressDigits(const QString& digits) {
        for (QChar d : digits) QTest::mouseClick(Form3->DigitKey(d.digitValue()), Qt::LeftButton);
    }
    static void Fill(const QString& digits) {
        PressDigits(digits);
        QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton);
        Settle();
    }

    int beeps = 0;
};
