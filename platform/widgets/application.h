#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The application object: catches what a handler let escape and hands it to
// the one application-wide error handler, as the platform's application
// object does for its OnException event.
class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    // The application-wide error handler; without one, errors end the program.
    std::function<void(std::exception_ptr)> OnException;

    bool notify(QObject* receiver, QEvent* event) override;

    // Hands the current exception to OnException (for code that catches
    // errors itself outside event delivery).
    void handleException(std::exception_ptr error);

    static TApplication* instance();

    // Runs onSignal on the user-interface thread when the process is asked
    // to end (SIGTERM, SIGINT, SIGHUP), so that the run ends as if the user
    // had closed the window and nothing is lost.
    void handleTerminationSignals(std::function<void()> onSignal);

private:
    std::function<void()> m_onSignal;
};
