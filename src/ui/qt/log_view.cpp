#include "ui/qt/log_view.h"

#include <malloc.h>

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <deque>

namespace daduzo {

namespace {

// Laying out and drawing the rows in sight is what a view costs in a flood:
// five times a second is often enough to follow a log.
constexpr int kFlushMs = 200;
// No screen shows more of a row than this; the rest is never laid out.
constexpr qsizetype kShownChars = 512;
constexpr int kTipWidth = 160;  // characters a tooltip line gets before it wraps
const QChar kEllipsis(0x2026);

struct Row {
    std::string text;  // at most kRowBytes of the line, cut between characters
    bool cut = false;
};

Row Capped(std::string line) {
    if (line.size() <= LogView::kRowBytes) return {std::move(line), false};
    std::size_t end = LogView::kRowBytes;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    line.resize(end);
    line.shrink_to_fit();
    return {std::move(line), true};
}

// One line of text: the line's own breaks show as "↵".
QString Shown(const Row& row) {
    const bool cut = row.text.size() > static_cast<std::size_t>(kShownChars);
    QString text = QString::fromUtf8(row.text.data(),
                                     cut ? kShownChars : static_cast<qsizetype>(row.text.size()));
    if (cut) text.truncate(kShownChars);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("↵"));
    text.replace(QChar('\n'), QStringLiteral("↵"));
    text.replace(QChar('\r'), QStringLiteral("↵"));
    if (row.cut || cut) text += kEllipsis;
    return text;
}

// The row with its breaks, an AMI message's header lines ("|_|#") one under
// the other, and long lines wrapped.
QString Tip(const Row& row) {
    QString text = QString::fromUtf8(row.text);
    text.replace(QStringLiteral("|_|#"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    QString wrapped;
    for (const QString& line : text.split(QChar('\n'))) {
        for (qsizetype at = 0; at < line.size() || at == 0; at += kTipWidth) {
            if (!wrapped.isEmpty()) wrapped += QChar('\n');
            wrapped += line.mid(at, kTipWidth);
        }
    }
    if (row.cut) {
        wrapped += QStringLiteral("\n%1 (linha cortada: inteira no arquivo que o SalvaLog grava)")
                       .arg(kEllipsis);
    }
    return wrapped;
}

// Eliding lays the whole text out; only what could be seen is given to it:
// as many characters as the narrowest one would fit.
class RowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->font != font_) {
            font_ = option->font;
            const QFontMetrics metrics(font_);
            narrowest_ = metrics.horizontalAdvance(QLatin1Char(' '));
            for (char c = '!'; c <= '~'; ++c) {
                narrowest_ = std::min(narrowest_, metrics.horizontalAdvance(QLatin1Char(c)));
            }
            narrowest_ = std::max(1, narrowest_);
        }
        const qsizetype fits = option->rect.width() / narrowest_ + 1;
        if (option->text.size() > fits) {
            option->text.truncate(fits);
            option->text += kEllipsis;
        }
    }

  private:
    mutable QFont font_;
    mutable int narrowest_ = 1;
};

}  // namespace

class LogModel final : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    // Asked for every row at each layout: kept to a bounds check.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override {
        if (parent.isValid() || column != 0 || row < 0 || row >= Count()) return {};
        return createIndex(row, column);
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
        const Row& row = rows_[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) return Shown(row);
        if (role == Qt::ToolTipRole) return Tip(row);
        return {};
    }

    int Count() const { return static_cast<int>(rows_.size()); }
    int Lines() const { return Count() - (notice_ ? 1 : 0); }
    QString Text(int row) const { return QString::fromUtf8(rows_[row].text); }

    void Append(std::vector<std::string>& lines) {
        if (lines.empty()) return;
        const int first = Count();
        beginInsertRows({}, first, first + static_cast<int>(lines.size()) - 1);
        for (std::string& line : lines) rows_.push_back(Capped(std::move(line)));
        endInsertRows();
        lines.clear();
    }
    void RemoveLast(int count) {
        if (count <= 0) return;
        beginRemoveRows({}, Count() - count, Count() - 1);
        rows_.erase(rows_.end() - count, rows_.end());
        endRemoveRows();
    }
    // Returns how many rows the top lost (or gained: -1 for a first notice).
    int DropOldest(int count, const std::string& notice) {
        const int first = notice_ ? 1 : 0;
        if (count > 0) {
            beginRemoveRows({}, first, first + count - 1);
            rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
            endRemoveRows();
        }
        if (notice_) {
            rows_.front() = Capped(notice);
            emit dataChanged(index(0), index(0));
            return count;
        }
        beginInsertRows({}, 0, 0);
        rows_.push_front(Capped(notice));
        notice_ = true;
        endInsertRows();
        return count - 1;
    }

  private:
    std::deque<Row> rows_;
    bool notice_ = false;  // the first row says what was dropped
};

