// Program files on disk for the editor's tests: written and read byte for byte, and the bytes a
// saved program text must come out as (Shift-JIS, CR LF).
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "platform/ShiftJis.h"

inline void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline QByteArray OnDisk(const QString& text) {
    return QByteArray::fromStdString(zorvik::Utf8ToCp932(zorvik::ToCrLfLines(text.toStdString())));
}
