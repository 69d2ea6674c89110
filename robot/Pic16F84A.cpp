#include "robot/Pic16F84A.h"

#include <algorithm>

namespace zorvik::robot {
namespace {

enum Kind : std::uint8_t {
    kNop, kMovwf, kClrw, kClrf, kSubwf, kDecf, kIorwf, kAndwf, kXorwf, kAddwf, kMovf, kComf,
    kIncf, kDecfsz, kRrf, kRlf, kSwapf, kIncfsz, kBcf, kBsf, kBtfsc, kBtfss, kCall, kGoto,
    kMovlw, kRetlw, kIorlw, kAndlw, kXorlw, kSublw, kAddlw, kReturn, kRetfie, kSleep, kClrwdt,
    kOption, kTris,
};

// The fast path's kinds. A file-register instruction on a general purpose register (the same
// cell in both banks) has its cell and destination resolved at decode time: "W" and "F" name
// the two destinations, each W kind followed by its F kind. STATUS, INTCON, PCLATH and PCL are
// also the same register in both banks and get kinds of their own where a program uses them in
// its inner loops and its interrupt routine, and so do PORTA and PORTB (in bank 0; with RP0 set
// the same words name TRISA and TRISB, which the reference path serves). Everything else (other
// SFRs, INDF, the rare instructions) is Generic: the reference path runs it.
// S marks the straight kinds: one cycle, on to the next word, nothing outside the core touched.
// A run of them is a block whose cycles are counted once, when it fits before attention_. T marks
// the branches, skips and jumps of at most two cycles that touch nothing outside the core either:
// one of them ends the block of the straight words before it, and is counted with it.
#define ZORVIK_FAST_KINDS(S, T, O)                                                              \
    O(Generic) O(Wrap) S(Nop) S(Clrw) S(Movwf) S(Clrf)                                         \
    S(SubwfW) S(SubwfF) S(DecfW) S(DecfF) S(IorwfW) S(IorwfF) S(AndwfW) S(AndwfF)            \
    S(XorwfW) S(XorwfF) S(AddwfW) S(AddwfF) S(MovfW) S(MovfF) S(ComfW) S(ComfF)              \
    S(IncfW) S(IncfF) T(DecfszW) T(DecfszF) S(RrfW) S(RrfF) S(RlfW) S(RlfF)                  \
    S(SwapfW) S(SwapfF) T(IncfszW) T(IncfszF)                                                 \
    S(Bcf) S(Bsf) T(Btfsc) T(Btfss)                                                           \
    S(StatusBcf) S(StatusBsf) T(StatusBtfsc) T(StatusBtfss) S(ZBcf) S(ZBsf) T(ZBtfsc) T(ZBtfss) \
    O(IntconBcf) O(IntconBsf) T(IntconBtfsc) T(IntconBtfss)                                   \
    S(MovwfPclath) T(MovwfPcl) T(AddwfPcl)                                                    \
    S(MovfStatusW) S(SwapfStatusW) S(ClrfStatus) S(MovwfStatus)                               \
    O(MovfPortW) O(MovwfPort) O(BcfPort) O(BsfPort) O(BtfscPort) O(BtfssPort) O(Retfie)     \
    S(Movlw) S(Iorlw) S(Andlw) S(Xorlw) S(Sublw) S(Addlw) T(Retlw) T(Goto) T(Call) T(Return)

enum FastKind : std::uint8_t {
#define ZORVIK_ENUM(name) kF##name,
    ZORVIK_FAST_KINDS(ZORVIK_ENUM, ZORVIK_ENUM, ZORVIK_ENUM)
#undef ZORVIK_ENUM
    kFastKinds
};

#define ZORVIK_YES(name) true,
#define ZORVIK_NO(name) false,
constexpr bool kStraight[kFastKinds] = {ZORVIK_FAST_KINDS(ZORVIK_YES, ZORVIK_NO, ZORVIK_NO)};
constexpr bool kEndsBlock[kFastKinds] = {ZORVIK_FAST_KINDS(ZORVIK_NO, ZORVIK_YES, ZORVIK_NO)};
#undef ZORVIK_YES
#undef ZORVIK_NO
// The most cycles a block ending in a T kind takes after its straight words, and the most
// straight words in one block (so that its need fits a byte; a longer stretch is cut).
constexpr int kEndCycles = 2, kBlockWords = 250;
static_assert(kFIncfszF - kFSubwfW == 2 * (kIncfsz - kSubwf) + 1 && kBtfss - kBcf == 3);

// STATUS bits.
constexpr std::uint8_t kC = 0x01, kDC = 0x02, kZ = 0x04, kPD = 0x08, kTO = 0x10, kRP0 = 0x20;
// INTCON bits.
constexpr std::uint8_t kGIE = 0x80, kEEIE = 0x40, kT0IF = 0x04, kINTF = 0x02, kRBIF = 0x01;
// EECON1 bits.
constexpr std::uint8_t kEEIF = 0x10, kWRERR = 0x08, kWREN = 0x04, kWR = 0x02, kRD = 0x01;
// OPTION bits.
constexpr std::uint8_t kRBPU = 0x80, kINTEDG = 0x40, kT0CS = 0x20, kT0SE = 0x10, kPSA = 0x08;
// Configuration word: watchdog enable.
constexpr std::uint16_t kWDTE = 0x0004;

// A write to TMR0 holds the count for the next two instruction cycles. The data sheet's timing
// figure reads the new value in the three cycles after the writing one and the next count in
// the fourth; gpsim counts again from the third.
constexpr std::uint64_t kTmr0WriteHold = 3, kTmr0WriteHoldGpsim = 2;

constexpr std::uint8_t kCDZ = kC | kDC | kZ;

constexpr std::uint8_t ZeroFlag(std::uint8_t r) { return r == 0 ? kZ : 0; }

// C, DC and Z of a + b (ADDWF, ADDLW).
constexpr std::uint8_t AddFlags(std::uint8_t a, std::uint8_t b) {
    const unsigned s = a + b;
    return static_cast<std::uint8_t>((s > 0xFF ? kC : 0) | (((a & 0xF) + (b & 0xF)) > 0xF ? kDC : 0) |
                                     ZeroFlag(static_cast<std::uint8_t>(s)));
}

// C, DC and Z of a - b (SUBWF f - W, SUBLW k - W): C and DC are set when nothing is borrowed.
constexpr std::uint8_t SubFlags(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>((a >= b ? kC : 0) | ((a & 0xF) >= (b & 0xF) ? kDC : 0) |
                                     ZeroFlag(static_cast<std::uint8_t>(a - b)));
}

constexpr bool IsGpr(std::uint8_t f) { return f >= 0x0C && f < 0x50; }

// The eight-level return stack is circular: a ninth push overwrites the first, and a pop on an
// empty stack reads what is there. `depth` counts what a program could still pop (0-8).
void PushOn(std::array<std::uint16_t, 8>& stack, std::uint8_t& sp, std::uint8_t& depth,
            std::uint16_t value) {
    stack[sp] = value;
    sp = (sp + 1) & 7;
    if (depth < 8) ++depth;
}

std::uint16_t PopFrom(const std::array<std::uint16_t, 8>& stack, std::uint8_t& sp,
                      std::uint8_t& depth) {
    sp = (sp - 1) & 7;
    if (depth > 0) --depth;
    return stack[sp];
}

}  // namespace

Pic16F84A::FastOp Pic16F84A::DecodeFast(const Op& op) {
    FastOp fast;
    fast.k = op.k & 0x3FF;   // PCLATH<4:3> select pages beyond the 84A's 1K words
    fast.m = static_cast<std::uint8_t>(op.k);
    const bool gpr = IsGpr(op.f), port = op.f == 0x05 || op.f == 0x06;
    if (gpr) fast.f = static_cast<std::uint8_t>(op.f - 0x0C);
    if (port) fast.f = op.f;
    auto kind = [&](FastKind k) {
        fast.kind = k;
        return fast;
    };
    switch (op.kind) {
    case kNop: return kind(kFNop);
    case kClrw: return kind(kFClrw);
    case kMovwf:
        if (gpr) return kind(kFMovwf);
        if (port) return kind(kFMovwfPort);
        switch (op.f) {
        case 0x02: return kind(kFMovwfPcl);
        case 0x03: return kind(kFMovwfStatus);
        case 0x0A: return kind(kFMovwfPclath);
        default: return kind(kFGeneric);
        }
    case kClrf: return kind(gpr ? kFClrf : op.f == 0x03 ? kFClrfStatus : kFGeneric);
    case kSubwf: case kDecf: case kIorwf: case kAndwf: case kXorwf: case kAddwf: case kMovf:
    case kComf: case kIncf: case kDecfsz: case kRrf: case kRlf: case kSwapf: case kIncfsz:
        if (gpr) return kind(static_cast<FastKind>(kFSubwfW + 2 * (op.kind - kSubwf) + op.arg));
        if (op.arg == 0 && op.kind == kMovf)
            return kind(port ? kFMovfPortW : op.f == 0x03 ? kFMovfStatusW : kFGeneric);
        if (op.arg == 0 && op.kind == kSwapf && op.f == 0x03) return kind(kFSwapfStatusW);
        return kind(op.kind == kAddwf && op.f == 0x02 && op.arg ? kFAddwfPcl : kFGeneric);
    case kBcf: case kBsf: case kBtfsc: case kBtfss: {
        const int which = op.kind - kBcf;
        fast.m = static_cast<std::uint8_t>(1u << op.arg);
        if (gpr) return kind(static_cast<FastKind>(kFBcf + which));
        if (port) return kind(static_cast<FastKind>(kFBcfPort + which));
        if (op.f == 0x0B) return kind(static_cast<FastKind>(kFIntconBcf + which));
        if (op.f != 0x03) return kind(kFGeneric);
        if (op.arg == 2) return kind(static_cast<FastKind>(kFZBcf + which));
        // TO and PD are read-only.
        if (op.kind == kBcf || op.kind == kBsf) fast.m &= static_cast<std::uint8_t>(~(kTO | kPD));
        return kind(static_cast<FastKind>(kFStatusBcf + which));
    }
    case kMovlw: return kind(kFMovlw);
    case kIorlw: return kind(kFIorlw);
    case kAndlw: return kind(kFAndlw);
    case kXorlw: return kind(kFXorlw);
    case kSublw: return kind(kFSublw);
    case kAddlw: return kind(kFAddlw);
    case kRetlw: return kind(kFRetlw);
    case kGoto: return kind(kFGoto);
    case kCall: return kind(kFCall);
    case kReturn: return kind(kFReturn);
    case kRetfie: return kind(kFRetfie);
    default: return kind(kFGeneric);   // SLEEP, CLRWDT, OPTION, TRIS
    }
}

Pic16F84A::Op Pic16F84A::Decode(std::uint16_t word) {
    word &= 0x3FFF;
    const auto f = static_cast<std::uint8_t>(word & 0x7F);
    const auto d = static_cast<std::uint8_t>((word >> 7) & 1);
    switch (word >> 12) {
    case 0:
        if ((word & 0x3F80) == 0) {
            switch (word) {
            case 0x0008: return {kReturn, 0, 0, 0};
            case 0x0009: return {kRetfie, 0, 0, 0};
            case 0x0062: return {kOption, 0, 0, 0};
            case 0x0063: return {kSleep, 0, 0, 0};
            case 0x0064: return {kClrwdt, 0, 0, 0};
            case 0x0065: case 0x0066: case 0x0067:
                return {kTris, static_cast<std::uint8_t>(word & 7), 0, 0};
            default: return {kNop, 0, 0, 0};   // NOP and the codes the data sheet leaves out
            }
        }
        if ((word & 0x3F80) == 0x0080) return {kMovwf, f, 1, 0};
        {
            static constexpr std::uint8_t kByOp[16] = {
                kNop, kClrf, kSubwf, kDecf, kIorwf, kAndwf, kXorwf, kAddwf,
                kMovf, kComf, kIncf, kDecfsz, kRrf, kRlf, kSwapf, kIncfsz};
            const unsigned op = (word >> 8) & 0xF;
            if (op == 1 && d == 0) return {kClrw, 0, 0, 0};
            return {kByOp[op], f, d, 0};
        }
    case 1: {
        static constexpr std::uint8_t kByOp[4] = {kBcf, kBsf, kBtfsc, kBtfss};
        return {kByOp[(word >> 10) & 3], f, static_cast<std::uint8_t>((word >> 7) & 7), 0};
    }
    case 2:
        return {(word & 0x0800) ? kGoto : kCall, 0, 0, static_cast<std::uint16_t>(word & 0x7FF)};
    default: {
        const auto k = static_cast<std::uint16_t>(word & 0xFF);
        switch ((word >> 8) & 0xF) {
        case 0: case 1: case 2: case 3: return {kMovlw, 0, 0, k};
        case 4: case 5: case 6: case 7: return {kRetlw, 0, 0, k};
        case 8: return {kIorlw, 0, 0, k};
        case 9: return {kAndlw, 0, 0, k};
        case 10: return {kXorlw, 0, 0, k};
        case 12: case 13: return {kSublw, 0, 0, k};
        case 14: case 15: return {kAddlw, 0, 0, k};
        default: return {kNop, 0, 0, 0};
        }
    }
    }
}

Pic16F84A::Pic16F84A(const PicImage& image, Path path, Timing timing)
    : image_(image), path_(path), gpsimTiming_(timing == Timing::Gpsim) {
    // Most of an image is often erased: that word is decoded once.
    static const Op kErased = Decode(0x3FFF);
    static const FastOp kErasedFast = DecodeFast(kErased);
    for (std::size_t i = 0; i < code_.size(); ++i) {
        const bool erased = image_.program[i] == 0x3FFF;
        code_[i] = erased ? kErased : Decode(image_.program[i]);
        if (path_ != Path::Fast) continue;
        fast_[i] = erased ? kErasedFast : DecodeFast(code_[i]);
        fast_[i].next = static_cast<std::uint16_t>((i + 1) & 0x3FF);
    }
    if (path_ == Path::Fast) {
        fast_[1024].kind = fast_[1025].kind = kFWrap;
        CountBlocks();
    }
    PowerOn();
}

void Pic16F84A::CountBlocks() {
    // A block is a stretch of straight words, cut every kBlockWords words, with the T kind that
    // ends it; it may be entered at any of its words. Each word knows the straight words from
    // it to its block's end and the cycles those and the T kind need.
    for (int start = 0; start < 1024;) {
        int end = start;
        while (end < 1024 && kStraight[fast_[end].kind]) ++end;
        for (int a = start; a < end; ++a) {
            const int cut = start + ((a - start) / kBlockWords + 1) * kBlockWords;
            const int last = std::min(end, cut);
            fast_[a].run = static_cast<std::uint8_t>(last - a);
            fast_[a].need = static_cast<std::uint8_t>(last - a + (last == end && kEndsBlock[fast_[end].kind] ? kEndCycles : 0));
            fast_[a].head = (a - start) % kBlockWords == 0;
        }
        start = std::max(end, start + 1);
    }
}

void Pic16F84A::PowerOn() {
    cycles_ = 0;
    ram_.fill(0);
    stack_.fill(0);
    eeprom_ = image_.eeprom;
    w_ = fsr_ = latchA_ = latchB_ = eedata_ = eeadr_ = 0;
    tmrValue_ = 0;
    eecon1_ = 0;
    status_ = kTO | kPD;
    Reset(ResetKind::PowerOn);
}

void Pic16F84A::Mclr() { Reset(sleeping_ ? ResetKind::MclrAsleep : ResetKind::Mclr); }

void Pic16F84A::Reset(ResetKind kind) {
    switch (kind) {
    case ResetKind::PowerOn: status_ = kTO | kPD; break;
    case ResetKind::Mclr: status_ &= kTO | kPD | kZ | kDC | kC; break;
    case ResetKind::MclrAsleep: status_ = (status_ & (kZ | kDC | kC)) | kTO; break;
    // PD tells SLEEP from CLRWDT and power-on; a watchdog reset leaves it (gpsim agrees).
    case ResetKind::Watchdog: status_ &= kPD | kZ | kDC | kC; break;
    }
    // A write that a reset cuts short leaves its cell as it was and says so in WRERR.
    const bool writeCut = (eecon1_ & kWR) != 0 && kind != ResetKind::PowerOn;
    eecon1_ = writeCut ? kWRERR : (kind == ResetKind::PowerOn ? 0 : (eecon1_ & kWRERR));
    eeDone_ = kNever;
    t0ifAt_ = kNever;
    t0ifRaisedFor_ = kNever;
    eeSeq_ = 0;
    pc_ = 0;
    sp_ = 0;
    depth_ = 0;
    pclath_ = 0;
    intcon_ &= kind == ResetKind::PowerOn ? 0 : kRBIF;
    irqAt_ = kNever;
    option_ = 0xFF;
    trisA_ = 0x1F;
    trisB_ = 0xFF;
    sleeping_ = false;
    tmrRunning_ = false;   // OPTION 0xFF: TMR0 counts T0CKI edges
    psCount_ = 0;
    tmrBase_ = cycles_;
    wdtStart_ = cycles_;
    UpdatePins(false);
    rbLatched_ = levelB_;
    RecomputeEvent();
}

// ------------------------------------------------------------------------------------ registers

std::uint8_t Pic16F84A::Peek(std::uint8_t a) const {
    const std::uint8_t lo = a & 0x7F;
    if (lo >= 0x0C) return lo < 0x50 ? ram_[lo - 0x0C] : 0;
    const bool bank1 = (a & 0x80) != 0;
    switch (lo) {
    case 0x00: return 0;   // INDF through an FSR that points at INDF
    case 0x01: return bank1 ? option_ : Tmr0();
    case 0x02: return static_cast<std::uint8_t>(pc_);
    case 0x03: return status_;
    case 0x04: return fsr_;
    case 0x05: return bank1 ? trisA_ : levelA_;
    case 0x06: return bank1 ? trisB_ : levelB_;
    case 0x08: return bank1 ? eecon1_ : eedata_;
    case 0x09: return bank1 ? 0 : eeadr_;   // EECON2 is no register
    case 0x0A: return pclath_;
    case 0x0B: return intcon_;
    default: return 0;
    }
}

std::uint8_t Pic16F84A::FileSfr(std::uint8_t addr, bool bank1) const {
    const std::uint8_t a = (addr & 0x7F) | (bank1 ? 0x80 : 0);
    return Peek((a & 0x7F) == 0 ? fsr_ : a);
}

void Pic16F84A::PortWrite(std::uint8_t a, std::uint8_t v) {
    const bool bank1 = (a & 0x80) != 0, portA = (a & 0x7F) == 0x05;
    std::uint8_t& reg = portA ? (bank1 ? trisA_ : latchA_) : (bank1 ? trisB_ : latchB_);
    const auto value = static_cast<std::uint8_t>(portA ? v & 0x1F : v);
    // The pins are worked out again on every change of what they follow (latches, TRIS, OPTION,
    // the outside), and an RB7:RB4 mismatch has raised RBIF on every change of the levels and of
    // INTCON: a write that leaves its register as it was changes nothing of them.
    if (reg != value) {
        reg = value;
        UpdatePins(true);
    }
    if (!portA && !bank1) rbLatched_ = levelB_;   // writing PORTB ends a change-interrupt mismatch too
}

std::uint8_t Pic16F84A::ReadSfr(std::uint8_t a) {
    return a == 0x05 || a == 0x06 ? ReadPort(a) : Peek(a);
}

void Pic16F84A::WriteSfr(std::uint8_t a, std::uint8_t v) {
    const std::uint8_t lo = a & 0x7F;
    if (lo >= 0x0C) {
        if (lo < 0x50) ram_[lo - 0x0C] = v;
        return;
    }
    const bool bank1 = (a & 0x80) != 0;
    switch (lo) {
    case 0x01:
        if (bank1) OptionWrite(v); else Tmr0Write(v);
        break;
    case 0x02:
        pc_ = static_cast<std::uint16_t>(((pclath_ << 8) | v) & 0x3FF);
        extraCycle_ = 1;
        break;
    case 0x03: status_ = (status_ & (kTO | kPD)) | (v & ~(kTO | kPD)); break;
    case 0x04: fsr_ = v; break;
    case 0x05: case 0x06: PortWrite(a, v); break;
    case 0x08:
        if (bank1) EeconWrite(v); else eedata_ = v;
        break;
    case 0x09:
        if (!bank1) {
            eeadr_ = v;
        } else if (v == 0x55) {
            eeSeq_ = 1;
        } else {
            eeSeq_ = (v == 0xAA && eeSeq_ == 1) ? 2 : 0;
        }
        break;
    case 0x0A: pclath_ = v & 0x1F; break;
    case 0x0B: IntconWrite(v); break;
    default: break;   // INDF onto itself, the unimplemented 0x07
    }
}

void Pic16F84A::IntconWrite(std::uint8_t v) {
    // The system code switches GIE off and on again around every round it looks at the world:
    // only a write that makes an interrupt pending or ends one needs Irq.
    const bool before = (intcon_ & kGIE) && WakePending();
    intcon_ = v;
    RbMismatch();
    if (((intcon_ & kGIE) && WakePending()) != before) Irq(cycles_ + 1);
}

void Pic16F84A::EeconWrite(std::uint8_t v) {
    // RD and WR can only be set by the program; the hardware clears them.
    eecon1_ = (eecon1_ & (kWR | kRD)) | (v & (kEEIF | kWRERR | kWREN));
    Irq(cycles_ + 1);
    if (v & kRD) eedata_ = eeprom_[eeadr_ & 0x3F];
    if ((v & kWR) && !(eecon1_ & kWR) && (eecon1_ & kWREN) && eeSeq_ == 2) {
        eecon1_ |= kWR;
        eeWriteAddr_ = eeadr_ & 0x3F;
        eeWriteData_ = eedata_;
        eeDone_ = cycles_ + kEepromWriteCycles;
        RecomputeEvent();
    }
    eeSeq_ = 0;
}

// ----------------------------------------------------------------------------------------- TMR0

std::uint8_t Pic16F84A::Tmr0() const {
    if (!tmrRunning_ || cycles_ < tmrBase_) return tmrValue_;
    const std::uint64_t n = cycles_ - tmrBase_;
    if (option_ & kPSA) return static_cast<std::uint8_t>(tmrValue_ + n);
    return static_cast<std::uint8_t>(tmrValue_ + (psCount_ + n) / Prescale());
}

void Pic16F84A::Tmr0Rebase() {
    if (cycles_ >= tmrOverflow_) Tmr0Wrap();   // a wrap in this very cycle still raises T0IF
    if (!tmrRunning_ || cycles_ <= tmrBase_) return;
    const std::uint64_t n = cycles_ - tmrBase_;
    if (option_ & kPSA) {
        tmrValue_ = static_cast<std::uint8_t>(tmrValue_ + n);
    } else {
        const std::uint64_t total = psCount_ + n;
        tmrValue_ = static_cast<std::uint8_t>(tmrValue_ + total / Prescale());
        psCount_ = static_cast<unsigned>(total % Prescale());
    }
    tmrBase_ = cycles_;
}

void Pic16F84A::Tmr0Write(std::uint8_t v) {
    if (cycles_ >= tmrOverflow_) Tmr0Wrap();
    tmrValue_ = v;
    if (!(option_ & kPSA)) psCount_ = 0;   // a write clears the prescaler assigned to TMR0
    tmrBase_ = cycles_ + (gpsimTiming_ ? kTmr0WriteHoldGpsim : kTmr0WriteHold);
    RecomputeEvent();
}

void Pic16F84A::Tmr0Tick() {
    const unsigned p = (option_ & kPSA) ? 1 : Prescale();
    if (++psCount_ < p) return;
    psCount_ = 0;
    if (++tmrValue_ == 0) intcon_ |= kT0IF;   // UpdatePins notes the interrupt
}

void Pic16F84A::OptionWrite(std::uint8_t v) {
    Tmr0Rebase();
    const std::uint8_t old = option_;
    option_ = v;
    if ((old ^ v) & kPSA) psCount_ = 0;
    else if (!(v & kPSA)) psCount_ %= Prescale();
    const bool running = !(v & kT0CS) && !sleeping_;
    if (running && !tmrRunning_) tmrBase_ = std::max(tmrBase_, cycles_);
    tmrRunning_ = running;
    UpdatePins(true);   // RBPU
    RecomputeEvent();
}

// --------------------------------------------------------------------------- events and pins

void Pic16F84A::RecomputeEvent() {
    tmrOverflow_ = kNever;
    if (tmrRunning_) {
        const std::uint64_t p = (option_ & kPSA) ? 1 : Prescale();
        tmrOverflow_ = tmrBase_ + (256 - tmrValue_) * p - psCount_;
    }
    // The timer clock that takes TMR0 from FFh to 00h raises T0IF at once, three oscillator
    // periods before the register rolls over: the data sheet's figure shows T0IF in the cycle
    // before TMR0 reads 00h. (gpsim raises it the cycle after; Tmr0Wrap schedules that.)
    if (!gpsimTiming_)
        t0ifAt_ = tmrOverflow_ != kNever && t0ifRaisedFor_ != tmrOverflow_ ? tmrOverflow_ - 1 : kNever;
    std::uint64_t next = std::min(tmrOverflow_, std::min(t0ifAt_, eeDone_));
    if (image_.config & kWDTE) next = std::min(next, wdtStart_ + WatchdogPeriod());
    nextEvent_ = next;
    attention_ = 0;
}

bool Pic16F84A::WakePending() const {
    return (intcon_ & (intcon_ >> 3) & 0x07) != 0 ||
           ((intcon_ & kEEIE) && (eecon1_ & kEEIF));
}

void Pic16F84A::Wake() {
    sleeping_ = false;
    // The instruction after SLEEP was fetched before the chip slept: it runs first, then the
    // interrupt (if GIE) takes its call, as one sampled in that instruction's cycle.
    if (irqAt_ != kNever) ScheduleInterrupt(gpsimTiming_ ? cycles_ + 1 : cycles_);
    tmrBase_ = std::max(tmrBase_, cycles_);
    tmrRunning_ = !(option_ & kT0CS);
    RecomputeEvent();
}

void Pic16F84A::Tmr0Wrap() {
    // TMR0 reads 0 from the wrap on (gpsim's T0IF shows one cycle later).
    tmrValue_ = 0;
    psCount_ = 0;
    tmrBase_ = tmrOverflow_;
    if (gpsimTiming_) t0ifAt_ = tmrOverflow_ + 1;
    // (Every caller works out the next event afterwards.)
}

void Pic16F84A::RaiseT0if() {
    if (cycles_ < t0ifAt_) return;
    intcon_ |= kT0IF;
    Irq(t0ifAt_);
    t0ifRaisedFor_ = tmrOverflow_;
    t0ifAt_ = kNever;
}

void Pic16F84A::Irq(std::uint64_t due) {
    const std::uint64_t before = irqAt_;
    // Once sampled, an interrupt is taken: the instruction running in the sampling cycle may
    // clear GIE or the flag, the forced call comes all the same (the data sheet's reason for
    // clearing GIE in a loop). gpsim starts no instruction in that cycle.
    if (!gpsimTiming_ && irqAt_ != kNever && irqAt_ <= cycles_ + 1) return;
    if (!(intcon_ & kGIE) || !WakePending()) irqAt_ = kNever;
    else if (irqAt_ == kNever) ScheduleInterrupt(due);
    // The stretch runs up to the pending interrupt: only a change of it ends the stretch here.
    if (irqAt_ != before) attention_ = 0;
}

void Pic16F84A::ScheduleInterrupt(std::uint64_t due) {
    if (gpsimTiming_) {
        // gpsim: no instruction starts in the cycle it is due; the forced call takes that one.
        irqAt_ = due;
        irqEntry_ = due + 1;
    } else {
        // The data sheet's INT pin and TMR0 interrupt figures: the instruction that runs in the
        // cycle that samples the interrupt completes (its second cycle, if any, overlapping the
        // forced call), two dummy cycles follow, and 0004h runs in the third cycle after.
        irqAt_ = due + 1;
        irqEntry_ = due + 3;
    }
    attention_ = 0;
}

void Pic16F84A::Events() {
    while (cycles_ >= nextEvent_) {
        RaiseT0if();   // the data sheet's, ahead of the wrap
        if (cycles_ >= tmrOverflow_) Tmr0Wrap();
        RaiseT0if();   // gpsim's, after it
        if (cycles_ >= eeDone_) {
            eeprom_[eeWriteAddr_] = eeWriteData_;
            eecon1_ = (eecon1_ & ~kWR) | kEEIF;
            Irq(eeDone_);
            eeDone_ = kNever;
        }
        if ((image_.config & kWDTE) && cycles_ >= wdtStart_ + WatchdogPeriod()) {
            if (sleeping_) {
                status_ &= ~(kTO | kPD);
                wdtStart_ = cycles_;
                Wake();
            } else {
                Reset(ResetKind::Watchdog);
            }
        }
        RecomputeEvent();
    }
    if (sleeping_ && WakePending()) Wake();
}

void Pic16F84A::RbMismatch() {
    // While an RB7:RB4 input differs from its latched level the flag keeps rising.
    if ((levelB_ ^ rbLatched_) & trisB_ & 0xF0) intcon_ |= kRBIF;
}

void Pic16F84A::UpdatePins(bool fromChip, std::uint64_t at) {
    const std::uint8_t flagsBefore = intcon_;
    // RA4 is open drain: it only pulls low.
    const auto oa = static_cast<std::uint8_t>(~trisA_ & ~(latchA_ & 0x10) & 0x1F);
    const auto ob = static_cast<std::uint8_t>(~trisB_);
    const auto la = static_cast<std::uint8_t>(((latchA_ & oa) | (extA_ & extDrivenA_ & ~oa)) & 0x1F);
    const auto pull = static_cast<std::uint8_t>((option_ & kRBPU) ? 0 : ~ob & ~extDrivenB_);
    const auto lb = static_cast<std::uint8_t>((latchB_ & ob) | (extB_ & extDrivenB_ & ~ob) | pull);
    // What the chip drives changed (not just an input's pull-up): the world has to look.
    if (fromChip && ((oa ^ outA_) | (ob ^ outB_) | ((la & oa) ^ (levelA_ & outA_)) |
                     ((lb & ob) ^ (levelB_ & outB_))) != 0) {
        pinChanged_ = true;
        if (stopOnPins_) attention_ = 0;
        pinChangeCycle_ = cycles_;
    }
    // Edges: RB0/INT's on the edge INTEDG picks, T0CKI's (RA4) on the one T0SE picks.
    if ((levelB_ ^ lb) & 0x01 && ((lb & 0x01) != 0) == ((option_ & kINTEDG) != 0)) intcon_ |= kINTF;
    const bool t0Edge = (levelA_ ^ la) & 0x10 && ((la & 0x10) != 0) == !(option_ & kT0SE);
    outA_ = oa;
    outB_ = ob;
    levelA_ = la;
    levelB_ = lb;
    if (t0Edge && (option_ & kT0CS)) Tmr0Tick();
    RbMismatch();
    // A flag an instruction raises counts from the end of its first cycle. (Every other change
    // of INTCON has been looked at already: no new flag, no new interrupt.)
    if (intcon_ != flagsBefore) Irq(fromChip ? cycles_ + 1 : at);
}

void Pic16F84A::SetExternal(std::uint8_t aLevels, std::uint8_t aDriven, std::uint8_t bLevels,
                            std::uint8_t bDriven) {
    SetExternal(aLevels, aDriven, bLevels, bDriven, cycles_);
}

void Pic16F84A::SetExternal(std::uint8_t aLevels, std::uint8_t aDriven, std::uint8_t bLevels,
                            std::uint8_t bDriven, std::uint64_t atCycle) {
    // The world tells the chip its inputs after every pin change of the chip's; most change
    // nothing, and the pins, flags and pending interrupt are then all as they were.
    if (extA_ == (aLevels & 0x1F) && extDrivenA_ == (aDriven & 0x1F) && extB_ == bLevels && extDrivenB_ == bDriven)
        return;
    extA_ = aLevels & 0x1F;
    extDrivenA_ = aDriven & 0x1F;
    extB_ = bLevels;
    extDrivenB_ = bDriven;
    UpdatePins(false, std::min(atCycle, cycles_));
    if (sleeping_ && WakePending()) Wake();
}

// ----------------------------------------------------------------------------------- execution

void Pic16F84A::Push(std::uint16_t value) { PushOn(stack_, sp_, depth_, value); }

std::uint16_t Pic16F84A::Pop() { return PopFrom(stack_, sp_, depth_); }

// An arithmetic result that goes to STATUS cannot set Z, DC or C there: the instruction's own
// flags win (CLRF STATUS leaves 000u u1uu).
inline void Pic16F84A::Store(bool toFile, std::uint8_t a, std::uint8_t r, std::uint8_t affected,
                             std::uint8_t flags) {
    if (!toFile) {
        w_ = r;
    } else if ((a & 0x7F) == 0x03) {
        status_ = (status_ & 0x1F) | (r & 0xE0);
    } else {
        Write(a, r);
    }
    status_ = (status_ & ~affected) | flags;
}

// The reference path: every instruction through the general register read and write, as the
// data sheet describes it. Any write may be one to PCL, which moves pc_ and costs a cycle more.
int Pic16F84A::Execute(std::uint16_t& pc) {
    const Op op = code_[pc];
    pc = (pc + 1) & 0x3FF;
    pc_ = pc;
    int cycles = 1;
    // A skip fetches the next word but does not run it: one cycle more.
    const auto skipIf = [&](bool taken) {
        if (!taken) return;
        pc_ = (pc_ + 1) & 0x3FF;
        cycles = 2;
    };
    const auto jump = [&](std::uint16_t to) {
        pc_ = to & 0x3FF;   // PCLATH<4:3> select pages beyond the 84A's 1K words
        cycles = 2;
    };
    switch (op.kind) {
    case kNop: break;
    case kMovwf: Write(Address(op.f), w_); break;
    case kClrw: w_ = 0; status_ |= kZ; break;
    case kClrf: Store(true, Address(op.f), 0, kZ, kZ); break;
    case kSubwf: {
        const std::uint8_t a = Address(op.f), f = Read(a);
        Store(op.arg, a, static_cast<std::uint8_t>(f - w_), kCDZ, SubFlags(f, w_));
        break;
    }
    case kAddwf: {
        const std::uint8_t a = Address(op.f), f = Read(a);
        Store(op.arg, a, static_cast<std::uint8_t>(f + w_), kCDZ, AddFlags(f, w_));
        break;
    }
#define ZORVIK_ALU_Z(kind, expr)                                 \
    case kind: {                                                 \
        const std::uint8_t a = Address(op.f), f = Read(a);       \
        const auto r = static_cast<std::uint8_t>(expr);          \
        Store(op.arg, a, r, kZ, ZeroFlag(r));                    \
        break;                                                   \
    }
    ZORVIK_ALU_Z(kDecf, f - 1)
    ZORVIK_ALU_Z(kIorwf, f | w_)
    ZORVIK_ALU_Z(kAndwf, f & w_)
    ZORVIK_ALU_Z(kXorwf, f ^ w_)
    ZORVIK_ALU_Z(kMovf, f)
    ZORVIK_ALU_Z(kComf, ~f)
    ZORVIK_ALU_Z(kIncf, f + 1)
#undef ZORVIK_ALU_Z
    case kDecfsz: case kIncfsz: {
        const std::uint8_t a = Address(op.f), f = Read(a);
        const auto r = static_cast<std::uint8_t>(op.kind == kDecfsz ? f - 1 : f + 1);
        if (op.arg) Write(a, r); else w_ = r;
        skipIf(r == 0);
        break;
    }
    case kRrf: case kRlf: {
        const std::uint8_t a = Address(op.f), f = Read(a);
        const std::uint8_t c = status_ & kC;
        const auto r = static_cast<std::uint8_t>(op.kind == kRrf ? (f >> 1) | (c << 7)
                                                                 : (f << 1) | c);
        const std::uint8_t carry = op.kind == kRrf ? (f & 1) : (f >> 7);
        Store(op.arg, a, r, kC, carry ? kC : 0);
        break;
    }
    case kSwapf: {
        const std::uint8_t a = Address(op.f), f = Read(a);
        const auto r = static_cast<std::uint8_t>((f << 4) | (f >> 4));
        if (op.arg) Write(a, r); else w_ = r;
        break;
    }
    case kBcf: case kBsf: {
        const std::uint8_t a = Address(op.f), f = Read(a);
        const auto m = static_cast<std::uint8_t>(1u << op.arg);
        Write(a, op.kind == kBsf ? (f | m) : (f & ~m));
        break;
    }
    case kBtfsc: case kBtfss: {
        const bool set = (Read(Address(op.f)) >> op.arg) & 1;
        skipIf(set == (op.kind == kBtfss));
        break;
    }
    case kCall: Push(pc); jump(op.k); break;
    case kGoto: jump(op.k); break;
    case kMovlw: w_ = static_cast<std::uint8_t>(op.k); break;
    case kRetlw: w_ = static_cast<std::uint8_t>(op.k); jump(Pop()); break;
    case kReturn: jump(Pop()); break;
    case kRetfie:
        jump(Pop());
        intcon_ |= kGIE;
        // An interrupt still due is taken at once: its forced call overlaps the second cycle.
        Irq(cycles_ + 1);
        break;
    case kIorlw: w_ |= op.k; status_ = (status_ & ~kZ) | ZeroFlag(w_); break;
    case kAndlw: w_ &= op.k; status_ = (status_ & ~kZ) | ZeroFlag(w_); break;
    case kXorlw: w_ ^= op.k; status_ = (status_ & ~kZ) | ZeroFlag(w_); break;
    case kSublw: {
        const auto k = static_cast<std::uint8_t>(op.k);
        status_ = (status_ & ~kCDZ) | SubFlags(k, w_);
        w_ = static_cast<std::uint8_t>(k - w_);
        break;
    }
    case kAddlw: {
        const auto k = static_cast<std::uint8_t>(op.k);
        status_ = (status_ & ~kCDZ) | AddFlags(k, w_);
        w_ = static_cast<std::uint8_t>(k + w_);
        break;
    }
    case kClrwdt:
        wdtStart_ = cycles_ + 1;
        status_ |= kTO | kPD;
        RecomputeEvent();
        break;
    case kSleep:
        // An enabled interrupt flag already up makes SLEEP a NOP: the watchdog is not cleared,
        // TO and PD stay as they are.
        if (WakePending()) break;
        wdtStart_ = cycles_ + 1;
        status_ = (status_ | kTO) & ~kPD;
        cycles_ += 1;
        Tmr0Rebase();
        tmrRunning_ = false;
        sleeping_ = true;
        attention_ = 0;
        RecomputeEvent();
        return 1;
    case kOption: OptionWrite(w_); break;
    case kTris:
        if (op.f == 5) Write(0x85, w_);
        else if (op.f == 6) Write(0x86, w_);
        break;
    }
    pc = pc_;
    cycles += extraCycle_;
    cycles_ += static_cast<std::uint64_t>(cycles);
    return cycles;
}

// The fast path: threaded code, one handler per kind, each ending in its own jump to the next
// instruction's handler (so the host's branch predictor learns the program's own sequences).
// The program counter is the position in fast_; W, STATUS, PCLATH, the stack pointer and the
// cycle counter live in locals. Whatever the fast kinds do not cover, the reference path runs,
// with the locals written back around it. The stretch ends at the first instruction boundary at
// or past attention_.
void Pic16F84A::RunFast() {
    // Each kind's handler, and the one that runs it inside a block already counted.
    static const void* const kGo[kFastKinds] = {
#define ZORVIK_LABEL(name) &&L##name,
        ZORVIK_FAST_KINDS(ZORVIK_LABEL, ZORVIK_LABEL, ZORVIK_LABEL)
#undef ZORVIK_LABEL
    };
    static const void* const kInBlock[kFastKinds] = {
#define ZORVIK_COUNTED(name) &&U##name,
#define ZORVIK_LABEL(name) &&L##name,
        ZORVIK_FAST_KINDS(ZORVIK_COUNTED, ZORVIK_COUNTED, ZORVIK_LABEL)
#undef ZORVIK_COUNTED
#undef ZORVIK_LABEL
    };
    if (!fastLinked_) {
        for (FastOp& op : fast_) {
            op.go = kGo[op.kind];
            op.inBlock = op.head ? op.go : kInBlock[op.kind];
        }
        fastLinked_ = true;
    }
    const FastOp* const base = fast_.data();
    std::uint8_t* const ram = ram_.data();
    const FastOp* ip = base + pc_;
    // Z lives apart from STATUS, as the value whose zero it tells (most instructions set it):
    // z == 0 is Z set; status's own Z bit means nothing in between.
    std::uint8_t w = 0, status = 0, z = 0, pclath = 0, sp = 0, depth = 0;
    // (Macros, not lambdas, here: a build with sanitizers would call those, on every
    // instruction the fast path hands to the reference path.)
#define ZORVIK_STATUS() static_cast<std::uint8_t>((status & ~kZ) | ZeroFlag(z))
    // The chip's registers into the locals, and back.
#define ZORVIK_LOAD()                  \
    do {                               \
        w = w_;                        \
        status = status_;              \
        z = (status_ & kZ) ? 0 : 1;    \
        pclath = pclath_;              \
        sp = sp_;                      \
        depth = depth_;                \
    } while (0)
#define ZORVIK_STORE()                                             \
    do {                                                           \
        pc_ = static_cast<std::uint16_t>((ip - base) & 0x3FF);     \
        w_ = w;                                                    \
        status_ = ZORVIK_STATUS();                                     \
        pclath_ = pclath;                                          \
        sp_ = sp;                                                  \
        depth_ = depth;                                            \
    } while (0)
    ZORVIK_LOAD();
    // The cycles left to attention_ count down; the cycle counter is mark - left.
    std::int64_t left = 0;
    std::uint64_t mark = 0;
#define ZORVIK_BUDGET()                                                                     \
    do {                                                                                    \
        const std::uint64_t ahead = attention_ > cycles_ ? attention_ - cycles_ : 0;        \
        left = static_cast<std::int64_t>(std::min<std::uint64_t>(ahead, INT64_MAX / 2));    \
        mark = cycles_ + static_cast<std::uint64_t>(left);                                  \
    } while (0)
    ZORVIK_BUDGET();
    // Around a call into the rest of the chip: the cycle counter it sees (the instruction's
    // first cycle), and attention_ as the call left it.
#define ZORVIK_SYNC() (cycles_ = mark - static_cast<std::uint64_t>(left))
#define ZORVIK_RELOAD() ZORVIK_BUDGET()
    // A call that leaves the cycle counter as it is: the budget stands unless attention_ moved.
#define ZORVIK_CALL(...)                                \
    do {                                                \
        ZORVIK_SYNC();                                  \
        const std::uint64_t seen = attention_;          \
        __VA_ARGS__;                                    \
        if (attention_ != seen) ZORVIK_RELOAD();        \
    } while (0)

    // Inside a block whose cycles were counted at its start (`counted`, set in the U handlers),
    // an instruction goes on without a look at the budget.
    constexpr bool counted = false;
#define ZORVIK_NEXT(n)                          \
    do {                                        \
        left -= (n);                            \
        if (!counted && left <= 0) goto stop;   \
        goto *ip->go;                           \
    } while (0)
#define ZORVIK_STEP()   \
    do {                \
        ++ip;           \
        ZORVIK_NEXT(1); \
    } while (0)
#define ZORVIK_SKIP_IF(taken) \
    do {                      \
        if (taken) {          \
            ip += 2;          \
            ZORVIK_NEXT(2);   \
        }                     \
        ZORVIK_STEP();        \
    } while (0)
#define ZORVIK_JUMP(to)     \
    do {                    \
        ip = base + (to);   \
        ZORVIK_NEXT(2);     \
    } while (0)
    // A written PCL's second cycle matters to an interrupt taken right after it (Run looks).
#define ZORVIK_COMPUTED_JUMP(to)            \
    do {                                    \
        ip = base + (to);                   \
        left -= 2;                          \
        if (!counted && left <= 0) {        \
            extraCycle_ = 1;                \
            goto stop;                      \
        }                                   \
        goto *ip->go;                       \
    } while (0)
    // A straight kind: when its block from here (its straight words and the branch that ends
    // it) fits before attention_, the straight words' cycles are counted at once and the words
    // run one after the other without a look.
#define ZORVIK_STRAIGHT(name, ...)                      \
    L##name : if (left <= ip->need) goto S##name;       \
    left -= ip->run;                                    \
    U##name : {__VA_ARGS__} ++ip;                       \
    goto *ip->inBlock;                                  \
    S##name : {__VA_ARGS__} ++ip;                       \
    ZORVIK_NEXT(1);
    // A T kind: on its own, and as the end of a counted block.
#define ZORVIK_END(name, ...)                     \
    L##name : {__VA_ARGS__}                       \
    U##name : {                                   \
        [[maybe_unused]] constexpr bool counted = true; \
        __VA_ARGS__                               \
    }
    // A file-register instruction on a general purpose register, for both destinations.
    // (`flags` sets C and DC within `affected`; `setsZ` whether the result sets Z.)
#define ZORVIK_RAM(name, result, affected, flags, setsZ)                             \
    ZORVIK_STRAIGHT(name##W, const std::uint8_t f = ram[ip->f];                      \
                    const auto r = static_cast<std::uint8_t>(result);                \
                    status = static_cast<std::uint8_t>((status & ~(affected)) | (flags)); \
                    if (setsZ) z = r; w = r;)                                        \
    ZORVIK_STRAIGHT(name##F, const std::uint8_t f = ram[ip->f];                      \
                    const auto r = static_cast<std::uint8_t>(result);                \
                    status = static_cast<std::uint8_t>((status & ~(affected)) | (flags)); \
                    if (setsZ) z = r; ram[ip->f] = r;)
#define ZORVIK_RAM_SKIP(name, result)                                                  \
    ZORVIK_END(name##W, const auto r = static_cast<std::uint8_t>(result); w = r;       \
               ZORVIK_SKIP_IF(r == 0);)                                                \
    ZORVIK_END(name##F, const auto r = static_cast<std::uint8_t>(result); ram[ip->f] = r; \
               ZORVIK_SKIP_IF(r == 0);)

