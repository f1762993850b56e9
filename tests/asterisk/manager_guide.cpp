/*
 * Performs the guide's manager.conf edit on text alone. The settings are first turned into ordered
 * key/value pairs, each value taken after the first '=' except bindaddr, which takes the chosen
 * address. Then the first [general] header is found, or one is put at the top, and its section
 * runs until the next line starting with '['. Each wanted key rewrites every live line of that key
 * in the section or, when there is none, is inserted just under the header, so inserted keys end
 * up in reverse order. The lines are rejoined with newlines and the includes appended.
 */
#include "manager_guide.h"

#include <sstream>
#include <utility>
#include <vector>

namespace daduzo::testing {

namespace {

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    // A blank or whitespace-only line gives empty text; "  port = 5038\r" trims to "port = 5038".
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The key of a "key = value" line, or empty text for a comment or a header.
std::string KeyOf(const std::string& line) {
    const std::string t = Trim(line);
    const auto equals = t.find('=');
    // Lines such as ";enabled = yes" or "[general]" yield no key, so a commented setting is never
    // rewritten and a header is never matched.
    if (t.empty() || t[0] == ';' || t[0] == '[' || equals == std::string::npos) return {};
    return Trim(t.substr(0, equals));
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

std::string EditManagerConf(const std::string& conf, const std::string& settings,
                            const std::string& bindaddr, const std::string& includes) {
    std::vector<std::pair<std::string, std::string>> wanted;
    for (const std::string& line : Lines(settings)) {
        const std::string key = KeyOf(line);
        if (key.empty()) continue;
        wanted.emplace_back(key,
                            key == "bindaddr" ? bindaddr : Trim(line.substr(line.find('=') + 1)));
    }
    std::vector<std::string> lines = Lines(conf);
    std::size_t header = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (Trim(lines[i]) == "[general]") {
            header = i;
            break;
        }
    }
    if (header == lines.size()) {
        lines.insert(lines.begin(), "[general]");
        header = 0;
    }
    std::size_t end = header + 1;
    while (end < lines.size() && Trim(lines[end]).rfind('[', 0) != 0) ++end;
    for (const auto& [key, value] : wanted) {
        bool changed = false;
        for (std::size_t i = header + 1; i < end; ++i) {
            if (KeyOf(lines[i]) == key) {
                lines[i] = key + " = " + value;
                changed = true;
            }
        }
        if (!changed) {
            // Insertion right under the header shifts the section's end by one, which the next
            // line records.
            lines.insert(lines.begin() + static_cast<long>(header) + 1, key + " = " + value);
            ++end;
        }
    }
    std::string out;
    // Every line gets its newline back, so includes always start on a fresh line.
    for (const std::string& line : lines) out += line + "\n";
    return out + includes;
}

}  // namespace daduzo::testing
