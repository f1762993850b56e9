#pragma once

#include <regex>
#include <string>
#include <vector>

namespace daduzo::testing {

// A log view's lines as they were before repeats collapsed: each count line
// ("(repetida N vezes: as X linhas acima)", with or without its stamp) is
// written out again as the lines it stands for. `lines_per_entry` is 2 for the
// log view (a line and its stamped twin), 1 for the trace view. The repeats
// carry the first occurrence's stamps.
inline std::vector<std::string> Expanded(const std::vector<std::string>& lines,
                                         std::size_t lines_per_entry) {
    static const std::regex count(R"(\(repetida (\d+) vez(es)?(: as (\d+) linhas acima)?\)$)");
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_search(line, m, count)) {
            out.push_back(line);
            continue;
        }
        const std::size_t group = m[4].matched ? std::stoul(m[4]) : lines_per_entry;
        const std::vector<std::string> repeated(out.end() - static_cast<std::ptrdiff_t>(group),
                                                out.end());
        for (unsigned long n = std::stoul(m[1]); n > 0; --n) {
            out.insert(out.end(), repeated.begin(), repeated.end());
        }
    }
    return out;
}

}  // namespace daduzo::testing
