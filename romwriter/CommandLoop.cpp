#include "romwriter/CommandLoop.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "programmer/Protocol.h"
#include "romwriter/ObjectFiles.h"

namespace zorvik {

namespace {

constexpr char kBell = '\a';
constexpr const char* kNotFound = "\n\tROM writer not found on any parallel port.\n\n";

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The character at index i of a typed line, NUL past its end (the line is a C string).
char At(const std::string& s, std::size_t i) {
    return i < s.size() ? s[i] : '\0';
}

void PrintReadResult(Device& d, const char* format, int value) {
    std::fprintf(d.out, format, value);
}

// "r"/"R": the three read forms.
void ReadCommand(Session& s, const std::string& line) {
    Device& d = s.device;
    const char form = Lower(At(line, 1));
    if (form == 'p') {
        PrintReadResult(d, " %04x\n", ReadProgramWord(d.link));
    } else if (form == 'd') {
        PrintReadResult(d, " %02x\n", ReadDataByte(d.link) & 0xFF);
    } else if (line.size() <= 2) {
        // "r" with one other character, or "r" alone: the data frame of whatever command the
        // user sent by hand before.
        PrintReadResult(d, " %04x\n", ReadData(d.link));
    }
    if (line[0] == 'R') IncrementAddress(d.link);
}

std::uint16_t WriteValue(Session& s, const char* text) {
    std::uint32_t v = 0;
    if (ScanHex(text, v, 4)) s.LastValue = static_cast<std::uint16_t>(v);
    return s.LastValue;
}

// "w"/"W": program word, data byte or a raw data frame.
void WriteCommand(Session& s, const std::string& line) {
    Device& d = s.device;
    const char form = Lower(At(line, 1));
    // Each waits for the programming cycle as "pw" does, so a command that follows at once (from
    // a file or a pipe) cannot cut the cycle short and spoil the word.
    if (form == 'p') {
        const std::uint16_t v = WriteValue(s, line.c_str() + 2);
        LoadProgramData(d.link, v);
        BeginProgramming(d.link, kConsoleProgram.cycleWaitMs);
        std::fprintf(d.out, "%04x\n", v);
    } else if (form == 'd') {
        const std::uint16_t v = WriteValue(s, line.c_str() + 2);
        LoadDataMemory(d.link, v);
        BeginProgramming(d.link, kConsoleData.cycleWaitMs);
        std::fprintf(d.out, "%02x\n", v & 0xFF);
    } else if (IsHexDigit(At(line, 1))) {
        const std::uint16_t v = WriteValue(s, line.c_str() + 1);
        SendData(d.link, v);
        std::fprintf(d.out, "%04x\n", v);
    } else {
        std::fputc(kBell, d.out);
    }
    if (line[0] == 'W') IncrementAddress(d.link);
}

void ShowHelp(Device& d) {
    // Any line the writer does not know shows it: made once.
    static const std::string help = HelpScreen();
    std::fputs(help.c_str(), d.out);
}

}  // namespace

bool ScanHex(const char*& p, std::uint32_t& value, int width) {
    const char* q = p;
    while (std::isspace(static_cast<unsigned char>(*q))) ++q;
    const int limit = width > 0 ? width : 1 << 30;
    int used = 0;
    bool negative = false;
    if ((*q == '+' || *q == '-') && used < limit) {
        negative = *q == '-';
        ++q;
        ++used;
    }
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && used + 2 < limit && IsHexDigit(q[2])) {
        q += 2;
        used += 2;
    }
    std::uint32_t v = 0;
    int digits = 0;
    while (used < limit && IsHexDigit(*q)) {
        v = v * 16 + static_cast<std::uint32_t>(HexValue(*q));
        ++q;
        ++used;
        ++digits;
    }
    if (digits == 0) return false;
    value = negative ? 0u - v : v;
    p = q;
    return true;
}

std::pair<std::int16_t, std::int16_t> ParseDumpRange(std::string_view argument) {
    const std::string arg(argument);
    std::int16_t start = 0;
    std::int16_t end = 0;
    int read = 0;
    const char* p = arg.c_str();
    std::uint32_t v = 0;
    if (ScanHex(p, v, 0)) {
        start = static_cast<std::int16_t>(v);
        read = 1;
        if (*p == '-') {
            ++p;
            if (ScanHex(p, v, 0)) {
                end = static_cast<std::int16_t>(v);
                read = 2;
            }
        }
    }
    if (read == 0) {
        start = 0;
        end = 1023;
    }
    if (read < 2) {
        if (start < 0) {
            end = static_cast<std::int16_t>(-start);
            start = 0;
        } else if (arg.find('-') != std::string::npos) {
            end = 1023;
        }
    }
    return {start, end};
}

