#pragma once

#include <QRect>

class QFrame;
class QIcon;
class QLabel;
class QToolButton;
class QWidget;

namespace daduzo {

class ElidedLabel;

// Small builders shared by the three windows, so each names its element once.
QFrame* MakePanel(QWidget* parent, const char* name, int height);
// A plain-text label that cuts a text too wide for it with "…" (ElidedLabel).
ElidedLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QRect geometry);
// A flat button showing one of the program's icons (":/icons/<icon>.svg").
QToolButton* MakeIconButton(QWidget* parent, const char* name, const char* icon, QRect geometry,
                            const char* hint);
QLabel* MakeImage(QWidget* parent, const char* name, const char* icon, QRect geometry);
// One of the program's icons (":/icons/<icon>.svg").
QIcon Icon(const char* icon);
// The program's own icon, for windows and the desktop.
QIcon ProgramIcon();
void SetBold(QWidget* w, int point_size = 0);
// Moves a hidden window beside `anchor`, on the first side with room for it
// on the anchor's screen: right, left, below, above. Without such a side, the
// roomiest one takes it made smaller, down to half its width or height;
// failing that it is left to the window system.
void PlaceBeside(QWidget& window, const QWidget& anchor);
// Makes a hidden window visible and brings it forward; a visible one is only
// brought forward (and un-minimised), so it is not shown (and queried) again.
void ShowWindow(QWidget* w);

}  // namespace daduzo
