// application.cpp - exceptions stop here: the toolkit cannot carry them further, and the
// user sees what went wrong instead of losing the program.
#include "application.h"

#include <QMessageBox>

#include <exception>

namespace app {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool delivered = false;
    runShowingErrors([&] { delivered = QApplication::notify(receiver, event); });
    return delivered;
}

void runShowingErrors(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &error) {
        showError(QString::fromUtf8(error.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown exception."));
    }
}

void showError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace app
