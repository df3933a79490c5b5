// dvs-sampleserver: the sample server as a program, for the demo run and for trying clients.
//   dvs-sampleserver [--port N] [--rules file.json]... [--user U --password P] [--verbose]

#include "sampleserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <exception>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("dvs-sampleserver");

    QCommandLineParser parser;
    parser.setApplicationDescription("A TDS endpoint that answers by rules.");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "Port to listen on (0: a free one).", "N", "0");
    const QCommandLineOption rulesOption(
        "rules", "Rules and configuration (JSON); may be repeated.", "file");
    const QCommandLineOption userOption("user", "Login name.", "U");
    const QCommandLineOption passwordOption("password", "Login password.", "P");
    const QCommandLineOption verboseOption("verbose", "Print every request on stderr.");
    parser.addOptions({portOption, rulesOption, userOption, passwordOption, verboseOption});
    parser.process(app);

    // Blocked before any thread starts, so that every thread leaves them to sigwait below.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    try {
        sample::SampleServer server;
        for (const QString &file : parser.values(rulesOption))
            server.loadRulesFromJson(file); // each file adds its rules after the earlier ones
        sample::Config cfg = server.config();
        if (parser.isSet(userOption))
            cfg.user = parser.value(userOption);
        if (parser.isSet(passwordOption))
            cfg.password = parser.value(passwordOption);
        server.setConfig(cfg);
        if (parser.isSet(verboseOption)) {
            server.setRequestListener([](const sample::Recorded &r) {
                std::fprintf(stderr, "[%d %s] %s: %s\n", r.spid, qPrintable(r.database),
                             qPrintable(r.kind), qPrintable(r.text));
            });
        }
        bool ok = false;
        const uint port = parser.value(portOption).toUInt(&ok);
        if (!ok || port > 65535) {
            std::fprintf(stderr, "dvs-sampleserver: bad port %s\n",
                         qPrintable(parser.value(portOption)));
            return 2;
        }
        const quint16 bound = server.start(quint16(port));
        std::printf("listening on 127.0.0.1:%u\n", unsigned(bound));
        std::fflush(stdout);

        // Serve until a signal ends the process.
        int sig = 0;
        sigwait(&set, &sig);
        server.stop();
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "dvs-sampleserver: %s\n", e.what());
        return 1;
    }
}
