// The course window base: the head (specialists, organisation, division, room, dates, tariff).
#include "courses/window/OrdWindow.h"
#include "courses/window/OrdWindowParts.h"

#include "catalogue/diagnoses/DiasSel.h"
#include "clients/card/PatCardCourses.h"
#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Amounts.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/DivSel.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ListExport.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "core/ui/RichEditor.h"

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace OrdWindowParts;

// --- head
// --------------------------------------------------------------------------------------------

void TOrdWindowForm::ApplyDoc(int which, double perNo)
{
    // The pick buttons pass 0 when the choice was cancelled or no library module is there, so 0
    // never clears a specialist.
    if (perNo == 0)
        return; // cancelled: the column and the name stay
    TOrdsDM& dm = Dm();
    // which counts from 1, while DocField, DocE and the line array below count from 0: which = 3
    // writes DocField[2], DocE[2] and LineDoc3No. A value outside 1 to 4 would read past the line
    // array.
    dm.SetOrdValue(QLatin1String(DocField[which - 1]), perNo);
    DocE[which - 1]->setText(PersonName(perNo));
    double* line[4] = {&dm.LineDoc1No, &dm.LineDoc2No, &dm.LineDoc3No, &dm.LineDoc4No};
    *line[which - 1] = perNo;
    Modified();
    // Specialists 2 to 4 end here. Specialist 1 also brings along the write-off specialist, the
    // division and the write-off store.
    if (which != 1)
        return;
    // An empty option counts as "0". The right is a restriction: a user who has it keeps the
    // write-off specialist chosen before.
    const QString osfOption = OptionText("OPT_GET_OSF_DOC");
    if ((osfOption.isEmpty() || osfOption == u"0") && !HasUserFunction(CourseWindowRight::NoOsfDoc))
        SetWriteOffDoc(perNo);
    // Unlike ApplyDivision, this changes the course's division and the store for later write-offs,
    // but does not move the material lines already entered.
    const double div = GetPersonDivNo(perNo);
    dm.SetOrdValue(QStringLiteral("ORD_DIV_NO"), Key(div));
    DivE->setText(Name("select DIV_NAME from DIVISIONS where DIV_NO = :No", div));
    SetWriteOffStore(div);
}

void TOrdWindowForm::Doc1BtnClick()
{
    // The picker wants an edit box to work with; its text is not used, because ApplyDoc reads the
    // name again by number.
    QLineEdit probe;
    ApplyDoc(1, LibDM() ? LibDM()->SelectDoc(&probe) : 0);
}

void TOrdWindowForm::DocBtnClick(int which)
{
    QLineEdit probe;
    ApplyDoc(which, LibDM() ? LibDM()->SelectDoc(&probe) : 0);
}

void TOrdWindowForm::ApplyOrg(double orgNo)
{
    if (orgNo == 0)
        return;
    Dm().SetOrdValue(QStringLiteral("ORD_ORG_NO"), orgNo);
    OrgE->setText(Name("select ORG_NAME from ORGANIZATIONS where ORG_NO = :No", orgNo));
    Modified();
}

void TOrdWindowForm::OrgSelBtnClick()
{
    QLineEdit probe;
    ApplyOrg(LibDM() ? LibDM()->SelectOrg(&probe) : 0);
}

// Asks nothing itself: DivSelBtnClick has the user confirm before the material lines are moved.
void TOrdWindowForm::ApplyDivision(double divNo)
{
    if (divNo == 0)
        return;
    TOrdsDM& dm = Dm();
    dm.SetOrdValue(QStringLiteral("ORD_DIV_NO"), divNo);
    DivE->setText(Name("select DIV_NAME from DIVISIONS where DIV_NO = :No", divNo));
    SetWriteOffStore(divNo);
    // Every material line of the course moves to the new store and loses its batch, also the
    // lines the list does not show.
    const int moved =
        ExecSqlText(QStringLiteral("update ORDSTF set OSF_WAR_NO = :DivNo, OSF_PAR_NO = 0 where ") +
                        CourseStfsWhere(),
                    {{QStringLiteral("DivNo"), divNo}, {QStringLiteral("OrdNo"), dm.OrdNo()}});
    // The lines were changed in the database behind the list, so it is reread, but just when the
    // update touched a row.
    if (moved > 0)
        RefreshStfs();
    Modified();
}

