#include "ui/AppCommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {
struct CAppOptions {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Print this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Print the version and exit.")};

    CAppOptions() {
        parser.setApplicationDescription(QStringLiteral(
            "Chooses in a window what the TK318 USB RFID reader reports for a card.\n"
            "Qt's own options are taken too, such as -display DISPLAY and -platform NAME.\n"
            "tk318ctl(1) does the same from scripts."));
        // As Qt's own options are written: -display, not -d -i -s ...
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(version);
    }
};

int PrintText(const QString& strText) {
    const QByteArray abText = strText.toLocal8Bit();
    errno = 0;
    if (std::fwrite(abText.constData(), 1, static_cast<size_t>(abText.size()), stdout) ==
            static_cast<size_t>(abText.size()) &&
        std::fflush(stdout) == 0)
        return 0;
    const int error = errno;
    std::fprintf(stderr, "tk318-config: writing the output failed: %s\n",
                 error ? std::strerror(error) : "unknown error");
    return 1;
}
} // namespace

std::optional<int> AnswerInformationOptions(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    CAppOptions options;
    // Qt's options, and which of them take a value, depend on the platform plugin: whatever
    // this parser does not know is left to Qt.
    options.parser.parse(arguments);
    if (options.parser.isSet(options.version))
        return PrintText(QStringLiteral("tk318-config " TK318_VERSION "\n"));
    if (!options.parser.isSet(options.help))
        return std::nullopt;
    // The usage line names the program as it was started, which Qt reads from its application.
    int nCoreArgc = 1;
    QCoreApplication core(nCoreArgc, argv);
    return PrintText(options.parser.helpText());
}
