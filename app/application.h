// application.h - the application object of the window program, which is also its default
// error display: an exception that escapes an event handler (a click handler whose command
// could not create a file, say) shows its message in a modal message box, and the program
// goes on with its message loop. Nothing is logged.
#pragma once

#include <QApplication>

namespace app {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    // Delivers `event` like QApplication does, catching what escapes the receiver.
    bool notify(QObject *receiver, QEvent *event) override;

    // The error display itself: a modal message box with an error icon and an OK button.
    static void showError(const QString &message);
};

} // namespace app
