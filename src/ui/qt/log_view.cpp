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

constexpr int kFlushMs = 100;
constexpr int kTipWidth = 160;  // characters a tooltip line gets before it wraps
const QChar kEllipsis(0x2026);

struct Row {
    std::string text;  // at most kRowBytes of the line, cut between characters
    bool cut = false;
};

Row Capped(const std::string& line) {
    if (line.size() <= LogView::kRowBytes) return {line, false};
    std::size_t end = LogView::kRowBytes;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    return {line.substr(0, end), true};
}

// One line of text: the line's own breaks show as "↵".
QString Shown(const Row& row) {
    QString text = QString::fromUtf8(row.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("↵"));
    text.replace(QChar('\n'), QStringLiteral("↵"));
    text.replace(QChar('\r'), QStringLiteral("↵"));
    if (row.cut) text += kEllipsis;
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

// Eliding lays the whole text out; only what can be seen is given to it.
class RowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const qsizetype fits = option->rect.width() / 2 + 8;
        if (option->text.size() > fits) {
            option->text.truncate(fits);
            option->text += kEllipsis;
        }
    }
};

}  // namespace

class LogModel final : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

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
        for (const std::string& line : lines) rows_.push_back(Capped(line));
        endInsertRows();
        lines.clear();
    }
    void ReplaceLast(const std::string& line) {
        if (rows_.empty()) return;
        rows_.back() = Capped(line);
        emit dataChanged(index(Count() - 1), index(Count() - 1));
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

void LogView::Add(const std::string& line) {
    pending_.push_back(line);
    if (!flush_->isActive()) flush_->start(kFlushMs);
}

void LogView::ReplaceLast(const std::string& line) {
    if (!pending_.empty()) {
        pending_.back() = line;
    } else {
        model_->ReplaceLast(line);
    }
}

void LogView::DropOldest(std::size_t count, const std::string& notice) {
    const auto shown = static_cast<std::size_t>(model_->Lines());
    const std::size_t from_model = std::min(count, shown);
    const std::size_t from_pending = std::min(count - from_model, pending_.size());
    // Lines dropped before they were shown are never laid out.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(from_pending));
    const int moved = model_->DropOldest(static_cast<int>(from_model), notice);
    if (!following_) {
        // The rows in sight stay in sight.
        scrolling_ = true;
        verticalScrollBar()->setValue(verticalScrollBar()->value() - moved);
        scrolling_ = false;
    }
    // The dropped lines leave freed pages inside the heap, which glibc keeps
    // unless asked; once a second is enough.
    static QElapsedTimer last_trim;
    if (!last_trim.isValid() || last_trim.elapsed() > 1000) {
        last_trim.start();
        malloc_trim(0);
    }
}

void LogView::Flush() {
    model_->Append(pending_);
    if (following_) scrollToBottom();
}

int LogView::Lines() const {
    return model_->Count() + static_cast<int>(pending_.size());
}

QString LogView::Line(int row) const {
    if (row < model_->Count()) return model_->Text(row);
    return QString::fromUtf8(
        Capped(pending_[static_cast<std::size_t>(row - model_->Count())]).text);
}

}  // namespace daduzo
