#include "platform/gui/StaleInput.h"

#include <chrono>
#include <cstdint>

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>
#include <QObject>

namespace zorvik {
namespace {

using Clock = std::chrono::steady_clock;

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
    }
}

// Window-system times are milliseconds on a 32-bit clock that wraps; compared by difference.
bool NotAfter(quint64 stamp, quint64 limit) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp) - static_cast<std::uint32_t>(limit)) <= 0;
}

class StaleInputFilter final : public QObject {
public:
    using QObject::QObject;

    void WorkEnded() {
        if (!seenInput_) return;
        const auto blocked = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastSeen_);
        cutoff_ = lastStamp_ + static_cast<quint64>(blocked.count());
        dropping_ = true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Events the program sends itself are never the user's.
        if (!event->spontaneous() || !IsUserInput(event->type())) return QObject::eventFilter(watched, event);
        const quint64 stamp = static_cast<QInputEvent*>(event)->timestamp();
        if (dropping_ && NotAfter(stamp, cutoff_)) return true;
        dropping_ = false;
        seenInput_ = true;
        lastStamp_ = stamp;
        lastSeen_ = Clock::now();
        return QObject::eventFilter(watched, event);
    }

private:
    bool seenInput_ = false;
    quint64 lastStamp_ = 0;
    Clock::time_point lastSeen_;
    bool dropping_ = false;
    quint64 cutoff_ = 0;
};

StaleInputFilter* g_filter = nullptr;

}  // namespace

void InstallStaleInputFilter(QCoreApplication& app) {
    if (g_filter) return;
    g_filter = new StaleInputFilter(&app);
    QObject::connect(g_filter, &QObject::destroyed, [] { g_filter = nullptr; });
    app.installEventFilter(g_filter);
}

void RemoveStaleInputFilter() { delete g_filter; }

BlockingWork::~BlockingWork() {
    if (g_filter) g_filter->WorkEnded();
}

}  // namespace zorvik
