#include "Fixture.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

int AppTest::endStatus = -1;

void AppTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    startDir = QDir::currentPath();
    exe = Path("zor10");
    WriteFile(exe, "");
    WriteFile(Path("ZOR10V3.AWK"), "# translator\n");
    endStatus = -1;
    EndProcess = [](int status) { endStatus = status; };
    zorvik::SetDialogs(&dialogs);
}

void AppTest::TearDown() {
    form.reset();
    Link.reset();
    io.reset();
    zorvik::SetDialogs(nullptr);
    QDir::setCurrent(startDir);
}

void AppTest::Make(const char* writer) {
    std::string error;
    io = zorvik::MakePortIo(writer, error);
    ASSERT_TRUE(io) << error;
    MakeOver(*io);
}

void AppTest::MakeOver(zorvik::PortIo& backend) {
    form = std::make_unique<TZor10Form1>(backend, exe);
    Zor10Form1 = form.get();
}

void AppTest::WriteFile(const QString& path, const std::string& bytes) const {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string Records(int first, int count, int value) {
    std::string out;
    for (int a = first; a < first + count; a += 8) {
        const int n = std::min(8, first + count - a);
        char line[64];
        std::snprintf(line, sizeof line, ":%02X%04X00", 2 * n, 2 * a);
        std::string rec = line;
        int sum = 2 * n + ((2 * a) >> 8) + ((2 * a) & 0xFF);
        for (int k = 0; k < n; ++k) {
            std::snprintf(line, sizeof line, "%02X%02X", value & 0xFF, (value >> 8) & 0xFF);
            rec += line;
            sum += (value & 0xFF) + ((value >> 8) & 0xFF);
        }
        std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += rec + line;
    }
    return out;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}