LogView::LogView(QWidget* parent, const char* name)
    : QListView(parent), model_(new LogModel(this)), flush_(new QTimer(this)) {
    setObjectName(QString::fromLatin1(name));
    setModel(model_);
    setItemDelegate(new RowDelegate(this));
    // Every row is one line high: the view lays out the rows in sight only.
    setUniformItemSizes(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::NoSelection);

    flush_->setSingleShot(true);
    connect(flush_, &QTimer::timeout, this, &LogView::Flush);
    QScrollBar* bar = verticalScrollBar();
    // The agent's scrolling decides whether new lines are followed; a resize
    // or new rows move the range, and a view that follows goes with it.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!scrolling_) following_ = value >= bar->maximum();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (!following_) return;
        scrolling_ = true;
        bar->setValue(maximum);
        scrolling_ = false;
    });
}

LogView::~LogView() = default;

// A megabyte line is cut at once: only what a row keeps waits for the flush.
void LogView::Add(const std::string& line) {
    pending_.push_back(line.size() <= kRowBytes ? line : line.substr(0, kRowBytes + 8));
    Schedule();
}

void LogView::ReplaceLast(std::size_t count, const std::string& line) {
    const std::size_t from_pending = std::min(count, pending_.size());
    pending_.resize(pending_.size() - from_pending);
    const int shown = model_->Lines() - static_cast<int>(drop_);
    model_->RemoveLast(std::min(static_cast<int>(count - from_pending), shown));
    Add(line);
}

// Lines dropped before they were shown are never laid out.
void LogView::DropOldest(std::size_t count, const std::string& notice) {
    const auto shown = static_cast<std::size_t>(model_->Lines()) - drop_;
    const std::size_t from_model = std::min(count, shown);
    const std::size_t from_pending = std::min(count - from_model, pending_.size());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(from_pending));
    drop_ += from_model;
    notice_ = notice;
    Schedule();
}

void LogView::Schedule() {
    if (!flush_->isActive()) flush_->start(kFlushMs);
}

void LogView::Flush() {
    if (!notice_.empty()) {
        const int moved = model_->DropOldest(static_cast<int>(drop_), notice_);
        drop_ = 0;
        notice_.clear();
        if (!following_) {
            // The rows in sight stay in sight.
            scrolling_ = true;
            verticalScrollBar()->setValue(verticalScrollBar()->value() - moved);
            scrolling_ = false;
        }
        // The dropped lines leave freed pages inside the heap, which glibc
        // keeps unless asked; once a second is enough.
        static QElapsedTimer last_trim;
        if (!last_trim.isValid() || last_trim.elapsed() > 1000) {
            last_trim.start();
            malloc_trim(0);
        }
    }
    model_->Append(pending_);
    if (following_) scrollToBottom();
}

// As the view will show it after the next flush.
int LogView::Lines() const {
    const bool notice = !notice_.empty() || model_->Count() > model_->Lines();
    return (notice ? 1 : 0) + model_->Lines() - static_cast<int>(drop_) +
           static_cast<int>(pending_.size());
}

QString LogView::Line(int row) const {
    const int model_notice = model_->Count() - model_->Lines();
    if (!notice_.empty() || model_notice > 0) {
        if (row == 0) return notice_.empty() ? model_->Text(0) : QString::fromStdString(notice_);
        --row;
    }
    const int kept = model_->Lines() - static_cast<int>(drop_);
    if (row < kept) return model_->Text(model_notice + static_cast<int>(drop_) + row);
    return QString::fromUtf8(Capped(pending_[static_cast<std::size_t>(row - kept)]).text);
}

}  // namespace daduzo
