/*
 * Parses the import CSV into agent rows and pause rows. A bad row adds one problem string naming
 * its line, and reading goes on. ReadImportCsv cuts the text into lines and drops a BOM, trailing
 * CRs, blank and comment lines and header rows. It hands each line's fields to one Reader, which
 * remembers the line where each agent code, pause id and pause text first appeared, so that a
 * duplicate is reported with that first line.
 */
#include "server/csv_import.h"

#include <algorithm>
#include <map>

#include "server/values.h"

namespace daduzo::server {

namespace {

constexpr char kAgentLayout[] = "agent,CODE,NAME,PASSWORD[,QUEUES]";
constexpr char kPauseLayout[] = "pause,ID,TEXT";

class Reader {
  public:
    explicit Reader(ImportRows& out) : out_(out) {}

    void Line(int number, const std::vector<std::string>& f) {
        line_ = number;
        // f is never empty, because SplitCsvLine always leaves at least one field.
        if (f[0] == "agent") {
            Agent(f);
        } else if (f[0] == "pause") {
            Pause(f);
        } else {
            Problem("unknown row kind \"" + f[0] + "\" (agent or pause)");
        }
    }

    void Problem(const std::string& what) { Problem(line_, what); }
    void Problem(int line, const std::string& what) {
        out_.problems.push_back("line " + std::to_string(line) + ": " + what);
    }

  private:
    void Agent(const std::vector<std::string>& f) {
        if (f.size() != 4 && f.size() != 5) {
            return Problem("an agent row has 4 or 5 fields: " + std::string(kAgentLayout));
        }
        ImportRows::Agent row{line_, {f[1], f[2], {}}, f[3]};
        // An empty fifth field counts as no queues.
        if (f.size() == 5 && !f[4].empty()) {
            const auto queues = values::SplitQueueList(f[4]);
            if (!queues) return Problem("queues \"" + f[4] + "\" must be queue names joined by |");
            row.agent.queues = *queues;
        }
        if (auto problem = AgentProblem(row.agent)) return Problem(*problem);
        if (!values::IsPassword(row.password)) {
            return Problem("password must be 1 to " + std::to_string(values::kMaxPasswordBytes) +
                           " bytes without control characters");
        }
        if (!Unique(agent_lines_, row.agent.code, "agent " + row.agent.code)) return;
        out_.agents.push_back(std::move(row));
    }

    void Pause(const std::vector<std::string>& f) {
        if (f.size() != 3) return Problem("a pause row has 3 fields: " + std::string(kPauseLayout));
        const auto id = values::ParsePauseId(f[1]);
        // An id that does not parse is checked by PauseProblem as 0.
        const PauseReasonRecord pause{id.value_or(0), f[2]};
        if (auto problem = PauseProblem(pause)) return Problem(*problem);
        // Duplicates are keyed by the id field's text, not by the parsed number.
        if (!Unique(pause_lines_, f[1], "pause reason " + f[1])) return;
        if (!Unique(pause_text_lines_, f[2], "pause text \"" + f[2] + "\"")) return;
        out_.pauses.push_back({line_, pause});
    }

    bool Unique(std::map<std::string, int>& seen, const std::string& key, const std::string& what) {
        // emplace keeps the first line for a key, so every later copy reports that first line.
        const auto [it, fresh] = seen.emplace(key, line_);
        if (!fresh) Problem(what + " is on line " + std::to_string(it->second) + " already");
        return fresh;
    }

    ImportRows& out_;
    int line_ = 0;
    std::map<std::string, int> agent_lines_;
    std::map<std::string, int> pause_lines_;
    std::map<std::string, int> pause_text_lines_;
};

}  // namespace

bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields) {
    fields.assign(1, "");
    std::size_t i = 0;
    // The loop also runs with i equal to the size, so a trailing comma gives a final empty field:
    // a, yields a and an empty string.
    while (i <= line.size()) {
        std::string& field = fields.back();
        if (i < line.size() && line[i] == '"') {
            for (++i;; ++i) {
                if (i >= line.size()) return false;
                if (line[i] != '"') {
                    field += line[i];
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += line[++i];
                } else {
                    break;
                }
            }
            ++i;  // the closing quote
            // After a closing quote only a comma or the end of the line may follow, so "ab"c is
            // refused.
            if (i < line.size() && line[i] != ',') return false;
        } else {
            const std::size_t comma = std::min(line.find(',', i), line.size());
            field.append(line.substr(i, comma - i));
            i = comma;
        }
        if (i >= line.size()) break;
        fields.emplace_back();
        ++i;  // the comma
    }
    return true;
}

ImportRows ReadImportCsv(std::string_view text) {
    ImportRows out;
    Reader reader(out);
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);  // a spreadsheet's BOM
    std::vector<std::string> fields;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // Every physical line is counted, skipped ones too, so a problem's number matches the line
        // in an editor.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        // A CRLF line loses its CR before the blank-line and comment checks.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.starts_with('#')) continue;
        if (!SplitCsvLine(line, fields)) {
            reader.Problem(number, "a quoted field is not closed, or text follows its quote");
            continue;
        }
        // A row whose first field is kind is a header and is skipped wherever it appears.
        if (fields[0] == "kind") continue;
        reader.Line(number, fields);
    }
    return out;
}

}  // namespace daduzo::server
