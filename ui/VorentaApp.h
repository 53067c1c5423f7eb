#pragma once

// The application: runs the configuration dialog modally, and the program ends with it. It keeps
// no settings, writes no files and takes no command-line options of its own but --help,
// --version, --lang and --emulate (Qt's are Qt's).
class CVorentaApp {
public:
    CVorentaApp(int& argc, char** argv);

    // Builds the Qt application and runs the dialog; always false, as no message loop follows.
    bool InitInstance();
    // The process's exit status: 0 once the dialog has run or the help or version was printed, 1
    // when there was no display, 2 when an option of ours was given wrongly.
    int ExitCode() const { return m_nExitCode; }

private:
    int& m_argc;
    char** m_argv;
    int m_nExitCode = 0;
};
