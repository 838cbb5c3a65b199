/*
 * Brings exceptions that escape event delivery to one handler, and turns termination signals into
 * a callback run by the event loop. The signal handler only writes a byte to a socket pair; the
 * notifier at the other end reads it and calls the stored function.
 */
#include "platform/widgets/application.h"

#include "platform/widgets/programstyle.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    // write is async-signal-safe, so it may be called here, where running the callback directly
    // may not.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The desktop's style (or the one asked for) with the program's own
    // pictures and dock background.
    setStyle(new TProgramStyle(style()->name()));
}

TApplication* TApplication::instance()
{
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleException(std::current_exception());
        return false;
    }
}

void TApplication::handleException(std::exception_ptr error)
{
    if (OnException) {
        OnException(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
    }
    // This only asks the event loop to return 1; control still goes back to the caller first.
    QCoreApplication::exit(1);
}

void TApplication::handleTerminationSignals(std::function<void()> onSignal)
{
    m_onSignal = std::move(onSignal);
    // Once the pair exists, a further call just replaces the callback.
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // One byte per activation: two queued bytes run the callback twice.
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        if (m_onSignal) {
            m_onSignal();
        }
    });
    // Installed last, so that a signal finds the pair and notifier ready.
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(sig, &action, nullptr);
    }
}
