// application.h - the application object of the window program, which is also its default
// error display: an exception that escapes a command or an event handler (a command whose
// auto-run file cannot be created, say) shows its message in a modal message box, and the
// program goes on with its message loop. Nothing is logged.
#pragma once

#include <QApplication>

#include <functional>

namespace app {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    // Delivers `event` like QApplication does; what escapes the receiver is shown.
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs `work`; whatever it throws is shown in the error display and goes no further. The
// window's commands run through this at the slot, because the toolkit's own frames must not
// be unwound by an exception (it would leak the event being delivered).
void runShowingErrors(const std::function<void()> &work);

// The error display itself: a modal message box with an error icon and an OK button.
void showError(const QString &message);

} // namespace app
