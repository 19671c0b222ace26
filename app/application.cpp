// application.cpp - exceptions stop here: Qt cannot carry them further, and the user sees
// what went wrong instead of losing the program.
#include "application.h"

#include <QMessageBox>

#include <exception>

namespace app {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showError(QString::fromUtf8(error.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown exception."));
    }
    return false;
}

void Application::showError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, applicationName(), message, QMessageBox::Ok,
                    activeWindow());
    box.exec();
}

} // namespace app
