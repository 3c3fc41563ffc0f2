// Registration of the pictures subsystem's windows.

#include "pictures/Pictures.h"

#include "pictures/PicturesData.h"
#include "pictures/PicturesTab.h"
#include "pictures/SnapshotBitmap.h"
#include "pictures/StylerForm.h"

#include "clients/card/PatCard.h"
#include "core/shell/ModuleNames.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QApplication>
#include <QDir>

bool OpenSnapshotOfPicture(TPicturesDM& dm, double picNo)
{
    TDatabase* db = dm.Database();
    if (!db)
        return false;
    TQuery q(db);
    q.SetSql(
        QStringLiteral("select PIC_PATH, PIC_SIZE_X, PIC_SIZE_Y from PICTURES where PIC_NO = :No"));
    q.SetParam(QStringLiteral("No"), picNo);
    q.Open();
    if (q.IsEmpty())
        return false;
    QImage image;
    LoadImageFile(dm.FullPath(q.FieldByName(QStringLiteral("PIC_PATH")).AsString()), image);
    if (image.isNull())
        return false;
    RunSnapshotWindow(image, q.FieldByName(QStringLiteral("PIC_SIZE_X")).AsFloat(),
                      q.FieldByName(QStringLiteral("PIC_SIZE_Y")).AsFloat());
    return false;
}

void RegisterPicturesWindows()
{
    AddPicturesMessages();
    AddSnapshotMessages();
    // The pictures page of the client card; the RVG key it links is stored by the page itself,
    // and the card's record follows it so that the card's OK never writes back an older key.
    RegisterClientCardTab(
        CardTab::Pictures, [](double perNo, bool writable, QWidget* parent) -> QWidget* {
            auto* tab =
                static_cast<TClientPicturesTab*>(CreateClientPicturesTab(perNo, writable, parent));
            QObject::connect(tab, &TClientPicturesTab::RvgKeyChanged, tab,
                             [tab](const QString& key) {
                                 ClientFieldStored(tab, QStringLiteral("PER_RVG_KEY"), key);
                             });
            return tab;
        });
    // The main window's "image processing settings": the dialog without a picture, over the
    // settings it keeps for the session.
    RegisterRecordOpener(RecordForm::Tools, [](double) {
        static TProcessingSettings settings;
        TToolsForm form(settings, nullptr, QApplication::activeWindow());
        ShowModal(&form);
        return false;
    });
    RegisterRecordOpener(RecordForm::Styler, [](double picNo) {
        if (!MainDatabase())
            return false;
        TPicturesDM dm(MainDatabase());
        return OpenSnapshotOfPicture(dm, picNo);
    });
}
