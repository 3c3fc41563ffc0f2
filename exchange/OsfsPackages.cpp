/*
 * Fills the stock overview's two hooks, so that it can export one bill to a package or import
 * bills from one. Each asks for a file first and returns false without doing anything if the user
 * cancels. InstallOsfsPackageCommands has to run before the hooks are used.
 */
#include "exchange/OsfsPackages.h"

#include "core/db/Database.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "exchange/PackageExport.h"
#include "exchange/PackageFile.h"
#include "exchange/PackageImport.h"
#include "warehouse/overview/OsfsForm.h"

#include <QDir>

namespace {

// Said when the package is written, with where it went.
QString OsfsExportDoneText(const QString& file)
{
    return QStringLiteral("Накладная записана в файл ") + QDir::toNativeSeparators(file);
}

} // namespace

void InstallOsfsPackageCommands()
{
    TOsfsExchangeHooks& hooks = OsfsExchangeHooks();
    hooks.ExportDocument = [](QWidget*, double osbNo) {
        // The number arrives as a double; converting it first keeps 1234567 from being printed as
        // "1.23457e+06".
        const QString proposed =
            QDir(ExchangeFolder())
                .filePath(QStringLiteral("Накладная %1.pkg").arg(QString::number(qint64(osbNo))));
        const QString file = Dialogs().SaveFileName(QStringLiteral("Экспорт накладной в файл PKG"),
                                                    proposed, QStringLiteral("PKG (*.pkg)"));
        if (file.isEmpty())
            return false;
        try {
            // Only package errors become a message here; other exceptions pass to the caller.
            ExportOsfsBill(MainDatabase(), file, qint64(osbNo));
        } catch (const EPackageError& e) {
            ShowError(e.Message);
            return false;
        }
        ShowMessage(OsfsExportDoneText(file));
        return true;
    };
    hooks.ImportDocuments = [](QWidget*) {
        const QString file =
            Dialogs().OpenFileName(QStringLiteral("Импорт накладной из файла PKG"),
                                   ExchangeFolder(), QStringLiteral("PKG (*.pkg)"));
        if (file.isEmpty())
            return false;
        // Built anew for each import, so the current settings apply.
        TExchangeCatalogue catalogue = DefaultExchangeTables();
        LoadExchangeOptions(catalogue, IniFile());
        const TImportResult result =
            ImportExchangeFile(MainDatabase(), catalogue, QStringLiteral("OSFSBILLS"), file);
        // Shown after a refusal too; the return value alone tells the two apart.
        ShowMessage(ImportReportText(result));
        return result.Imported;
    };
}
