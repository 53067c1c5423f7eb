#pragma once

#include <string>

// Whether a window system has been named to open the window on: a -platform or -display
// argument, or one of the variables Qt reads. Without one Qt would abort.
bool HasDisplay(int argc, char** argv);

// The display Qt is to open, as the user named it: ":0", "wayland-0", or the platform chosen.
std::string DescribeDisplay(int argc, char** argv);

// Lives while the QApplication is built. Qt's messages are held back meanwhile; a fatal one,
// Qt's word that the display could not be opened, becomes one line naming the display (or the
// platform plugin that is not installed, and the package that brings it) and exit status 1
// instead of an abort. Once the application is built, the held messages go out.
class CWindowSystemStart {
public:
    explicit CWindowSystemStart(std::string strDisplay);
    ~CWindowSystemStart();
    CWindowSystemStart(const CWindowSystemStart&) = delete;
    CWindowSystemStart& operator=(const CWindowSystemStart&) = delete;
};
