#include "robot/Course.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zorvik::robot {

namespace {

// The built-in courses are written in the file format itself, so they show a teacher how to
// write one and go through the same checks.
struct Builtin {
    std::string_view name;
    std::string_view text;
};

constexpr Builtin kBuiltins[] = {
    {"box",
     "# A walled box\n"
     "size 1800 1200\n"
     "border\n"
     "start 300 600 0\n"},
    {"open",
     "# An open floor: nothing stops the robot\n"
     "size 3000 3000\n"
     "start 1500 1500 90\n"},
    {"corridor",
     "# A corridor 400 mm wide that turns twice\n"
     "size 2000 1200\n"
     "border\n"
     "wall 0 400 1600 400\n"
     "wall 400 800 2000 800\n"
     "start 200 200 0\n"},
    {"room",
     "# A room with furniture and one box to push around\n"
     "size 2400 1800\n"
     "border\n"
     "block 600 400 300 200\n"
     "block 1500 1000 250 250\n"
     "block 400 1200 200 300\n"
     "obstacle 1800 300 200 200\n"
     "start 1200 200 90\n"},
};

std::string_view TrimComment(std::string_view line) {
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    return line;
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool Number(std::string_view word, double& value) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size() && std::isfinite(value) &&
           std::fabs(value) <= kMaxCourseSide;
}

struct Reader {
    Course& course;
    std::string& error;
    int lineNo = 0;
    bool haveSize = false, haveBorder = false, haveStart = false, haveTitle = false;
    int startLine = 0, goalLine = 0;

    bool Fail(const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    }

    bool Numbers(const std::vector<std::string_view>& words, std::size_t count, double* out) {
        if (words.size() != count + 1)
            return Fail("\"" + std::string(words[0]) + "\" needs " + std::to_string(count) + " numbers");
        for (std::size_t i = 0; i < count; ++i)
            if (!Number(words[i + 1], out[i]))
                return Fail("\"" + std::string(words[i + 1]) + "\" is not a number of millimetres or degrees");
        return true;
    }

    std::size_t Items() const { return course.walls.size() + course.blocks.size() + course.obstacles.size(); }

    // The first line that holds a comment alone names the course.
    void Title(std::string_view raw) {
        const std::vector<std::string_view> words = Words(raw);
        if (haveTitle || words.empty() || words[0].front() != '#') return;
        haveTitle = true;
        std::string_view title = raw.substr(raw.find('#') + 1);
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        while (!title.empty() && blank(title.front())) title.remove_prefix(1);
        while (!title.empty() && blank(title.back())) title.remove_suffix(1);
        course.title = std::string(title);
    }

    bool Line(std::string_view raw) {
        // Said before anything quotes the line: a message would end at the NUL.
        if (raw.find('\0') != std::string_view::npos) return Fail("a NUL byte: this is no course file's text");
        Title(raw);
        const std::vector<std::string_view> words = Words(TrimComment(raw));
        if (words.empty()) return true;
        const std::string_view word = words[0];
        double v[4];
        if (word != "size" && word != "start" && word != "goal" && !haveSize)
            return Fail("\"size\" must come first");
        if (Items() >= kMaxCourseItems) return Fail("too many walls and blocks");
        if (word == "size") {
            if (haveSize) return Fail("\"size\" given twice");
            if (!Numbers(words, 2, v)) return false;
            if (v[0] <= 0 || v[1] <= 0) return Fail("the floor's width and height must be above 0");
            course.width = v[0];
            course.height = v[1];
            haveSize = true;
        } else if (word == "border") {
            if (words.size() != 1) return Fail("\"border\" takes no numbers");
            if (haveBorder) return Fail("\"border\" given twice");
            const double w = course.width, h = course.height;
            course.walls.push_back({{0, 0}, {w, 0}});
            course.walls.push_back({{w, 0}, {w, h}});
            course.walls.push_back({{w, h}, {0, h}});
            course.walls.push_back({{0, h}, {0, 0}});
            haveBorder = true;
        } else if (word == "wall") {
            if (!Numbers(words, 4, v)) return false;
            course.walls.push_back({{v[0], v[1]}, {v[2], v[3]}});
        } else if (word == "block" || word == "obstacle") {
            if (!Numbers(words, 4, v)) return false;
            if (v[2] <= 0 || v[3] <= 0) return Fail("a block's width and height must be above 0");
            const Block block{{v[0] + v[2] / 2, v[1] + v[3] / 2}, v[2], v[3]};
            (word == "block" ? course.blocks : course.obstacles).push_back(block);
        } else if (word == "start") {
            if (haveStart) return Fail("\"start\" given twice");
            if (!Numbers(words, 3, v)) return false;
            course.start = {v[0], v[1], v[2]};
            haveStart = true;
            startLine = lineNo;
        } else if (word == "goal") {
            if (course.goal) return Fail("\"goal\" given twice");
            if (!Numbers(words, 3, v)) return false;
            if (v[2] <= 0) return Fail("the goal's radius must be above 0");
            course.goal = Goal{{v[0], v[1]}, v[2]};
            goalLine = lineNo;
        } else {
            return Fail("unknown word \"" + std::string(word) +
                        "\" (size, border, wall, block, obstacle, start, goal)");
        }
        return true;
    }
};

}  // namespace

