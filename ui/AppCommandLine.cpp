/*
 * Reads the program's own options from the raw arguments before the real Qt application exists.
 * Version and help are printed at once, a malformed language list is refused, and in these cases
 * the result carries an exit status. Otherwise the status stays unset and the result holds the
 * chosen languages and the emulation flag.
 */
#include "ui/AppCommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

namespace {
// Keeps the options beside the parser, so that the reader of the command line can ask for each by
// its member instead of by a name in text.
struct CAppOptions {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Print this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Print the version and exit.")};
    QCommandLineOption language{
        QStringLiteral("lang"),
        QStringLiteral("Show the window in this language rather than the system's: zh or C for "
                       "its own Chinese, en or any other for English (a list parted by colons, "
                       "as in LANGUAGE: the first Chinese or English one decides)."),
        QStringLiteral("LANGUAGE")};
    QCommandLineOption emulate{
        QStringLiteral("emulate"),
        QStringLiteral("Work with an emulated reader instead of the attached ones, to try the "
                       "window without a reader.")};

    CAppOptions() {
        parser.setApplicationDescription(QStringLiteral(
            "Chooses in a window what the TK318 USB RFID reader reports for a card.\n"
            "Qt's own options are taken too, such as -display DISPLAY and -platform NAME.\n"
            "tk318ctl(1) does the same from scripts."));
        // As Qt's own options are written: -display, not -d -i -s ...
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(language);
        parser.addOption(emulate);
    }
};

// Returns the exit status: 0 once all bytes are written and flushed, 1 otherwise. The flush is
// needed because buffered output may fail only there.
int PrintText(const QString& strText) {
    const QByteArray abText = strText.toLocal8Bit();
    errno = 0;
    if (std::fwrite(abText.constData(), 1, static_cast<size_t>(abText.size()), stdout) ==
            static_cast<size_t>(abText.size()) &&
        std::fflush(stdout) == 0)
        return 0;
    // Taken before fprintf, which may change errno; zero means that no reason was given.
    const int error = errno;
    std::fprintf(stderr, "tk318-config: writing the output failed: %s\n",
                 error ? std::strerror(error) : "unknown error");
    return 1;
}

// A language list of --lang: names of letters, digits and the marks that locale names hold.
bool IsLanguageList(const QString& strLanguages) {
    // "zh_CN:en" matches. An empty text, "zh::en" and ":en" do not, since each name must begin
    // with a letter.
    static const QRegularExpression s_reList(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_.@-]*(:[A-Za-z][A-Za-z0-9_.@-]*)*$"));
    return s_reList.match(strLanguages).hasMatch();
}

int RefuseLanguage(const QString& strLanguages) {
    std::fprintf(stderr,
                 "tk318-config: --lang takes a language, such as zh_CN or en, or a list of them "
                 "parted by colons, not \"%s\"\n",
                 strLanguages.toLocal8Bit().constData());
    return 2;
}
} // namespace

CAppCommandLine ReadAppCommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // parse() only records what it finds, where process() would end the program at an option it
    // does not know.
    CAppOptions options;
    // Qt's options, and which of them take a value, depend on the platform plugin: whatever
    // this parser does not know is left to Qt.
    options.parser.parse(arguments);
    CAppCommandLine commandLine;
    // Asked before the help, so the version wins when both are given.
    if (options.parser.isSet(options.version)) {
        commandLine.nExitCode = PrintText(QStringLiteral("tk318-config " TK318_VERSION "\n"));
        return commandLine;
    }
    if (options.parser.isSet(options.help)) {
        // The usage line names the program as it was started, which Qt reads from its
        // application.
        int nCoreArgc = 1;
        // With a count of 1 it sees the program name alone. It lives only in this block, since Qt
        // allows one application object at a time.
        QCoreApplication core(nCoreArgc, argv);
        commandLine.nExitCode = PrintText(options.parser.helpText());
        return commandLine;
    }
    // The parser leaves an option whose value is missing unset.
    const bool bLanguageWithoutValue =
        arguments.size() > 1 &&
        (arguments.last() == QLatin1String("--lang") || arguments.last() == QLatin1String("-lang"));
    // A lone "--lang" at the end is not set, so value() gives an empty text, which fails the check
    // below and ends with status 2 rather than being passed over.
    if (options.parser.isSet(options.language) || bLanguageWithoutValue) {
        commandLine.strLanguages = options.parser.value(options.language);
        if (!IsLanguageList(commandLine.strLanguages)) {
            commandLine.nExitCode = RefuseLanguage(commandLine.strLanguages);
            return commandLine;
        }
    }
    commandLine.bEmulate = options.parser.isSet(options.emulate);
    return commandLine;
}
