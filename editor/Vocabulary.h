// The words the editor offers in its three lists, each exactly as it is inserted.
#pragma once

#include <QString>
#include <QStringList>

namespace zorvik {

// Actions ("こうどう"): 17 entries, the last one empty (it inserts a line holding only the tab).
const QStringList& ActionEntries();
inline const QString kActionInitialText = QStringLiteral("ぜんしん  [[1-7]]、[[1-7]]");
constexpr int kActionRowsShown = 17;

// Conditions ("じょうけん"): 19 entries.
const QStringList& ConditionEntries();
inline const QString kConditionInitialText = QStringLiteral("まえだ");
constexpr int kConditionRowsShown = 20;

// Step labels ("だんめい"): the three the list starts with; the scan appends the program's own.
const QStringList& StepLabelEntries();
inline const QString kStepLabelInitialText = QStringLiteral("：１のだん");
constexpr int kStepLabelRowsShown = 20;

}  // namespace zorvik
