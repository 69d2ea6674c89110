#include "translate/Translate.h"

#include <sys/stat.h>

#include "platform/FileLookup.h"

namespace zorvik {

namespace {

bool ExistsExactly(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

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
