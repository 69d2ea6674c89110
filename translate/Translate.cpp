#include "translate/Translate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/FileLookup.h"
#include "platform/TextFile.h"
#include "platform/WholeFile.h"

namespace zorvik {

namespace {

bool ExistsExactly(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Once the new object file is written, no other file of its name in other letter case may stay
// beside it (there can be several only when the name itself existed too). A name that is the
// same file (a case-insensitive file system) is left alone.
void RemoveOtherCaseVariants(const std::string& written) {
    struct stat target {};
    if (::stat(written.c_str(), &target) != 0) return;
    const auto slash = written.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : written.substr(0, slash + 1);
    const std::string name = written.substr(dir.size());
    for (const std::string& entry : NamesAnyCase(dir, name)) {
        if (entry == name) continue;
        const std::string other = dir + entry;
        struct stat st {};
        if (::stat(other.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_dev == target.st_dev && st.st_ino == target.st_ino) continue;
        ::unlink(other.c_str());
    }
}

// Waits for the child to end, at most `limitMs`; past it the child and its group are ended.
bool WaitWithin(ChildProcess& child, unsigned limitMs) {
    for (unsigned waited = 0; waited < limitMs;) {
        const unsigned slice = std::min(1000u, limitMs - waited);
        if (child.Wait(slice)) return true;
        waited += slice;
    }
    if (child.Wait(0)) return true;
    child.Kill();
    return false;
}

Translation Failed(TranslationOutcome outcome, std::string file, int error) {
    Translation t;
    t.outcome = outcome;
    t.file = std::move(file);
    t.error = error;
    return t;
}

}  // namespace

std::string WithCrLfLines(std::string_view rest) {
    std::string out;
    out.reserve(rest.size() + rest.size() / 16);
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        out.append(rest.substr(0, end));
        out += "\r\n";
        if (end == std::string_view::npos) break;
        const bool crlf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
        rest.remove_prefix(end + (crlf ? 2 : 1));
    }
    return out;
}

Translation Translate(const TranslationRequest& request, const std::function<void()>& started) {
    const std::string workDir =
        request.workDir.empty() || request.workDir.back() == '/' ? request.workDir : request.workDir + "/";
    std::string bytes;
    errno = 0;
    if (!ReadFileBytes(request.sourcePath, bytes))
        return Failed(TranslationOutcome::SourceUnreadable, request.sourcePath, errno ? errno : EIO);
    // Whole or not at all, as every file the system writes.
    const std::string workSource = workDir + std::string(kWorkSource);
    int error = 0;
    if (!WriteWholeFile(workSource, WithCrLfLines(bytes), &error))
        return Failed(TranslationOutcome::WorkUnwritable, workSource, error);

    Translation t;
    const std::string commandLine = TranslatorCommandLine(request.systemCodeFile, request.gearArgument);
    SpawnRequest spawn;
    ChildProcess child;
    if (commandLine.empty()) {
        t.reason = "the command line would be longer than " + std::to_string(kMaxCommandLine) + " characters";
        return t;
    }
    if (!PrepareTranslator(request.programDir, workDir, commandLine, spawn, t.reason) ||
        !child.Start(spawn, t.reason))
        return t;
    if (started) started();
    if (!WaitWithin(child, request.limitMs)) {
        t.outcome = TranslationOutcome::TimedOut;
        return t;
    }
    t.outcome = child.ExitCode() == 0 ? TranslationOutcome::Translated : TranslationOutcome::Refused;
    t.file = workDir + std::string(t.outcome == TranslationOutcome::Translated ? kWorkObject : kErrorLog);
    errno = 0;
    if (!ReadFileBytes(t.file, t.result)) t.error = errno ? errno : EIO;
    return t;
}

std::string WriteObjectFile(const std::string& objectFile, const std::string& bytes, int* error) {
    const std::string written = PathToOverwrite(objectFile);
    if (!WriteWholeFile(written, WithCrLfLines(bytes), error)) return {};
    RemoveOtherCaseVariants(written);
    return written;
}

std::string TranslatorCommandLine(std::string_view systemCodeFile, std::string_view gearArgument) {
    std::string line = "gawk -f zor10v3.awk ";
    line += kWorkSource;
    line += ' ';
    line += systemCodeFile;
    line += gearArgument;
    if (line.size() > kMaxCommandLine) return {};
    return line;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

bool PrepareTranslator(const std::string& folder, std::string_view commandLine,
                       SpawnRequest& request, std::string& error) {
    return PrepareTranslator(folder, folder, commandLine, request, error);
}

bool PrepareTranslator(const std::string& folder, const std::string& work,
                       std::string_view commandLine, SpawnRequest& request, std::string& error) {
    auto withSlash = [](const std::string& d) { return d.empty() || d.back() == '/' ? d : d + "/"; };
    const std::string programDir = withSlash(folder);
    const std::string workDir = withSlash(work);
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty()) {
        error = "empty command line";
        return false;
    }
    const std::string interpreter = FindInterpreter(programDir);
    if (interpreter.empty()) {
        error = "gawk: not found beside the program nor on PATH";
        return false;
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string& w = words[i];
        // Only file names: the gear letter "L" must stay "L" even if a file "l" lies there.
        if (w[0] == '-' || w.find('.') == std::string::npos || w.find('/') != std::string::npos)
            continue;
        if (ExistsExactly(workDir + w)) continue;
        const std::string resolved = ResolveExisting(workDir + w);
        if (!resolved.empty()) w = resolved.substr(workDir.size());
    }
    request.executable = interpreter;
    request.argv = std::move(words);
    request.workingDirectory = workDir;
    request.setEnvironment = {{"LC_ALL", "C"}};
    return true;
}

}  // namespace zorvik
