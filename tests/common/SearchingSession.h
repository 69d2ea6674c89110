// The main window's mode switches without its gauge and write button: the first switch to
// programming mode searches the ports for the writer.
#pragma once

#include "programmer/ChipOps.h"
#include "programmer/Protocol.h"

namespace zorvik::test {

struct SearchingSession : ChipSession {
    explicit SearchingSession(WriterLink& l) : link(l) {}
    void ProgramMode() override {
        if (link.PortBase == kNoPort) link.SetPort();
        EnterProgrammingLines(link);
    }
    void RunMode() override { RunLines(link); }
    WriterLink& link;
};

}  // namespace zorvik::test
