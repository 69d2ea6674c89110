// Clicks and keys that reach the program while a handler blocks the GUI thread (a translation, a
// chip operation) were meant for the window as it looked before: the button under the pointer
// may have become another one meanwhile ("ほんやく" turns into "書き込み"). They are dropped when
// the handler returns, not replayed.
//
// Input events carry the window system's time of the press; the time of the last input that was
// handled, plus how long the work has blocked since, gives the moment the work ended on that clock.
// Every click or key stamped before that moment is stale. No events are handled inside the work.
#pragma once

class QCoreApplication;

namespace zorvik {

// Installs the filter on the application (once; later calls do nothing). The program does this
// at start; without it BlockingWork does nothing.
void InstallStaleInputFilter(QCoreApplication& app);
// Takes it away again (for tests that share one application).
void RemoveStaleInputFilter();

// Marks a handler's work that blocks the window; input stamped before its end is dropped.
class BlockingWork {
public:
    BlockingWork() = default;
    BlockingWork(const BlockingWork&) = delete;
    BlockingWork& operator=(const BlockingWork&) = delete;
    ~BlockingWork();
};

}  // namespace zorvik
