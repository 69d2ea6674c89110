// The system beep, behind a seam so that tests can count beeps.
#pragma once

#include <functional>

namespace zorvik {

void Beep();
// Tests install their own; an empty function puts QApplication::beep back.
void SetBeep(std::function<void()> beep);

}  // namespace zorvik
