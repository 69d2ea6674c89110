// A main window over its own program folder, a simulated writer and scripted dialogs.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QString>
#include <QTemporaryDir>

#include "app/Unit1.h"
#include "platform/PortIo.h"
#include "platform/gui/Dialogs.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class ScriptedDialogs : public zorvik::Dialogs {
public:
    struct Box {
        QString title;
        QString text;
    };
    void Warning(QWidget*, const QString& title, const QString& text) override {
        warnings.push_back({title, text});
    }
    void Error(QWidget*, const QString& text) override { errors.push_back(text); }
    bool ConfirmOkCancel(QWidget*, const QString&) override { return true; }
    QString OpenFile(QWidget*, const QString& initial, const QString& filter) override {
        openInitial = initial;
        openFilter = filter;
        if (openAnswers.empty()) return QString();
        QString answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    QString SaveFile(QWidget*, const QString&, const QString&) override {
        if (saveAnswers.empty()) return QString();
        QString answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }

    std::vector<Box> warnings;
    std::vector<QString> errors;
    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    QString openInitial;
    QString openFilter;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the main window (its start-up runs) over `writer`, a ZORVIK_WRITER value.
    void Make(const char* writer = "sim,clock=virtual,port=none");
    // Like Make, over a backend of the test's own.
    void MakeOver(zorvik::PortIo& io);

    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    void WriteFile(const QString& path, const std::string& bytes) const;

    static int endStatus;
    QTemporaryDir dir;
    QString exe;  // the program's path: ProgramDir is its folder
    QString startDir;
    ScriptedDialogs dialogs;
    std::unique_ptr<zorvik::PortIo> io;
    std::unique_ptr<TZor10Form1> form;
};

// Runs the event loop until `done` holds or `ms` pass; the final value of `done`.
bool WaitFor(const std::function<bool()>& done, int ms = 3000);

// An object file with `count` words of `value` from word address `first`, 8 words a record.
std::string Records(int first, int count, int value);