    goto *ip->go;

LGeneric : {
    ZORVIK_STORE();
    ZORVIK_SYNC();
    std::uint16_t pc = pc_;
    Execute(pc);
    ip = base + pc;
    ZORVIK_LOAD();
    ZORVIK_RELOAD();
    if (left <= 0) goto stop;   // extraCycle_ as the instruction left it
    extraCycle_ = 0;
    goto *ip->go;
}
LWrap:
    ip -= 1024;
    goto *ip->go;
    ZORVIK_STRAIGHT(Nop, )
    ZORVIK_STRAIGHT(Clrw, w = 0; z = 0;)
    ZORVIK_STRAIGHT(Movwf, ram[ip->f] = w;)
    ZORVIK_STRAIGHT(Clrf, ram[ip->f] = 0; z = 0;)
    ZORVIK_RAM(Subwf, f - w, kC | kDC, SubFlags(f, w) & (kC | kDC), true)
    ZORVIK_RAM(Addwf, f + w, kC | kDC, AddFlags(f, w) & (kC | kDC), true)
    ZORVIK_RAM(Decf, f - 1, 0, 0, true)
    ZORVIK_RAM(Incf, f + 1, 0, 0, true)
    ZORVIK_RAM(Iorwf, f | w, 0, 0, true)
    ZORVIK_RAM(Andwf, f & w, 0, 0, true)
    ZORVIK_RAM(Xorwf, f ^ w, 0, 0, true)
    ZORVIK_RAM(Movf, f, 0, 0, true)
    ZORVIK_RAM(Comf, ~f, 0, 0, true)
    ZORVIK_RAM(Rrf, (f >> 1) | ((status & kC) << 7), kC, f & 1, false)
    ZORVIK_RAM(Rlf, (f << 1) | (status & kC), kC, f >> 7, false)
    ZORVIK_RAM(Swapf, (f << 4) | (f >> 4), 0, 0, false)
    ZORVIK_RAM_SKIP(Decfsz, ram[ip->f] - 1)
    ZORVIK_RAM_SKIP(Incfsz, ram[ip->f] + 1)
    ZORVIK_STRAIGHT(Bcf, ram[ip->f] &= static_cast<std::uint8_t>(~ip->m);)
    ZORVIK_STRAIGHT(Bsf, ram[ip->f] |= ip->m;)
    ZORVIK_END(Btfsc, ZORVIK_SKIP_IF(!(ram[ip->f] & ip->m));)
    ZORVIK_END(Btfss, ZORVIK_SKIP_IF(ram[ip->f] & ip->m);)
    ZORVIK_STRAIGHT(StatusBcf, status &= static_cast<std::uint8_t>(~ip->m);)
    ZORVIK_STRAIGHT(StatusBsf, status |= ip->m;)
    ZORVIK_END(StatusBtfsc, ZORVIK_SKIP_IF(!(status & ip->m));)
    ZORVIK_END(StatusBtfss, ZORVIK_SKIP_IF(status & ip->m);)
    ZORVIK_STRAIGHT(ZBcf, z = 1;)
    ZORVIK_STRAIGHT(ZBsf, z = 0;)
    ZORVIK_END(ZBtfsc, ZORVIK_SKIP_IF(z != 0);)
    ZORVIK_END(ZBtfss, ZORVIK_SKIP_IF(z == 0);)
LIntconBcf:
    ZORVIK_CALL(IntconWrite(static_cast<std::uint8_t>(intcon_ & ~ip->m)));
    ZORVIK_STEP();
LIntconBsf:
    ZORVIK_CALL(IntconWrite(static_cast<std::uint8_t>(intcon_ | ip->m)));
    ZORVIK_STEP();
    ZORVIK_END(IntconBtfsc, ZORVIK_SKIP_IF(!(intcon_ & ip->m));)
    ZORVIK_END(IntconBtfss, ZORVIK_SKIP_IF(intcon_ & ip->m);)
    ZORVIK_STRAIGHT(MovwfPclath, pclath = w & 0x1F;)
    ZORVIK_END(MovwfPcl, ZORVIK_COMPUTED_JUMP(((pclath << 8) | w) & 0x3FF);)
    // PCL reads as the address of the next instruction.
    ZORVIK_END(AddwfPcl, const auto pcl = static_cast<std::uint8_t>(ip->next);
               status = static_cast<std::uint8_t>((status & ~(kC | kDC)) | (AddFlags(pcl, w) & (kC | kDC)));
               z = static_cast<std::uint8_t>(pcl + w);
               ZORVIK_COMPUTED_JUMP(((pclath << 8) | z) & 0x3FF);)
    // STATUS as a register: TO and PD stay as they are, and a result written there keeps the
    // flags the instruction sets (CLRF STATUS leaves 000u u1uu).
    ZORVIK_STRAIGHT(MovfStatusW, w = z = ZORVIK_STATUS();)
    ZORVIK_STRAIGHT(SwapfStatusW, w = ZORVIK_STATUS(); w = static_cast<std::uint8_t>((w << 4) | (w >> 4));)
    ZORVIK_STRAIGHT(ClrfStatus, status &= 0x1F; z = 0;)
    ZORVIK_STRAIGHT(MovwfStatus, status = static_cast<std::uint8_t>((status & (kTO | kPD)) | (w & ~(kTO | kPD))); z = (w & kZ) ? 0 : 1;)
    // PORTA and PORTB: with RP0 set these are TRISA and TRISB, which the reference path serves.
    // A write may change the pins.
LMovfPortW:
    if (status & kRP0) goto LGeneric;
    w = z = ReadPort(ip->f);
    ZORVIK_STEP();
LMovwfPort:
    if (status & kRP0) goto LGeneric;
    ZORVIK_CALL(PortWrite(ip->f, w));
    ZORVIK_STEP();
LBcfPort:
    if (status & kRP0) goto LGeneric;
    ZORVIK_CALL(PortWrite(ip->f, static_cast<std::uint8_t>(ReadPort(ip->f) & ~ip->m)));
    ZORVIK_STEP();
LBsfPort:
    if (status & kRP0) goto LGeneric;
    ZORVIK_CALL(PortWrite(ip->f, static_cast<std::uint8_t>(ReadPort(ip->f) | ip->m)));
    ZORVIK_STEP();
LBtfscPort:
    if (status & kRP0) goto LGeneric;
    ZORVIK_SKIP_IF(!(ReadPort(ip->f) & ip->m));
LBtfssPort:
    if (status & kRP0) goto LGeneric;
    ZORVIK_SKIP_IF(ReadPort(ip->f) & ip->m);
LRetfie:
    // An interrupt still due is taken at once: its forced call overlaps the second cycle.
    ip = base + PopFrom(stack_, sp, depth);
    intcon_ |= kGIE;
    ZORVIK_CALL(Irq(cycles_ + 1));
    ZORVIK_NEXT(2);
    ZORVIK_STRAIGHT(Movlw, w = ip->m;)
    ZORVIK_STRAIGHT(Iorlw, w = z = w | ip->m;)
    ZORVIK_STRAIGHT(Andlw, w = z = w & ip->m;)
    ZORVIK_STRAIGHT(Xorlw, w = z = w ^ ip->m;)
    ZORVIK_STRAIGHT(Sublw, status = static_cast<std::uint8_t>((status & ~(kC | kDC)) | (SubFlags(ip->m, w) & (kC | kDC))); w = z = static_cast<std::uint8_t>(ip->m - w);)
    ZORVIK_STRAIGHT(Addlw, status = static_cast<std::uint8_t>((status & ~(kC | kDC)) | (AddFlags(ip->m, w) & (kC | kDC))); w = z = static_cast<std::uint8_t>(ip->m + w);)
    ZORVIK_END(Retlw, w = ip->m; ZORVIK_JUMP(PopFrom(stack_, sp, depth));)
    ZORVIK_END(Goto, ZORVIK_JUMP(ip->k);)
    ZORVIK_END(Call, PushOn(stack_, sp, depth, ip->next); ZORVIK_JUMP(ip->k);)
    ZORVIK_END(Return, ZORVIK_JUMP(PopFrom(stack_, sp, depth));)

stop:
    ZORVIK_SYNC();
    ZORVIK_STORE();
#undef ZORVIK_SYNC
#undef ZORVIK_RELOAD
#undef ZORVIK_CALL
#undef ZORVIK_LOAD
#undef ZORVIK_BUDGET
#undef ZORVIK_STATUS
#undef ZORVIK_STORE
#undef ZORVIK_NEXT
#undef ZORVIK_STEP
#undef ZORVIK_SKIP_IF
#undef ZORVIK_JUMP
#undef ZORVIK_COMPUTED_JUMP
#undef ZORVIK_RAM
#undef ZORVIK_STRAIGHT
#undef ZORVIK_END
#undef ZORVIK_RAM_SKIP
}

