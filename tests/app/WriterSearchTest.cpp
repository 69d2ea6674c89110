// The writer search (ChkPort), the modes and the `done` tick, against the simulated board.
#include <QLineEdit>
#include <QTimer>

#include "Fixture.h"
#include "platform/RecordingPortIo.h"
#include "platform/SimPortIo.h"
#include "sim/Board.h"

namespace {
const QString kCheck = QStringLiteral("接続を確認ください");
}

TEST_F(AppTest, WithoutABoardTheMessageBlinksEverySecond) {
    Make("sim,clock=virtual,port=none");
    const QString expected[] = {kCheck, "", kCheck, ""};
    for (const QString& e : expected) {
        form->FormActivate();
        EXPECT_EQ(form->Memo2->text(), e);
        EXPECT_TRUE(form->ChkPort->isActive());
    }
    EXPECT_EQ(Link->PortBase, zorvik::kNoPort);
    EXPECT_EQ(Link->PolarityMask, 3);
}

TEST_F(AppTest, TheFirstTickWithAWriterEndsTheSearchAndEmptiesTheStatus) {
    Make("sim,clock=virtual");
    zorvik::sim::Board* board = zorvik::SimBoardOf(*io);
    ASSERT_NE(board, nullptr);
    board->SetSenseFault(zorvik::sim::SenseFault::High);  // no answer yet
    form->FormActivate();
    EXPECT_EQ(form->Memo2->text(), kCheck);
    board->SetSenseFault(zorvik::sim::SenseFault::None);
    form->FormActivate();
    EXPECT_FALSE(form->ChkPort->isActive());
    EXPECT_TRUE(form->Memo2->text().isEmpty());
    EXPECT_EQ(Link->PortBase, 0x378);
    EXPECT_EQ(Link->PolarityMask, 0);
}

struct BoardCase {
    const char* writer;
    std::uint16_t port;
    std::uint8_t mask;
};

class Boards : public AppTest, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(Boards, AreFoundAtTheirPortWithTheirPolarity) {
    Make(GetParam().writer);
    form->FormActivate();
    EXPECT_EQ(Link->PortBase, GetParam().port);
    EXPECT_EQ(Link->PolarityMask, GetParam().mask);
    EXPECT_FALSE(form->ChkPort->isActive());
}

INSTANTIATE_TEST_SUITE_P(Cases, Boards,
                         ::testing::Values(BoardCase{"sim,clock=virtual", 0x378, 0},
                                           BoardCase{"sim,clock=virtual,port=0x3BC", 0x3BC, 0},
                                           BoardCase{"sim,clock=virtual,port=0x278", 0x278, 0},
                                           BoardCase{"sim,clock=virtual,drivers=plain", 0x378, 3},
                                           BoardCase{"sim,clock=virtual,port=0x40,model=0xEF",
                                                     0x40, 0}));

struct DoneCase {
    const char* writer;
    std::uint8_t afterRunMode;  // on the port
};

class DoneTick : public AppTest, public ::testing::WithParamInterface<DoneCase> {};

// The lines toggle every tick in both driver polarities.
TEST_P(DoneTick, FlipsClockAndDataOnThePort) {
    std::string error;
    auto sim = zorvik::MakePortIo(GetParam().writer, error);
    ASSERT_TRUE(sim) << error;
    zorvik::RecordingPortIo rec(sim.get());
    MakeOver(rec);
    form->FormActivate();
    form->RunMode();
    ASSERT_FALSE(rec.Written(0x378).empty());
    EXPECT_EQ(rec.Written(0x378).back(), GetParam().afterRunMode);
    form->doneTimer();
    EXPECT_EQ(rec.Written(0x378).back(), GetParam().afterRunMode ^ 0x03);
    form->doneTimer();
    EXPECT_EQ(rec.Written(0x378).back(), GetParam().afterRunMode);
}

INSTANTIATE_TEST_SUITE_P(Polarities, DoneTick,
                         ::testing::Values(DoneCase{"sim,clock=virtual", 0x03},
                                           DoneCase{"sim,clock=virtual,drivers=plain", 0x00}));

TEST_F(AppTest, WithoutAWriterNeitherModeNorTickTouchesAPort) {
    zorvik::RecordingPortIo rec;  // no board at all: every read answers 0xFF
    MakeOver(rec);
    form->doneTimer();
    form->RunMode();
    EXPECT_EQ(rec.Count('W'), 0u);
    EXPECT_EQ(rec.Count('R'), 0u);
}

TEST_F(AppTest, ProgramModeSearchesFirstWhenNoWriterIsKnown) {
    std::string error;
    auto sim = zorvik::MakePortIo("sim,clock=virtual", error);
    ASSERT_TRUE(sim) << error;
    zorvik::RecordingPortIo rec(sim.get());
    MakeOver(rec);
    ASSERT_EQ(Link->PortBase, zorvik::kNoPort);
    form->ProgramMode();
    EXPECT_FALSE(form->done->isActive());
    EXPECT_EQ(Link->PortBase, 0x378);
    EXPECT_EQ(rec.Count('M'), 1u);
    const auto written = rec.Written(0x378);
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written[written.size() - 2], 0x13);
    EXPECT_EQ(written.back(), 0x0B);
    // A second time the known writer is used without a search.
    const std::size_t models = rec.Count('M');
    form->ProgramMode();
    EXPECT_EQ(rec.Count('M'), models);
    form.reset();
    Link.reset();
}
