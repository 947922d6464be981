#pragma once

#include <QPoint>
#include <QSize>

#include <functional>

class QWidget;

// Places a top-level window by its frame, where stored positions are kept.
// Under X11 the frame is known only once the window manager has framed the
// shown window, so the window is placed again when it is first shown or
// exposed: it
// then lands where its frame belongs, not the frame's height lower.
// `framePosition` gives the frame's top-left for a frame of the given size.
void placeByFrame(QWidget *window, std::function<QPoint(QSize frameSize)> framePosition);
