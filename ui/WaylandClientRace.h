#pragma once

#include <QVersionNumber>

// Qt's Wayland client before 6.4.3 frees a window's frame callback on two threads at once when
// the window is hidden just as the compositor reports its last frame shown (a list closed, a box
// answered, the window closed), and libwayland then aborts the program. On such a Qt, a Wayland
// session that offers XWayland as well is used through XWayland.

// Whether this Qt's Wayland client carries that race.
bool QtCarriesWaylandClientRace(const QVersionNumber& qtVersion);

// Whether to start on XWayland: a Qt that carries the race, no window system chosen by the user
// (-platform, QT_QPA_PLATFORM), a Wayland session, and an X display beside it.
bool ShouldStartOnXWayland(const QVersionNumber& qtVersion, int argc, char** argv);

// Before the application is built: chooses XWayland where ShouldStartOnXWayland says so, for the
// Qt that runs, and says so in one line on stderr.
void AvoidWaylandClientRace(int argc, char** argv);