std::string HelpScreen() {
    struct Row {
        const char* left;
        const char* right;
    };
    static constexpr Row kRows[] = {
        {"fr : Read from file", "mp : Program Mode "},
        {"fw : Write into file", "mr : Run Mode "},
        {nullptr, nullptr},
        {"pr : Read  from PIC16F84", nullptr},
        {"pw : Write into PIC16F84", "i  : Increment Address "},
        {nullptr, "c0 : Load Configuration "},
        {"dpXXXX-XXXX :Display Program Memory", "c2 : Load Data for  Program Memory "},
        {"dc : Display Configulation Memory", "c4 : Read Data from Program Memory "},
        {"dd : Display Data Memory", "c6 : Increment Address "},
        {nullptr, "c8 : Begin Programming "},
        {"pi : Initialize PIC16F84", "c3 : Load Data for  Date Memory "},
        {nullptr, "c5 : Read Data from Data Memory "},
        {">  : MS-DOS", "c9 : Bulk Erase P-Memory "},
        {">CMD : MS-DOS Command", "cb : Bulk Erase D-Memory "},
        {nullptr, "rp : Read from P-Memory(c4,read)"},
        {"cd : cd", "rd : Read from D-Memory(c5,read)"},
        {"dir: dir", "wp : Write into P-Memory(c2,write,c8)"},
        {nullptr, "wd : Write into D-Memory(c3,write,c8)"},
        {"q  : Quit", ""},
    };
    std::string text = " " + std::string(75, '_') + "\n";
    for (const Row& row : kRows) {
        std::string field = std::string(" ") + (row.left ? row.left : "");
        field.resize(std::max<std::size_t>(field.size(), 36), ' ');
        text += "|" + field + "|";
        if (row.right) text += std::string("  ") + row.right;
        text += "\n";
    }
    text += " " + std::string(75, '~') + "\n";
    return text;
}

std::optional<int> Dispatch(Session& s, const std::string& typed) {
    Device& d = s.device;
    Console& console = s.console;

    if (typed.size() >= 3 && Lower(typed[0]) == 'd' && Lower(typed[1]) == 'i' &&
        Lower(typed[2]) == 'r') {
        // The interpreter here knows the command only by its lower-case name.
        std::string command = typed;
        command.replace(0, 3, "dir");
        console.RunInterpreter(command);
        return std::nullopt;
    }
    if (typed.size() >= 2 && Lower(typed[0]) == 'c' && Lower(typed[1]) == 'd') {
        if (!console.ChangeDirectory(typed.substr(2))) {
            std::fputc(kBell, d.out);
            // Here the interpreter's "cd" alone goes home instead of naming the directory.
            console.RunInterpreter("pwd");
        }
        return std::nullopt;
    }
    if (!typed.empty() && typed[0] == '>') {
        console.RunInterpreter(typed.substr(1));
        return std::nullopt;
    }

    std::string line;
    std::copy_if(typed.begin(), typed.end(), std::back_inserter(line), [](char c) { return c != ' '; });
    if (line.empty()) return std::nullopt;

    const char second = Lower(At(line, 1));
    const std::string argument = line.size() > 2 ? line.substr(2) : std::string();

    switch (line[0]) {
    case 'c':
    case 'C':
        if (second == '\0') {
            SendCommand(d.link, kCmdLoadConfiguration);
        } else if (IsHexDigit(second)) {
            // Letters go on as hexadecimal digits, so "cb" is command 11 as the help screen has it.
            SendCommand(d.link, HexValue(second));
        } else {
            ShowHelp(d);
        }
        break;
    case 'd':
    case 'D':
        // A dump of what a vanished writer "read" would show no chip at all.
        if (second == 'p') {
            const auto [start, end] = ParseDumpRange(argument);
            if (ReadChip(d)) ShowMemory(d, start, end, kProgramMemory);
        } else if (second == 'c') {
            ShowMemory(d, 0, 7, kConfigMemory);
        } else if (second == 'd') {
            if (ReadChip(d)) ShowMemory(d, 0, 63, kDataMemory);
        } else {
            ShowHelp(d);
        }
        break;
    case 'e':
    case 'E':
    case 'q':
    case 'Q':
        EnterRunMode(d);
        if (!s.ProgramMode) return kExitQuit;
        s.ProgramMode = false;
        std::fputs("RunMode.\n", d.out);
        break;
    case 'f':
    case 'F':
        if (second == 'r') {
            LoadObjectFile(d, argument);
        } else if (second == 'w') {
            SaveObjectFile(d, console, argument);
        } else {
            ShowHelp(d);
        }
        break;
    case 'i':
    case 'I':
        IncrementAddress(d.link);
        break;
    case 'm':
    case 'M':
        if (second == 'p') {
            EnterProgramMode(d);
            s.ProgramMode = true;
            std::fputs("ProgramMode.\n", d.out);
        } else if (second == 'r') {
            EnterRunMode(d);
            s.ProgramMode = false;
            std::fputs("RunMode.\n", d.out);
        } else {
            ShowHelp(d);
        }
        break;
    case 'p':
    case 'P':
        if (second == 'r') {
            ReadChip(d);
        } else if (second == 'w') {
            ProgramChip(d);
        } else if (second == 'i') {
            InitializeChip(d);
        } else {
            ShowHelp(d);
        }
        break;
    case 'r':
    case 'R':
        ReadCommand(s, line);
        break;
    case 'w':
    case 'W':
        WriteCommand(s, line);
        break;
    default:
        ShowHelp(d);
        break;
    }
    return std::nullopt;
}