void TOrdWindowForm::DivSelBtnClick()
{
    TOrdsDM& dm = Dm();
    // Counts with the same condition as the update in ApplyDivision, so the question comes up
    // exactly when there are lines to move, including lines the list does not show.
    const int lines =
        SelectInt(QStringLiteral("select count(*) from ORDSTF where ") + CourseStfsWhere(),
                  {{QStringLiteral("OrdNo"), dm.OrdNo()}});
    if (lines > 0 &&
        !AskYesNo(L("При изменении подразделения (склада) ВСЕ уже внесенные в счет материалы "
                    "будут прикреплены к другому складу. Продолжить операцию?")))
        return;
    QLineEdit probe;
    int ok = 0;
    const double div = PickDivision(&probe, ok);
    // The choice is reported through ok and not through the number; a 0 that comes with ok is
    // still ignored by ApplyDivision.
    if (ok)
        ApplyDivision(div);
}

// The course's room becomes the write-off room too, and the box is ticked so that the next
// write-off passes the room as one to apply.
void TOrdWindowForm::ApplyCabinet(double cabNo)
{
    if (cabNo == 0)
        return;
    Dm().SetOrdValue(QStringLiteral("ORD_CAB_NO"), cabNo);
    CabE->setText(Name("select CAB_CODE from CABINETS where CAB_NO = :No", cabNo));
    OsfCabCB->setChecked(true);
    WriteOffCab = cabNo;
    OsfCabE->setText(CabE->text());
    Modified();
}

void TOrdWindowForm::CabSelBtnClick()
{
    QLineEdit name, code;
    ApplyCabinet(PickCabinet(&name, &code));
}

