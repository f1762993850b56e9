#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace daduzo {

// Collapses repeats in one log view, as system logs do: an entry that repeats
// the one before it, or a group of up to kMaxGroup entries that repeats the
// group before it (a ping refused while the link is down is four entries), is
// kept once and followed by one count line, "(repetida N vezes)", whose count
// grows while the repeats go on. An entry is one line, or a line and its
// stamped twin; entries are compared by their first line only, so the stamps
// do not tell repeats apart.
//
// A possible repeat is held back until it is whole (a group's first entries
// usually come in the same moment as the rest); what breaks the pattern lets
// the held entries through, in order. User-interface thread only.
class RepeatCollapser {
  public:
    static constexpr std::size_t kMaxGroup = 8;
    using Entry = std::vector<std::string>;

    // Where the lines go. A count line is shown as soon as the first repeat is
    // whole and shown again, in place, at each further repeat; it is kept once
    // the repeats end.
    class Sink {
      public:
        virtual ~Sink() = default;
        virtual void Emit(const std::string& line) = 0;
        virtual void ShowCount(const std::string& line, bool first) = 0;
        virtual void KeepCount(const std::string& line) = 0;
    };

    RepeatCollapser(Sink& sink, std::size_t lines_per_entry)
        : sink_(sink), lines_per_entry_(lines_per_entry) {}

    // `count_prefix` begins the count line when this entry completes a repeat
    // (the log view puts the entry's stamp there).
    void Add(Entry entry, std::string count_prefix = {});

    // The lines not kept yet, in order: the held entries, or the count line
    // followed by the part of a repeat that has come so far.
    void ForEachPending(const std::function<void(const std::string&)>& fn) const;

  private:
    struct Key {
        std::size_t hash;
        std::size_t size;
        bool operator==(const Key&) const = default;
    };
    static Key KeyOf(const Entry& entry);
    void Start(Entry entry, Key key, std::string count_prefix);
    void End();
    void Keep(const Entry& entry, Key key);
    const Key& Expected() const { return history_[history_.size() - group_ + matched_]; }
    std::string CountLine() const;

    Sink& sink_;
    std::size_t lines_per_entry_;
    std::deque<Key> history_;  // the last kMaxGroup entries kept
    std::size_t group_ = 0;    // entries in the group that may repeat; 0: none
    std::size_t matched_ = 0;  // entries of the current repeat so far
    std::vector<Entry> held_;  // those entries
    std::uint64_t repeats_ = 0;
    std::string count_prefix_;
};

}  // namespace daduzo
