#pragma once

#include <QWidget>

#include "ui/link_indicator.h"

class QLabel;

namespace daduzo {

// One connection indicator: the state's icon and the link's name in the
// state's colour, the state and last error in the tool tip (and for screen
// readers). User-interface thread only.
class LinkIndicatorWidget final : public QWidget {
    Q_OBJECT

  public:
    LinkIndicatorWidget(QWidget* parent, const char* name, QRect geometry);

    void Show(const LinkIndicator& shown);
    LinkIndicator::Look look() const { return look_; }

  private:
    QLabel* icon_;
    QLabel* text_;
    LinkIndicator::Look look_ = LinkIndicator::Look::kWaiting;
};

}  // namespace daduzo