int RunCommandLoop(Session& s) {
    std::string line;
    for (;;) {
        std::fputc(s.ProgramMode ? '!' : '#', s.device.out);
        s.console.Flush();
        if (!s.ProgramMode) {
            while (!s.console.InputWaiting(0)) {
                // While the chip runs its clock and data lines change together every half
                // second, in either polarity.
                s.device.link.ToggleLines();
                if (s.console.InputWaiting(500)) break;
            }
        }
        const Console::LineStatus read = s.console.ReadLine(line);
        if (read == Console::LineStatus::End) {
            // End of the input: leave the chip running and end as a quit would.
            std::fputc('\n', s.device.out);
            EnterRunMode(s.device);
            return kExitQuit;
        }
        if (read == Console::LineStatus::TooLong) {
            std::fprintf(s.device.out, "Line too long: %zu characters at most. Not run.\n",
                         Console::kMaxLine);
            continue;
        }
        if (auto status = Dispatch(s, line)) return *status;
    }
}

int RunRomWriter(const BuildConfig& build, PortIo& io, Console& console, int argc,
                 const char* const* argv) {
    auto buffers = std::make_unique<ConsoleBuffers>();
    SetInitialContents(*buffers, build.InitialProgramValue);
    std::fill_n(buffers->ProgramBuffer.begin(), 1024, 0x3FFF);
    buffers->DataBuffer.fill(0x3FFF);
    buffers->ConfigBuffer.fill(0x3FFF);

    WriterLink link(io);
    link.PortBase = kNoPort;
    Device d{link, *buffers, build.ProgramSize, console.Out()};

    const char* batchFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '/') {
            batchFile = arg;
            break;
        }
        if (arg[1] == 'N' || arg[1] == 'n') {
            // The writer's helper device of the old system does not exist here.
            std::fputs("0000\n", d.out);
            continue;
        }
        const char* p = arg + 1;
        std::uint32_t port = 0;
        if (ScanHex(p, port, 0)) link.PortBase = static_cast<std::uint16_t>(port);
    }

    if (batchFile) {
        if (!LoadObjectFile(d, batchFile)) return kExitLoadFailed;
        link.PortBase = FindWriter(d);
        if (link.PortBase == kNoPort) {
            std::fputs(kNotFound, d.out);
            return kExitNoWriter;
        }
        switch (ProgramChip(d)) {
        case ProgramResult::Done: return kExitProgrammed;
        case ProgramResult::VerifyFailed: return kExitVerifyFailed;
        case ProgramResult::WrongPart: return kExitWrongPart;
        case ProgramResult::Protected: return kExitProtected;
        case ProgramResult::Lost: return kExitNoWriter;
        }
        return kExitVerifyFailed;
    }

    std::fprintf(d.out, "Zorvik ROM Writer. (%.*s)\n", static_cast<int>(build.BannerTag.size()),
                 build.BannerTag.data());
    link.PortBase = FindWriter(d);
    std::fprintf(d.out, "Port = %04xh\n", link.PortBase);
    if (link.PortBase == kNoPort || link.PortBase == 0) {
        std::fputs(kNotFound, d.out);
        return kExitNotFoundAtStart;
    }
    Session s{build, d, console};
    return RunCommandLoop(s);
}

}  // namespace zorvik