void TOrdWindowForm::SetStartDate(const QDateTime& start)
{
    if (!start.isValid())
        return;
    QDateTime s = start;
    // A day in the past is replaced by the server's present moment, not refused. Days are compared
    // without the time: at 14:00 on 10 May, a start of 9 May 16:00 becomes 10 May 14:00, while 10
    // May 08:00 stays as picked.
    if (Tag != 1 && HasUserFunction(CourseWindowRight::NoBackdatedEdit) &&
        s.date() < ServerNow().date()) {
        s = ServerNow();
        ShowWarning(L("Ограничение доступа: Запрет исправлять счета задним числом (#100066)."));
    }
    Dm().SetOrdValue(QStringLiteral("ORD_STRT"), s);
    StrtE->setText(s.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    Modified();
}

void TOrdWindowForm::StrtBtnClick()
{
    QLineEdit probe;
    const QDateTime cur = Dm().UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
    probe.setText((cur.isValid() ? cur : ServerNow()).toString(QStringLiteral("dd.MM.yyyy")));
    // The picker gives a day without a time, so the time of the stored start is put back:
    // 03.05.2024 09:30 moved to 7 May becomes 07.05.2024 09:30. A course without a valid start
    // gets midnight.
    if (PickEditDate(&probe))
        SetStartDate(QDateTime(QDate::fromString(probe.text(), QStringLiteral("dd.MM.yyyy")),
                               cur.isValid() ? cur.time() : QTime(0, 0)));
}

void TOrdWindowForm::FiniBtnClick()
{
    QLineEdit probe;
    probe.setText(FiniE->text());
    if (!PickEditDate(&probe))
        return;
    const QDate d = QDate::fromString(probe.text(), QStringLiteral("dd.MM.yyyy"));
    // The end is a day, stored with midnight as its time.
    Dm().SetOrdValue(QStringLiteral("ORD_FINI"), QDateTime(d, QTime(0, 0)));
    FiniE->setText(probe.text());
    Modified();
}

void TOrdWindowForm::PaidBtnClick()
{
    const QDateTime now = ServerNow();
    // The column keeps the server's date and time, the box shows the date alone.
    Dm().SetOrdValue(QStringLiteral("ORD_PAID"), now);
    PaidE->setText(now.toString(QStringLiteral("dd.MM.yyyy")));
    Modified();
}

void TOrdWindowForm::TariffChosen(double trfNo)
{
    TOrdsDM& dm = Dm();
    double trf = trfNo;
    // ChgOrdTrf takes the tariff by reference and may put the former one back. The combo is
    // therefore set from the stored column, not from trfNo, and shows what the course really has.
    dm.ChgOrdTrf(trf);
    dm.RecalcStfPrices();
    SelectCombo(TrfCB, dm.OrdNumber(QStringLiteral("ORD_TRF_NO")));
    AfterJobsChanged();
    Modified();
}

// FCurNo is the last currency that was accepted. It moves on only after a successful repricing, so
// it is the value to return to when one fails.
void TOrdWindowForm::CurrencyChosen(double curNo)
{
    TOrdsDM& dm = Dm();
    const double before = FCurNo;
    const double trfBefore = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
    dm.SetOrdValue(QStringLiteral("ORD_CRN_NO"), curNo);
    // The tariff itself does not change here; passing it again makes ChgOrdTrf reprice the
    // services, and the new currency has to be in the column before that.
    double trf = trfBefore;
    const bool priced = dm.ChgOrdTrf(trf);
    dm.RecalcStfPrices();
    SelectCombo(TrfCB, dm.OrdNumber(QStringLiteral("ORD_TRF_NO")));
    // Success takes both signs: a true result and a tariff that came back unchanged.
    if (priced && trf == trfBefore) {
        FCurNo = curNo;
        Modified();
    } else {
        // The repricing failed and restored the tariff: the currency goes back too.
        dm.SetOrdValue(QStringLiteral("ORD_CRN_NO"), Key(before));
        double back = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
        dm.ChgOrdTrf(back);
        SelectCombo(CurCB, before);
    }
    AfterJobsChanged();
}

void TOrdWindowForm::PmtChosen()
{
    Dm().SetOrdValue(QStringLiteral("ORD_PMT_NO"), PmtCB->currentData());
    Modified();
}

// Sets the date for line commands, not a column of the course, so Modified is not called.
void TOrdWindowForm::SetDoneDate(const QDate& date)
{
    if (!date.isValid())
        return;
    QDate d = date;
    if (Tag != 1 && HasUserFunction(CourseWindowRight::NoBackdatedEdit) && d < ServerNow().date()) {
        d = ServerNow().date();
        ShowWarning(L("Ограничение доступа: Запрет исправлять счета задним числом (#100066)."));
    }
    DoneDateE->setText(d.toString(QStringLiteral("dd.MM.yyyy")));
    Dm().LineDate = d;
}

// Writes the same LineDate as SetDoneDate, so whichever of the two was called last decides it.
void TOrdWindowForm::SetWriteOffDate(const QDate& date)
{
    if (!date.isValid())
        return;
    OsfDateE->setText(date.toString(QStringLiteral("dd.MM.yyyy")));
    Dm().LineDate = date;
}

// Keeps the specialist, fits the box to the name, then settles the write-off room in three steps,
// of which a later one can override an earlier one.
void TOrdWindowForm::SetWriteOffDoc(double perNo)
{
    TOrdsDM& dm = Dm();
    WriteOffDoc = perNo;
    OsfDocE->setText(PersonName(perNo));
    OsfDocE->setCursorPosition(0);
    // The box is as wide as the whole name, so that "Спец:" shows it whole and not its surname
    // alone: the command panel widens with it, up to its own limit. A name longer than that reads
    // from its start and whole in the box's tip; a box wider would run under its "..." and out of
    // the panel.
    const int needed = OsfDocE->fontMetrics().horizontalAdvance(OsfDocE->text()) +
                       OsfDocE->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) * 2 + 12;
    // What stands beside the box in the panel's width: the caption, the button, the spacings and
    // margins (the box alone stretches with the panel).
    OsfDocE->setMinimumWidth(0);
    // A panel not shown yet (a new course opens on its services) has no width of its own: it is
    // measured as wide as it may grow, what stands beside the box being the same at any width.
    if (!StfsPage->isVisible())
        StfsPage->resize(RightPC->maximumWidth(), StfsPage->height());
    // The layout is made to run at once; otherwise the widths read below would still be those from
    // before the minimum was dropped.
    if (QLayout* layout = StfsPage->layout()) {
        layout->invalidate();
        layout->activate();
    }
    const int beside = StfsPage->width() - OsfDocE->width();
    // With a panel limit of 400, a panel 300 wide and a box of 180, 120 stands beside the box and
    // 280 is left for it. A name needing 240 gets 240, one needing 350 gets 280.
    OsfDocE->setMinimumWidth(std::clamp(RightPC->maximumWidth() - beside, 0, needed));
    // A course without a room takes the specialist's room for the day it starts; a room already
    // set is not replaced.
    if (dm.OrdNumber(QStringLiteral("ORD_CAB_NO")) == 0 && perNo != 0) {
        const QDateTime start = dm.UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime();
        const double cab = LibDM() ? LibDM()->GetDocCab(perNo, start.date()) : 0;
        if (cab != 0) {
            dm.SetOrdValue(QStringLiteral("ORD_CAB_NO"), cab);
            CabE->setText(Name("select CAB_CODE from CABINETS where CAB_NO = :No", cab));
            WriteOffCab = cab;
            OsfCabE->setText(CabE->text());
        }
    }
    // Without a write-off room so far, the course's own room serves.
    if (WriteOffCab == 0) {
        WriteOffCab = dm.OrdNumber(QStringLiteral("ORD_CAB_NO"));
        OsfCabE->setText(CabE->text());
    }
    // Comes last because the person's own room takes precedence over both rooms above.
    if (FParams.WriteOffRoomOfPerson && perNo != 0) {
        WriteOffCab =
            SelectFloat(QStringLiteral("select PER_CAB_NO from PERSONS where PER_NO = :No"),
                        {{QStringLiteral("No"), perNo}});
        OsfCabE->setText(Name("select CAB_CODE from CABINETS where CAB_NO = :No", WriteOffCab));
    }
}

// Changes who writes off and leaves specialist 1 alone; the tick makes later write-offs pass this
// specialist as one to apply.
void TOrdWindowForm::OsfDocBtnClick()
{
    QLineEdit probe;
    const double per = LibDM() ? LibDM()->SelectDoc(&probe) : 0;
    if (per == 0)
        return;
    OsfDocCB->setChecked(true);
    SetWriteOffDoc(per);
}

// Held in the window alone: it serves the write-offs and new material lines that follow, unless a
// parameter makes them use the course's division or no store.
void TOrdWindowForm::SetWriteOffStore(double divNo)
{
    WriteOffStore = divNo;
    OsfWarE->setText(Name("select DIV_NAME from DIVISIONS where DIV_NO = :No", divNo));
    OsfWarE->setCursorPosition(0);
}

// Unlike DivSelBtnClick, this leaves the course's division and the lines already entered as they
// are, so there is nothing to confirm.
void TOrdWindowForm::OsfWarBtnClick()
{
    QLineEdit probe;
    int ok = 0;
    const double div = PickDivision(&probe, ok);
    if (ok)
        SetWriteOffStore(div);
}
