/*
 * Builds the application object, runs its InitInstance and returns its ExitCode.
 */
#include "ui/VorentaApp.h"

int main(int argc, char* argv[]) {
    CVorentaApp theApp(argc, argv);
    theApp.InitInstance();
    return theApp.ExitCode();
}
