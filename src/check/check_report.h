#pragma once

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

// What daduzo-check found, line by line, and how it is shown: a report for
// people or one JSON object for scripts. One thread.
namespace daduzo::check {

enum class Verdict {
    kOk,
    kInfo,  // a fact, neither good nor bad
    kWarn,  // works, but probably not as meant
    kSkip,  // not checked because something it needs is missing
    kFail,  // the program would not work: the check exits 1
};

struct Finding {
    std::string section;  // "config.ini", "AMI", "web service", "screen pop"
    std::string item;     // a key, a step or a script
    Verdict verdict;
    std::string text;             // one line, complete on its own
    nlohmann::ordered_json data;  // figures for --json (may be null)
    // Set when the check could neither prove nor disprove something the
    // program needs: how the administrator can confirm it.
    std::string confirm;
};

class Report {
  public:
    void Add(std::string section, std::string item, Verdict verdict, std::string text,
             nlohmann::ordered_json data = nullptr);
    // Something the program needs that this run could not confirm (a warning,
    // not a failure), and how to confirm it.
    void AddUnconfirmed(std::string section, std::string item, std::string text,
                        std::string confirm);

    const std::vector<Finding>& Findings() const { return findings_; }
    int Failures() const;
    bool AllNeededWork() const { return Failures() == 0; }
    std::vector<const Finding*> Unconfirmed() const;

    // The report, ending with one line that says whether the program would
    // work, and what is not confirmed and how to confirm it.
    void PrintText(std::ostream& out, const std::string& config_path) const;
    nlohmann::ordered_json ToJson(const std::string& config_path) const;

  private:
    std::vector<Finding> findings_;
};

const char* VerdictName(Verdict v);

// "Hangup 12, Newexten 3": the most frequent first.
std::string CountList(const std::map<std::string, int>& counts);

// "5 s", "2.5 s".
std::string Seconds(std::chrono::milliseconds ms);

}  // namespace daduzo::check
