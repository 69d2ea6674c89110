// The executing side of a PIC16F84A (Microchip DS35007): core, TMR0, watchdog, interrupts, ports
// and data EEPROM, cycle for cycle at one instruction cycle per microsecond (4 MHz crystal).
#pragma once

#include "robot/PicImage.h"

#include <array>
#include <cstdint>
#include <limits>

namespace zorvik::robot {

class Pic16F84A {
public:
    // Two ways to run the same instructions: the fast one (the program translated once into
    // threaded code with the hot registers resolved, run in stretches up to the next thing to
    // look at) and the reference one (each instruction decoded plainly, then every event,
    // interrupt and pin looked at before the next). Both give the same chip, cycle for cycle;
    // the reference is what the fast one is tested against.
    enum class Path { Fast, Reference };
    // Two points that the data sheet's timing figures and gpsim (the peer of the lockstep tests)
    // read differently: when an interrupt's forced call starts and T0IF rises, and how long a
    // write to TMR0 holds the count (docs/robot.md, "Interrupt timing"). The chip follows the
    // figures; the lockstep tests run gpsim's reading, which differs at exactly these points.
    enum class Timing { DataSheet, Gpsim };

    explicit Pic16F84A(const PicImage& image, Path path = Path::Fast,
                       Timing timing = Timing::DataSheet);

    // Power-on reset (data sheet reset values, EEPROM as in the image); a new chip has had one.
    void PowerOn();
    void Mclr();      // reset through MCLR (running or asleep): file registers keep their values

    // Runs instructions until Cycles() >= untilCycle, or, when stopOnPinChange, right after the
    // instruction that changed any pin the chip drives (a PORT or TRIS write, incl. via INDF/FSR).
    // Returns Cycles(). One instruction cycle = 1 us at 4 MHz.
    std::uint64_t Run(std::uint64_t untilCycle, bool stopOnPinChange);
    int Step();   // one instruction (asleep: one cycle of sleep); returns its cycles
    std::uint64_t Cycles() const { return cycles_; }

    // Pins, bit n = RAn / RBn.
    std::uint8_t OutputsA() const { return outA_; }   // pins the chip drives (TRIS 0); RA4 open
    std::uint8_t OutputsB() const { return outB_; }   //   drain counts only while it pulls low
    std::uint8_t LevelsA() const { return levelA_; }  // driven, else external, else pull-up/0
    std::uint8_t LevelsB() const { return levelB_; }
    // The cycle at which the last instruction that changed a driven pin began.
    std::uint64_t PinChangeCycle() const { return pinChangeCycle_; }
    // What outside circuits do: `driven` pins get `levels`; undriven input pins read 0, or 1 on
    // RB with RBPU enabled (weak pull-ups). Edges raise INTF/RBIF as the data sheet says.
    void SetExternal(std::uint8_t aLevels, std::uint8_t aDriven, std::uint8_t bLevels,
                     std::uint8_t bDriven);
    // The same for a change that happened at atCycle, during the last instruction (an edge in
    // the middle of a two-cycle instruction): an interrupt it raises starts no later than it
    // would have on the chip.
    void SetExternal(std::uint8_t aLevels, std::uint8_t aDriven, std::uint8_t bLevels,
                     std::uint8_t bDriven, std::uint64_t atCycle);

    // Inspection (for robotsim --cpu --dump, tests, step lookup).
    std::uint16_t Pc() const { return pc_; }
    std::uint8_t W() const { return w_; }
    // The register as the program would read it (bank1 picks 0x80-0xFF; 0x00 reads through FSR).
    // Reading has none of a program read's side effects (PORTB's change latch stays).
    std::uint8_t File(std::uint8_t addr, bool bank1 = false) const {
        const unsigned gpr = (addr & 0x7Fu) - 0x0Cu;
        return gpr < ram_.size() ? ram_[gpr] : FileSfr(addr, bank1);
    }
    bool Sleeping() const { return sleeping_; }
    int StackDepth() const { return depth_; }   // 0-8: pushes not yet popped, capped at 8
    // Where the last call or interrupt will return to (inside an interrupt: where the main line
    // stands).
    std::uint16_t StackTop() const { return stack_[(sp_ + 7) & 7]; }
    std::uint8_t Eeprom(std::uint8_t addr) const { return eeprom_[addr & 0x3F]; }

