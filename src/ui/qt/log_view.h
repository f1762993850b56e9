#pragma once

#include <QListView>
#include <string>
#include <vector>

class QTimer;

namespace daduzo {

class LogModel;

// A log view of the main window (Memo1, Memo2): one row per line, of which
// only the rows in sight are laid out, so that neither a flood of lines nor a
// line of a megabyte can hold the window. A row keeps at most kRowBytes of its
// line (the whole line stays in the log's file and in what SalvaLog writes);
// the view cuts it at its edge with "…" and the tooltip shows the kept part
// with its line breaks. Lines are shown in batches. The view follows new
// lines, across resizes too, until the agent scrolls up; back at the bottom,
// it follows again. User-interface thread only.
// (Qt's own QListView is the view: with rows of one height it lays out and
// draws only what is in sight, whatever the number of rows.)
class LogView final : public QListView {
    Q_OBJECT

  public:
    static constexpr std::size_t kRowBytes = 2000;

    LogView(QWidget* parent, const char* name);
    ~LogView() override;

    void Add(const std::string& line);
    // The last `count` lines (shown or still waiting) give way to `line`.
    void ReplaceLast(std::size_t count, const std::string& line);
    // Removes the `count` oldest lines and shows `notice` as the first row,
    // in place of the previous notice.
    void DropOldest(std::size_t count, const std::string& notice);

    // What the view holds, waiting lines included (for tests).
    int Lines() const;
    QString Line(int row) const;
    // Lines or drops are waiting for the next flush.
    bool Waiting() const { return !pending_.empty() || !notice_.empty(); }
    bool Following() const { return following_; }

  private:
    void Schedule();
    // Drops, then appends, what came since the last flush: the view is laid
    // out and drawn once for both.
    void Flush();

    LogModel* model_;
    QTimer* flush_;
    std::vector<std::string> pending_;
    std::size_t drop_ = 0;  // oldest shown lines to remove at the next flush
    std::string notice_;
    bool following_ = true;
    bool scrolling_ = false;  // our own scrolling, not the agent's
};

}  // namespace daduzo
