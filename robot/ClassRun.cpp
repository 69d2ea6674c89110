#include "robot/ClassRun.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "robot/Picture.h"

namespace zorvik::robot {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Which file of a name is run: the source, else the .obj, else the .hex.
int Rank(const std::string& extension) {
    const std::string ext = Lower(extension);
    return ext == ".z10" ? 0 : ext == ".obj" ? 1 : ext == ".hex" ? 2 : -1;
}

// Bytes that would move a terminal's cursor or colour are shown as "?".
std::string Printable(const std::string& name) {
    std::string out = name;
    std::replace_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
    return out;
}

std::string Tenths(std::uint64_t ms) { return std::to_string(ms / 1000) + "." + std::to_string(ms / 100 % 10); }

// A name or step comes from a child's file. Opened in a spreadsheet, a cell that begins with
// = + - @ (or a tab or carriage return before one) is taken as a formula, which can fetch or run
// things on the teacher's machine: such a cell is kept as text by a leading apostrophe.
std::string CsvField(const std::string& text) {
    const std::string cell = !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos
                                 ? "'" + text
                                 : text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Text taken from files and names, for the page: well-formed UTF-8 (anything else is shown as
// U+FFFD) with the characters HTML gives a meaning escaped.
std::string Html(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = n > 0 && i + n <= text.size() && (n == 1 || c >= 0xC2);
        for (std::size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid && n == 3) {   // no overlong forms, no surrogates
            const unsigned char d = static_cast<unsigned char>(text[i + 1]);
            valid = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
        }
        if (valid && n == 4) {
            const unsigned char d = static_cast<unsigned char>(text[i + 1]);
            valid = c <= 0xF4 && !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (!valid) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if (c < 0x20 && c != '\n' && c != '\t') out += "\xEF\xBF\xBD";
                else out.append(text, i, n);
        }
        i += n;
    }
    return out;
}

// A file name as a relative address: every byte but the unreserved ones percent-encoded, so no
// name can reach outside its folder or the attribute.
std::string Href(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string PictureName(const ClassProgram& p) { return p.name + ".png"; }

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:2em;background:#fafaf5;color:#222}"
    "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.5em 1em;vertical-align:top}"
    "th{background:#e8e4d8}td.name{font-size:1.4em;font-weight:bold}"
    ".goal{color:#1e8038;font-weight:bold;font-size:1.3em}.miss{color:#888}"
    "img{max-width:480px;height:auto}pre{background:#fff3f0;padding:.5em;margin:0;font-size:1.1em}";

}  // namespace

bool ClassPrograms(const std::string& folder, std::vector<ClassProgram>& programs, std::vector<std::string>& skipped,
                   std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = "--class: no folder \"" + folder + "\"";
        return false;
    }
    std::map<std::string, std::string> chosen;   // name -> file
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& file = it->path();
        std::error_code kind;
        if (Rank(file.extension().string()) < 0 || !fs::is_regular_file(file, kind)) continue;
        const std::string name = file.stem().string();
        auto [at, fresh] = chosen.try_emplace(name, file.filename().string());
        if (fresh) continue;
        const std::string mine = file.filename().string(), theirs = at->second;
        const int a = Rank(fs::path(mine).extension().string()), b = Rank(fs::path(theirs).extension().string());
        const bool wins = a < b || (a == b && mine < theirs);
        const std::string& loser = wins ? theirs : mine;
        if (wins) at->second = mine;
        if (a == b || std::min(a, b) > 0)
            skipped.push_back(Printable(loser) + " is left out: " + Printable(at->second) + " has the same name");
    }
    if (ec) {
        error = "--class: cannot read the folder \"" + folder + "\": " + ec.message();
        return false;
    }
    for (const auto& [name, file] : chosen) programs.push_back({name, (fs::path(folder) / file).string()});
    std::sort(skipped.begin(), skipped.end());
    return true;
}

bool WriteInto(const std::string& dir, const std::string& name, const std::string& bytes, std::string& error) {
    const std::string target = (fs::path(dir) / name).string();
    // A name of its own, made with O_EXCL: nothing planted there can be opened instead.
    std::string temp = (fs::path(dir) / ".robotsim-XXXXXX").string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    bool ok = fd >= 0 && ::fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0) return true;
    error = "cannot write " + target + ": " + std::strerror(errno);
    if (fd >= 0) ::unlink(temp.c_str());
    return false;
}