const std::vector<std::string_view>& BuiltinCourseNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n;
        for (const Builtin& b : kBuiltins) n.push_back(b.name);
        return n;
    }();
    return names;
}

bool BuiltinCourse(std::string_view name, Course& course) {
    for (const Builtin& b : kBuiltins) {
        if (b.name != name) continue;
        std::string error;
        if (!ParseCourse(b.text, course, error)) return false;
        course.name = std::string(name);
        return true;
    }
    return false;
}

bool ParseCourse(std::string_view text, Course& course, std::string& error) {
    course = Course{};
    Reader reader{course, error};
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        ++reader.lineNo;
        if (!reader.Line(text.substr(pos, end - pos))) return false;
        pos = end + 1;
    }
    if (!reader.haveSize) {
        reader.lineNo = 1;
        return reader.Fail("no \"size\" line");
    }
    if (!reader.haveStart) course.start = {course.width / 2, course.height / 2, 90};
    const Pose& s = course.start;
    if (s.x < 0 || s.x > course.width || s.y < 0 || s.y > course.height) {
        reader.lineNo = reader.startLine;
        return reader.Fail("the start lies outside the floor");
    }
    if (const auto& g = course.goal;
        g && (g->center.x < 0 || g->center.x > course.width || g->center.y < 0 || g->center.y > course.height)) {
        reader.lineNo = reader.goalLine;
        return reader.Fail("the goal's centre lies outside the floor");
    }
    return true;
}

std::vector<Segment> BorderWalls(double w, double h) {
    return {{{0, 0}, {w, 0}}, {{w, 0}, {w, h}}, {{w, h}, {0, h}}, {{0, h}, {0, 0}}};
}

std::size_t FindBorder(const Course& course) {
    const std::vector<Segment> border = BorderWalls(course.width, course.height);
    const auto same = [](const Segment& a, const Segment& b) {
        return a.a.x == b.a.x && a.a.y == b.a.y && a.b.x == b.b.x && a.b.y == b.b.y;
    };
    for (std::size_t i = 0; i + 4 <= course.walls.size(); ++i)
        if (std::equal(border.begin(), border.end(), course.walls.begin() + static_cast<std::ptrdiff_t>(i), same))
            return i;
    return std::string::npos;
}

std::string WriteCourse(const Course& c) {
    std::string text;
    const auto line = [&text](std::string_view word, std::initializer_list<double> numbers) {
        text += word;
        for (double v : numbers) {
            char buffer[32];
            const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
            text += ' ';
            text.append(buffer, ec == std::errc() ? end : buffer);
        }
        text += '\n';
    };
    std::string title = c.title;
    std::replace_if(title.begin(), title.end(), [](char ch) { return ch == '\n' || ch == '\r'; }, ' ');
    if (!title.empty()) text += "# " + title + "\n";
    line("size", {c.width, c.height});
    const std::size_t border = FindBorder(c);
    if (border != std::string::npos) line("border", {});
    for (std::size_t i = 0; i < c.walls.size(); ++i) {
        if (border != std::string::npos && i >= border && i < border + 4) continue;
        const Segment& w = c.walls[i];
        line("wall", {w.a.x, w.a.y, w.b.x, w.b.y});
    }
    const auto box = [&line](std::string_view word, const Block& b) {
        line(word, {b.center.x - b.width / 2, b.center.y - b.height / 2, b.width, b.height});
    };
    for (const Block& b : c.blocks) box("block", b);
    for (const Block& b : c.obstacles) box("obstacle", b);
    line("start", {c.start.x, c.start.y, c.start.headingDeg});
    if (c.goal) line("goal", {c.goal->center.x, c.goal->center.y, c.goal->radius});
    return text;
}

}  // namespace zorvik::robot
