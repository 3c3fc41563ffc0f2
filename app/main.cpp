#include "core/shell/Main.h"
#include "app/Modules.h"
#include "core/db/Dialect.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/report/PreviewForm.h"
#include "core/shell/Application.h"
#include "core/ui/DropDownLists.h"
#include "core/ui/PickDate.h"
#include "core/ui/TypedTime.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv)
{
    InitProcessTimeZone();
    TApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KV Karvelin"));
    QCoreApplication::setApplicationName(QStringLiteral("Karvelin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/karvelin.svg")));
    // Qt's own dialogs and buttons speak Russian like the rest of the program.
    InstallQtTranslation();
    // Dates and times are typed as they are typed anywhere: a click into a part, then digits.
    TypeIntoSectionsEverywhere();
    // A choice box's list drops down below it, as on the desktops the clinics work on.
    DropListsBelowTheirBoxes();
    RegisterAllModules();

    // The program block: the main window, the date picker, the rich-text print preview and the
    // library data module, in this order. The login replaces the library module with its own.
    TMainForm main;
    PickDateForm();
    frmPreview();
    TLibDM startLib;
    SetLibDM(&startLib);

    // The list windows inside are laid out for a whole screen; a smaller window clips them. The
    // window takes the screen's free area first, for a desktop whose window manager does not
    // maximise it.
    if (const QScreen* screen = main.screen())
        main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    QTimer::singleShot(0, &main, &TMainForm::FormShow);
    const int result = app.exec();
    if (LibDM() == &startLib)
        SetLibDM(nullptr);
    return result;
}
