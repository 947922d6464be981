#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QRandomGenerator;

// What decides where a new incoming-call popup opens; positions are those of
// the window frame.
struct RinginPlacement {
    bool randomPosition = false;       // randomAnswerBox
    std::optional<QPoint> newestPopup; // top-left of the newest popup already open
    QPoint saved;                      // ringinX, ringinY; 0,0 when none was saved
    QList<QRect> workAreas;            // of every monitor, the primary one first
    QRect virtualScreen;               // the bounding rectangle of all monitors
};

// The distance between cascading popups, in both directions.
constexpr int kRinginCascadeStep = 22;

// First rule that applies: a random spot inside a randomly drawn monitor's work
// area; 22 px below and right of the newest popup; the saved position, pulled
// back so the whole popup lies on the virtual screen; the centre of the
// primary monitor's work area.
QPoint RinginPosition(const RinginPlacement &placement, const QSize &size, QRandomGenerator &random);
