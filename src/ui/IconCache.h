#pragma once

#include "ui/IconResources.h"

#include <QIcon>

// The program's icons by number (see IconResources), each made once: every
// caller shares it, and with it the images it has drawn, so redrawing a tab,
// a button or the status never renders the picture again nor fills the
// pixmap cache with copies. For the UI thread only.
namespace IconResources {

QIcon icon(int number);
QIcon trayIcon(int number);

}  // namespace IconResources
