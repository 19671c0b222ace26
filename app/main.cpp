// main.cpp - start-up of the window program: the application object (which also shows
// the errors that escape a command), the main window Form1, and the message loop until that
// window closes. The archiver library is not loaded here; each command loads it.
#include "Unit1.h"
#include "application.h"
#include "dialogs.h"

int main(int argc, char **argv)
{
    app::Application application(argc, argv);
    app::QtDialogs dialogs;
    TForm1 Form1(dialogs);
    Form1.show();
    return application.exec();
}
