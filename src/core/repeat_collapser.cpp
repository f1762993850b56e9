#include "core/repeat_collapser.h"

#include <string_view>
#include <utility>

namespace daduzo {

RepeatCollapser::Key RepeatCollapser::KeyOf(const Entry& entry) {
    const std::string_view first = entry.empty() ? std::string_view() : entry.front();
    return {std::hash<std::string_view>{}(first), first.size()};
}

void RepeatCollapser::Add(Entry entry, std::string count_prefix) {
    const Key key = KeyOf(entry);
    if (group_ == 0) return Start(std::move(entry), key, std::move(count_prefix));
    if (key != Expected()) {
        End();
        return Start(std::move(entry), key, std::move(count_prefix));
    }
    if (++matched_ < group_) {
        for (const std::string& line : entry) sink_.Show(line);
        held_.push_back(std::move(entry));
        return;
    }
    // A whole repeat more: the part of it shown so far, and the count line
    // after the first, give way to the count.
    std::size_t shown = repeats_ > 0 ? 1 : 0;
    for (const Entry& held : held_) shown += held.size();
    matched_ = 0;
    held_.clear();
    ++repeats_;
    count_prefix_ = std::move(count_prefix);
    sink_.ReplaceShown(shown, CountLine());
}

// The nearest earlier occurrence of the entry names the group that may repeat.
void RepeatCollapser::Start(Entry entry, Key key, std::string count_prefix) {
    for (std::size_t n = 1; n <= history_.size(); ++n) {
        if (history_[history_.size() - n] != key) continue;
        group_ = n;
        matched_ = 0;
        Add(std::move(entry), std::move(count_prefix));
        return;
    }
    for (const std::string& line : entry) sink_.Show(line);
    Keep(entry, key);
}

// The held entries were shown as they came; now they are kept too. No group
// reaches back over a count line: the lines above it would not be the group.
void RepeatCollapser::End() {
    if (repeats_ > 0) {
        sink_.Keep(CountLine());
        history_.clear();
    }
    group_ = 0;
    matched_ = 0;
    repeats_ = 0;
    for (Entry& held : std::exchange(held_, {})) Keep(held, KeyOf(held));
}

void RepeatCollapser::Keep(const Entry& entry, Key key) {
    for (const std::string& line : entry) sink_.Keep(line);
    history_.push_back(key);
    if (history_.size() > kMaxGroup) history_.pop_front();
}

std::string RepeatCollapser::CountLine() const {
    std::string line = count_prefix_ + "(repetida " + std::to_string(repeats_) +
                       (repeats_ == 1 ? " vez" : " vezes");
    if (group_ > 1) line += ": as " + std::to_string(group_ * lines_per_entry_) + " linhas acima";
    return line + ")";
}

void RepeatCollapser::ForEachPending(const std::function<void(const std::string&)>& fn) const {
    if (repeats_ > 0) fn(CountLine());
    for (const Entry& held : held_) {
        for (const std::string& line : held) fn(line);
    }
}

}  // namespace daduzo