void Pic16F84A::Interrupt() {
    // The forced call takes the cycle after the one in which the interrupt arose; it overlaps
    // the second cycle of a two-cycle instruction.
    cycles_ = std::max(cycles_, irqEntry_);
    irqAt_ = kNever;
    Push(pc_);
    pc_ = 0x0004;
    intcon_ &= ~kGIE;
    if (cycles_ >= nextEvent_) Events();
}

std::uint64_t Pic16F84A::Run(std::uint64_t untilCycle, bool stopOnPinChange) {
    pinChanged_ = false;
    stopOnPins_ = stopOnPinChange;
    while (cycles_ < untilCycle) {
        // Before the fetch: an interrupt may also have become due from outside, between runs.
        if (irqAt_ <= cycles_) {
            Interrupt();
            continue;
        }
        if (sleeping_) {
            cycles_ = std::max(cycles_, std::min(untilCycle, nextEvent_));
            Events();
            continue;
        }
        if (path_ == Path::Fast) {
            // A stretch of instructions up to the next thing to look at (attention_ says when it
            // ends). A written PCL's second cycle matters only to an interrupt taken right after
            // it, which the stretch's end already leaves to below.
            attention_ = std::min(untilCycle, std::min(nextEvent_, irqAt_));
            RunFast();
        } else {
            // One instruction, then everything is looked at before the next.
            std::uint16_t pc = pc_;
            Execute(pc);
        }
        if (cycles_ >= nextEvent_) Events();
        // A forced call that fits in the last cycle of a branch or skip is done with it; a
        // written PCL takes its second cycle to itself.
        if (irqAt_ <= cycles_) {
            if (extraCycle_) irqEntry_ = std::max(irqEntry_, cycles_ + 1);
            if (irqEntry_ <= cycles_) Interrupt();
        }
        extraCycle_ = 0;
        if (stopOnPinChange && pinChanged_) break;
    }
    return cycles_;
}

int Pic16F84A::Step() {
    const std::uint64_t before = cycles_;
    Run(cycles_ + 1, true);
    return static_cast<int>(cycles_ - before);
}

}  // namespace zorvik::robot
