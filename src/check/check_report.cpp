/*
 * Collects findings in the order they are added and renders them either as an aligned text report
 * or as one JSON object. Both outputs end in the same summary, derived from Failures (any kFail)
 * and Unconfirmed (any finding with a non-empty confirm).
 */
#include "check/check_report.h"

#include <algorithm>
#include <iomanip>

namespace daduzo::check {

const char* VerdictName(Verdict v) {
    switch (v) {
        case Verdict::kOk:
            return "ok";
        case Verdict::kInfo:
            return "info";
        case Verdict::kWarn:
            return "warn";
        case Verdict::kSkip:
            return "skip";
        case Verdict::kFail:
            return "FAIL";
    }
    // Reached only for a value outside the enum.
    return "?";
}

void Report::Add(std::string section, std::string item, Verdict verdict, std::string text,
                 nlohmann::ordered_json data) {
    findings_.push_back(
        {std::move(section), std::move(item), verdict, std::move(text), std::move(data), {}});
}

void Report::AddUnconfirmed(std::string section, std::string item, std::string text,
                            std::string confirm) {
    // Always a warning with no data. It counts as unconfirmed only because confirm is set, so an
    // empty confirm text would leave it out of the summary.
    findings_.push_back({std::move(section), std::move(item), Verdict::kWarn, std::move(text),
                         nullptr, std::move(confirm)});
}

std::vector<const Finding*> Report::Unconfirmed() const {
    std::vector<const Finding*> out;
    for (const Finding& f : findings_) {
        if (!f.confirm.empty()) out.push_back(&f);
    }
    return out;
}

int Report::Failures() const {
    return static_cast<int>(std::count_if(findings_.begin(), findings_.end(), [](const Finding& f) {
        return f.verdict == Verdict::kFail;
    }));
}

void Report::PrintText(std::ostream& out, const std::string& config_path) const {
    out << "daduzo-check: " << config_path << "\n";
    // One column for every report, so that scripts may cut it; a long item
    // (a few) overflows.
    constexpr int kItemWidth = 22;
    std::string section;
    for (const Finding& f : findings_) {
        // Headings follow runs of findings, so a section added again after another section prints
        // a second heading.
        if (f.section != section) {
            section = f.section;
            out << "\n" << section << "\n";
        }
        // Width 5 covers every verdict name, and std::left stays set on the stream for the item
        // column too.
        out << "  " << std::left << std::setw(5) << VerdictName(f.verdict) << " "
            << std::setw(kItemWidth) << f.item << "  " << f.text << "\n";
    }
    const int failures = Failures();
    const std::vector<const Finding*> open = Unconfirmed();
    std::string unconfirmed;
    for (const Finding* f : open) {
        unconfirmed +=
            (unconfirmed.empty() ? "" : "; ") + f->section + " " + f->item + " - " + f->confirm;
    }
    out << "\n";
    // Failures take precedence: the last line names the failures even when unconfirmed items
    // exist, and lists those unconfirmed items just before it.
    if (failures > 0) {
        if (!open.empty()) out << "Not confirmed either: " << unconfirmed << ".\n";
        out << failures << (failures == 1 ? " problem" : " problems")
            << " (FAIL above): the program would not work as configured.\n";
    } else if (!open.empty()) {
        out << "Nothing failed, but " << open.size()
            << (open.size() == 1 ? " thing is" : " things are") << " not confirmed: " << unconfirmed
            << ".\n";
    } else {
        out << "Everything the program needs works.\n";
    }
}

nlohmann::ordered_json Report::ToJson(const std::string& config_path) const {
    nlohmann::ordered_json out;
    out["config"] = config_path;
    // True exactly when failures is 0, so a run with only unconfirmed items is ok but not
    // confirmed.
    out["ok"] = AllNeededWork();
    out["failures"] = Failures();
    out["confirmed"] = Unconfirmed().empty();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Finding& f : findings_) {
        nlohmann::ordered_json item;
        item["section"] = f.section;
        item["item"] = f.item;
        item["verdict"] = VerdictName(f.verdict);
        item["text"] = f.text;
        if (!f.confirm.empty()) item["confirm"] = f.confirm;
        if (!f.data.is_null()) item["data"] = f.data;
        list.push_back(std::move(item));
    }
    out["findings"] = std::move(list);
    return out;
}

std::string CountList(const std::map<std::string, int>& counts) {
    std::vector<std::pair<int, std::string>> sorted;
    // Counts are negated so that an ascending sort puts the largest first and breaks ties by name:
    // Dial 3, Hangup 12, Newexten 3 gives "Hangup 12, Dial 3, Newexten 3".
    for (const auto& [name, n] : counts) sorted.emplace_back(-n, name);
    std::sort(sorted.begin(), sorted.end());
    std::string out;
    for (const auto& [n, name] : sorted) {
        if (!out.empty()) out += ", ";
        out += name + " " + std::to_string(-n);
    }
    return out;
}

std::string Seconds(std::chrono::milliseconds ms) {
    std::string out = std::to_string(ms.count() / 1000);
    // Only tenths are kept, truncated: 2500 gives 2.5 s, 2550 gives 2.5 s, 2050 gives 2.0 s, and
    // 5000 gives 5 s.
    if (ms.count() % 1000 != 0) out += "." + std::to_string(ms.count() % 1000 / 100);
    return out + " s";
}

}  // namespace daduzo::check