    // Time the chip needs for one EEPROM write (data sheet: 4 ms typical) and the watchdog's
    // period without prescaler (18 ms nominal), in instruction cycles.
    static constexpr std::uint64_t kEepromWriteCycles = 4000;
    static constexpr std::uint64_t kWatchdogCycles = 18000;

private:
    // One program word as the reference path decodes it.
    struct Op {
        std::uint8_t kind;
        std::uint8_t f;     // register address (7 bits) or TRIS port
        std::uint8_t arg;   // destination bit (d) or bit number (b)
        std::uint16_t k;    // literal or jump target
    };
    static Op Decode(std::uint16_t word);
    // One program word as the fast path runs it: its handler, and the operand resolved.
    struct alignas(32) FastOp {
        const void* go = nullptr;        // the handler's label in RunFast, set by its first call
        const void* inBlock = nullptr;   // the same inside a block already counted
        std::uint8_t kind = 0;
        std::uint8_t f = 0;              // index into ram_
        std::uint8_t m = 0;              // bit mask, or literal
        std::uint8_t run = 0;            // straight words of the block from here on (RunFast)
        std::uint8_t need = 0;           // cycles left that let the block run without a look
        bool head = false;               // a block starts here even when the word before is straight
        std::uint16_t k = 0;             // jump target
        std::uint16_t next = 0;          // the next word's address (what a CALL pushes)
    };
    void CountBlocks();   // run, need and head of every word
    static FastOp DecodeFast(const Op& op);

    enum class ResetKind { PowerOn, Mclr, MclrAsleep, Watchdog };
    void Reset(ResetKind kind);

    // A program's read and write (with their side effects); the general purpose registers,
    // most of what a program touches, without a call.
    std::uint8_t Read(std::uint8_t addr) {
        const unsigned gpr = (addr & 0x7Fu) - 0x0Cu;
        if (gpr < ram_.size()) return ram_[gpr];
        return (addr & 0x7Fu) == 0x03 ? status_ : ReadSfr(addr);
    }
    void Write(std::uint8_t addr, std::uint8_t value) {
        const unsigned gpr = (addr & 0x7Fu) - 0x0Cu;
        if (gpr < ram_.size()) ram_[gpr] = value;
        else WriteSfr(addr, value);
    }
    std::uint8_t ReadSfr(std::uint8_t addr);
    void PortWrite(std::uint8_t addr, std::uint8_t value);   // PORTA/B, TRISA/B (0x05, 0x86...)
    // PORTA or PORTB (0x05, 0x06) as a program reads it: reading PORTB ends a change-interrupt
    // mismatch.
    std::uint8_t ReadPort(std::uint8_t addr) {
        if (addr == 0x05) return levelA_;
        rbLatched_ = levelB_;
        return levelB_;
    }
    void WriteSfr(std::uint8_t addr, std::uint8_t value);
    std::uint8_t Peek(std::uint8_t addr) const;            // a read without side effects
    std::uint8_t FileSfr(std::uint8_t addr, bool bank1) const;
    // The full 8-bit register address of an instruction's f field: RP0 picks the bank, and
    // INDF stands for the register FSR points at (IRP and RP1 select nothing on the 84A).
    std::uint8_t Address(std::uint8_t f) const {
        return f == 0 ? fsr_ : static_cast<std::uint8_t>(f | ((status_ & 0x20) << 2));
    }
    void Store(bool toFile, std::uint8_t addr, std::uint8_t result, std::uint8_t affected,
               std::uint8_t flags);
    void Push(std::uint16_t value);
    std::uint16_t Pop();
    int Execute(std::uint16_t& pc);   // runs the instruction at pc (== pc_), returns its cycles;
                                      // keeps pc and pc_ equal
    void RunFast();                   // the fast path's stretch, up to attention_
    void IntconWrite(std::uint8_t value);
    void Interrupt();     // vectors to 0x0004
    void Events();        // TMR0 overflow, watchdog, EEPROM write end at their cycles
    void RecomputeEvent();
    // Recomputes pins and their edges; `at` is when an outside change happened.
    void UpdatePins(bool fromChip, std::uint64_t at = 0);
    bool WakePending() const;   // an interrupt flag up together with its enable bit
    void Wake();
    // Notes that an enabled interrupt (GIE included) is due from cycle `due` on: the first cycle
    // whose sampling sees it (the data sheet samples interrupts at the start of each cycle).
    void Irq(std::uint64_t due);
    void ScheduleInterrupt(std::uint64_t due);   // irqAt_ and irqEntry_ for it
    void RaiseT0if();                            // T0IF at t0ifAt_, when that has come
    void RbMismatch();

