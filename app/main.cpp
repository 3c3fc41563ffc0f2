#include "core/Main.h"
#include "core/Dialect.h"
#include "schema/InstallHooks.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    InitProcessTimeZone();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KV Karvelin"));
    QCoreApplication::setApplicationName(QStringLiteral("Karvelin"));
    InstallSchemaHooks();
    TMainForm main;
    main.show();
    QTimer::singleShot(0, &main, &TMainForm::FormShow);
    return app.exec();
}
