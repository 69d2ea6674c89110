#include "editor/Beep.h"

#include <QApplication>

namespace zorvik {

namespace {
std::function<void()>& BeepOverride() {
    static std::function<void()> beep;
    return beep;
}
}  // namespace

void Beep() {
    if (BeepOverride()) {
        BeepOverride()();
    } else {
        QApplication::beep();
    }
}

void SetBeep(std::function<void()> beep) { BeepOverride() = std::move(beep); }

}  // namespace zorvik
