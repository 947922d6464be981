#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the windows open: the rules only, without a screen.
namespace WindowPlacement {

// The main window's frame: at its stored position, or on a first start
// (stored position 0, 0) at the bottom right of the work area; pulled back
// into the virtual screen (all monitors) when the monitors changed.
QRect mainWindow(QSize frame, QPoint stored, const QRect &workArea, const QRect &virtualScreen);

// The conversation window's frame: its stored size (550 wide and as tall as
// the main window when none), at its stored position or, the first time,
// directly to the left of the main window; inside the virtual screen.
QRect conversationWindow(const QRect &stored, const QRect &mainFrame, const QRect &virtualScreen);

// Moves a frame so that it lies inside the virtual screen where it fits.
QPoint clamped(QPoint position, QSize frame, const QRect &virtualScreen);

}  // namespace WindowPlacement
