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
// Every entry is shown at once. One that may begin a repeat is kept back from
// the file until the repeat is whole (it then gives way to the count, in the
// window too) or broken (it is kept, in order). User-interface thread only.
class RepeatCollapser {
  public:
    static constexpr std::size_t kMaxGroup = 8;
    using Entry = std::vector<std::string>;

    // Where the lines go: kept (the file) and shown (the window). A count line
    // is shown once the first repeat is whole, in place of what was shown of
    // that repeat, and again at each further repeat; it is kept once the
    // repeats end.
    class Sink {
      public:
        virtual ~Sink() = default;
        virtual void Keep(const std::string& line) = 0;
        virtual void Show(const std::string& line) = 0;
        // The last `count` lines shown give way to `line`.
        virtual void ReplaceShown(std::size_t count, const std::string& line) = 0;
    };

    RepeatCollapser(Sink& sink, std::size_t lines_per_entry)
        : sink_(sink), lines_per_entry_(lines_per_entry) {}

    // `count_prefix` begins the count line when this entry completes a repeat
    // (the log view puts the entry's stamp there).
    void Add(Entry entry, std::string count_prefix = {});

    // The lines not kept yet, in order: the count line, if any, and the part
    // of a repeat that has come so far.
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
    std::vector<Entry> held_;  // those entries, shown and not yet kept
    std::uint64_t repeats_ = 0;
    std::string count_prefix_;
};

}  // namespace daduzo