std::string ClassCsv(const std::vector<ClassProgram>& programs, const std::vector<ClassOutcome>& outcomes,
                     const Course& course) {
    std::string csv = "name,status,goal_ms,t_ms,x_mm,y_mm,heading_deg,step\n";
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const ClassOutcome& o = outcomes[i];
        csv += CsvField(programs[i].name);
        if (!o.ok) {
            csv += ",error,,,,,,\n";
            continue;
        }
        const RunEnd& e = o.end;
        const std::string goal = !course.goal ? "" : e.goalMs ? std::to_string(*e.goalMs) : "-";
        csv += ",ok," + goal + "," + std::to_string(e.tMs) + "," + std::to_string(std::lround(e.end.x)) + "," +
               std::to_string(std::lround(e.end.y)) + "," + std::to_string(std::lround(e.end.headingDeg) % 360) +
               "," + CsvField(e.step) + "\n";
    }
    return csv;
}

std::string ClassPage(const std::vector<ClassProgram>& programs, const std::vector<ClassOutcome>& outcomes,
                      const Course& course, const ClassSettings& settings) {
    const std::size_t reached = static_cast<std::size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [](const ClassOutcome& o) { return o.ok && o.end.goalMs; }));
    const std::string title = course.title.empty() ? settings.courseName : course.title;
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>みんなの ロボット</title>\n"
        "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>みんなの ロボット</h1>\n";
    page += "<p>コース: " + Html(title) + " ／ " + Tenths(static_cast<std::uint64_t>(std::llround(settings.seconds * 1000))) +
            " びょう ／ " + (settings.gear == 'H' ? "こうそくギヤ" : "ていそくギヤ") + "</p>\n";
    if (course.goal)
        page += "<p>ゴール した ひと: " + std::to_string(reached) + " / " + std::to_string(programs.size()) + "</p>\n";
    page += "<table>\n<tr><th>なまえ</th><th>はしった あと</th><th>ゴール</th><th>おわりの だん</th></tr>\n";
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const ClassOutcome& o = outcomes[i];
        page += "<tr><td class=\"name\">" + Html(programs[i].name) + "</td>";
        if (!o.ok) {
            page += "<td colspan=\"3\">ほんやく できませんでした<pre>" + Html(o.listing) + "</pre></td></tr>\n";
            continue;
        }
        page += "<td><img src=\"" + Href(PictureName(programs[i])) + "\" alt=\"" + Html(programs[i].name) + "\"></td>";
        if (!course.goal) page += "<td class=\"miss\">ゴールの ない コース</td>";
        else if (o.end.goalMs) page += "<td class=\"goal\">ゴール！ " + Tenths(*o.end.goalMs) + " びょう</td>";
        else page += "<td class=\"miss\">ゴールに つかなかった</td>";
        page += "<td>" + Html(o.end.step) + "</td></tr>\n";
    }
    return page + "</table>\n</body>\n</html>\n";
}

bool RunClass(const std::vector<ClassProgram>& programs, const Course& course, const ClassSettings& settings,
              const std::function<ClassOutcome(const ClassProgram&)>& run, const std::string& outDir,
              std::FILE* progress, std::vector<ClassOutcome>& outcomes, std::string& error) {
    outcomes.assign(programs.size(), {});
    std::vector<std::string> errors(programs.size());
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;
    std::mutex said;
    const auto work = [&] {
        for (std::size_t i; (i = next++) < programs.size();) {
            ClassOutcome& o = outcomes[i];
            try {
                o = run(programs[i]);
            } catch (const std::exception& e) {
                o = ClassOutcome{false, {}, e.what()};
            }
            if (o.ok) {
                const std::string png = RunPicture(course, o.end.start, o.end.end, o.end.trail).Png();
                WriteInto(outDir, PictureName(programs[i]), png, errors[i]);
            }
            const std::lock_guard<std::mutex> lock(said);
            std::fprintf(progress, "robotsim: %zu/%zu %s %s\n", ++done, programs.size(), Printable(programs[i].name).c_str(),
                         o.ok ? (o.end.goalMs ? "goal" : "ok") : "error");
            std::fflush(progress);
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>(settings.jobs ? settings.jobs : cores, programs.size());
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    for (const std::string& e : errors)
        if (!e.empty()) {
            error = e;
            return false;
        }
    return WriteInto(outDir, "results.csv", ClassCsv(programs, outcomes, course), error) &&
           WriteInto(outDir, "index.html", ClassPage(programs, outcomes, course, settings), error);
}

}  // namespace zorvik::robot