    // TMR0, counted lazily from the cycle counter while it runs on the instruction clock.
    std::uint8_t Tmr0() const;
    void Tmr0Write(std::uint8_t value);
    void Tmr0Rebase();          // folds the counted cycles into tmrValue_/psCount_
    void Tmr0Tick();            // one edge on T0CKI (RA4)
    void Tmr0Wrap();            // the wrap at tmrOverflow_
    void OptionWrite(std::uint8_t value);
    unsigned Prescale() const { return 2u << (option_ & 7); }
    std::uint64_t WatchdogPeriod() const {
        return (option_ & 0x08) ? kWatchdogCycles << (option_ & 7) : kWatchdogCycles;
    }
    void EeconWrite(std::uint8_t value);

    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    PicImage image_;
    Path path_;
    bool gpsimTiming_;
    std::array<Op, 1024> code_{};
    // Two more entries past the end: running off the last word (or skipping over it) wraps to 0.
    std::array<FastOp, 1026> fast_{};
    bool fastLinked_ = false;
    std::array<std::uint8_t, 68> ram_{};   // 0x0C-0x4F, mirrored at 0x8C-0xCF
    std::array<std::uint16_t, 8> stack_{};
    std::array<std::uint8_t, 64> eeprom_{};
    std::uint8_t sp_ = 0, depth_ = 0;
    std::uint16_t pc_ = 0;
    std::uint8_t w_ = 0, status_ = 0x18, fsr_ = 0, pclath_ = 0, intcon_ = 0, option_ = 0xFF;
    std::uint8_t latchA_ = 0, latchB_ = 0, trisA_ = 0x1F, trisB_ = 0xFF;
    std::uint8_t eedata_ = 0, eeadr_ = 0, eecon1_ = 0, eeSeq_ = 0;
    std::uint8_t eeWriteAddr_ = 0, eeWriteData_ = 0;
    std::uint64_t cycles_ = 0;
    bool sleeping_ = false;

    // TMR0: value and prescaler count at tmrBase_; counts from tmrBase_ on when tmrRunning_.
    std::uint8_t tmrValue_ = 0;
    unsigned psCount_ = 0;
    std::uint64_t tmrBase_ = 0;
    bool tmrRunning_ = true;
    std::uint64_t tmrOverflow_ = kNever;   // cycle at which TMR0 wraps to 0
    std::uint64_t t0ifAt_ = kNever;        // cycle at which that wrap shows in T0IF
    std::uint64_t t0ifRaisedFor_ = kNever; // the wrap whose T0IF has shown (ahead of it)
    std::uint64_t wdtStart_ = 0;
    std::uint64_t eeDone_ = kNever;
    std::uint64_t nextEvent_ = kNever;     // earliest of the above and the watchdog's timeout
    std::uint64_t irqAt_ = kNever;         // no instruction starts from here on, while GIE is set
    std::uint64_t irqEntry_ = 0;           // the service routine's first cycle

    // Pins.
    std::uint8_t extA_ = 0, extDrivenA_ = 0, extB_ = 0, extDrivenB_ = 0;
    std::uint8_t outA_ = 0, outB_ = 0, levelA_ = 0, levelB_ = 0;
    std::uint8_t rbLatched_ = 0;   // PORTB as last read or written, for the change interrupt
    bool pinChanged_ = false;
    bool stopOnPins_ = false;   // the current Run stops on a pin change
    std::uint64_t pinChangeCycle_ = 0;
    int extraCycle_ = 0;   // a write to PCL makes the instruction take a second cycle
    // Run's stretch of instructions ends at the first instruction boundary at or past this
    // cycle. The rule that keeps a stretch exact: whatever an instruction does that Run must look
    // at before the next one (a pin the chip drives changed, the next event or the pending
    // interrupt moved, SLEEP) sets attention_ to 0, so the stretch ends right after it; writes
    // that change none of these (an INTCON write that leaves the pending interrupt as it was)
    // leave it alone.
    std::uint64_t attention_ = 0;
};

}  // namespace zorvik::robot
