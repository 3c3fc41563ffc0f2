// The course window base: the opener of a course's window.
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
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace OrdWindowParts;

// --- the opener ----------------------------------------------------------------------------------

double& LastNewCourseNo()
{
    static double key = 0;
    return key;
}

TNewOrderValues NewOrderFromCardHandOver(int ordType)
{
    TNewOrderValues v;
    v.Type = ordType;
    v.Start = ServerNow();
    TCardCourseHandOver& card = CardCourseHandOver();
    if (card.Set) {
        v.PatNo = card.PerNo;
        if (card.Start.isValid())
            v.Start = card.Start;
        v.Doc1No = card.DocNo;
        v.VisNo = card.VisNo;
        v.CabNo = card.CabNo;
        v.TrfNo = card.TrfNo;
        v.PmtNo = card.PmtNo;
        v.EncNo = card.EncNo;
        card = TCardCourseHandOver(); // read once
    } else if (TUdiDM* udi = UdiDM()) {
        v.PatNo = udi->NewPerNo;
        v.OrgNo = udi->NewOrgNo;
        v.CntNo = udi->NewCntNo;
        v.CabNo = udi->NewCabNo;
        v.Doc1No = udi->NewDocNo;
        v.DivNo = udi->NewDivNo;
    }
    // The tariff and payment method of the client, else of the organisation, else the settings'.
    auto pick = [](const char* sql, double key, double& trf, double& pmt) {
        if (key == 0 || (trf != 0 && pmt != 0))
            return;
        TQuery q(&RequireMainDatabase());
        q.SetSql(QString::fromLatin1(sql));
        q.SetParam(QStringLiteral("No"), key);
        q.Open();
        if (q.Eof())
            return;
        if (trf == 0)
            trf = q.Fields(0).AsFloat();
        if (pmt == 0)
            pmt = q.Fields(1).AsFloat();
    };
    pick("select PER_TRF_NO, PER_PMT_NO from PERSONS where PER_NO = :No", v.PatNo, v.TrfNo,
         v.PmtNo);
    pick("select ORG_TRF_NO, ORG_PMT_NO from ORGANIZATIONS where ORG_NO = :No", v.OrgNo, v.TrfNo,
         v.PmtNo);
    if (TPreDM* pre = PreDM()) {
        if (v.TrfNo == 0)
            v.TrfNo = pre->TrfNo;
        if (v.PmtNo == 0)
            v.PmtNo = pre->PmtNo;
        if (v.DivNo == 0)
            v.DivNo = pre->DivNo;
        v.CurNo = pre->CalcCurNo;
    }
    return v;
}

namespace {

// The course's parts, in the order they go (the course's row last), with the select that finds
// each part's rows now, whoever wrote them, and the sequence this program draws their keys from.
// The course's own values are those of no card entry: an entry's values are the entry's. The
// material lines are those of no stock document: the course's key in OSF_ORD_NO names a store
// move's arriving lines as well.
struct TCoursePart
{
    const char* Table;
    const char* KeyColumn;
    const char* Members;
    const char* Sequence;
};
const TCoursePart CourseParts[] = {
    {"ORDPAS", "OPA_NO", "select OPA_NO from ORDPAS where OPA_ORD_NO = :No and OPA_NOTE_NO is null",
     "OPA_NO_SEQ"},
    {"ORDSTF", "OSF_NO", "select OSF_NO from ORDSTF where OSF_ORD_NO = :No and OSF_OSB_NO is null",
     "OSF_NO_SEQ"},
    {"ORDJOB", "OJB_NO", "select OJB_NO from ORDJOB where OJB_ORD_NO = :No", "OJB_NO_SEQ"},
    {"ORDDIA", "ODI_NO", "select ODI_NO from ORDDIA where ODI_ORD_NO = :No", "ODI_NO_SEQ"},
    {"ORDEST", "ORE_NO", "select ORE_NO from ORDEST where ORE_ORD_NO = :No", "ORE_NO_SEQ"},
    {"ORDERS", "ORD_NO", "select ORD_NO from ORDERS where ORD_NO = :No", "ORD_NO_SEQ"}};

// Notes what a commit stores of the course as this window's own: the course's row and the rows
// of its parts whose keys this program drew. A line another workstation added has a key drawn
// there, and stays that user's.
void NoteCourseRows(TDatabase& db, double ordNo)
{
    for (const TCoursePart& part : CourseParts) {
        TQuery q(&db);
        q.SetSql(QString::fromLatin1(part.Members));
        q.SetParam(QStringLiteral("No"), ordNo);
        QList<double> own;
        for (q.Open(); !q.Eof(); q.Next())
            if (db.DrewSequenceValue(QLatin1String(part.Sequence), q.Fields(0).AsLargeInt()))
                own << q.Fields(0).AsFloat();
        q.Close();
        for (const double key : std::as_const(own))
            NoteWrittenRow(&db, QLatin1String(part.Table), QLatin1String(part.KeyColumn), key);
    }
}

// A new course left without storing after a commit (a card entry, a line's editor, a done mark)
// made part of it durable. The protocol has undone what came after that commit; what the commit
// kept goes now by the rows' own keys, unless another workstation wrote or changed a row of the
// course meanwhile: then the course stays whole and stored, and the user is told. The card
// entries made from it stand on their own: they stay in the card, with their values and
// attachments, with no course.
void RemoveCancelledCourse(TDatabase& db, double ordNo, const TWrittenRows& written)
{
    const QVariantMap key{{QStringLiteral("No"), ordNo}};
    TWrittenRecord record;
    record.Caption = QStringLiteral("счет ID %1").arg(qint64(ordNo));
    for (const TCoursePart& part : CourseParts)
        record.Parts.append({QLatin1String(part.Table), QLatin1String(part.KeyColumn),
                             QLatin1String(part.Members), key});
    record.PutBack = [key](TDatabase& on, const TWrittenRows&) {
        ExecSqlTextOn(QStringLiteral("update NOTES set NOTE_ORD_NO = NULL where NOTE_ORD_NO = :No"),
                      &on, key);
        ExecSqlTextOn(QStringLiteral("update ORDPAS set OPA_ORD_NO = NULL where OPA_ORD_NO = :No "
                                     "and OPA_NOTE_NO is not null"),
                      &on, key);
    };
    RemoveWrittenRecord(db, written, record);
}

// The course's fields its lines are made from: the currency and tariff that price them, the
// division whose store they leave, the client and payment form they are written for, and whether
// the materials count in the totals.
const char* const LinesHeaderFields[] = {"ORD_CRN_NO", "ORD_TRF_NO", "ORD_DIV_NO",
                                         "ORD_PAT_NO", "ORD_PMT_NO", "ORD_INC_STFS"};

// While the window holds the course's row in edit state, every commit that a child editor makes
// of the open transaction (a card entry's OK, a line editor's OK, a confirmed delete) stores with
// it what the course keeps beside its lines: the header fields the lines were made from (a new
// tariff or division reprices or moves the stored lines at once) and the totals counted from its
// stored lines. A Cancel afterwards undoes only what came after that commit, and a program killed
// after it leaves a course that agrees with its stored lines. The row's edit buffer takes the
// stored values as its own, so that the window's store does not take them for another user's
// change.
void StoreTotalsWithCommit(TOrdsDM& dm, const TOrdOpenContext& open)
{
    TQuery& udi = dm.UdiQuery();
    if (!udi.Active())
        return;
    // A new course's row is posted only when a child's commit needs it (unless the window posted
    // it itself): what the commit makes durable then has its course, and the course's later
    // store or removal goes on from there.
    if (udi.State() == TQuery::TState::Insert) {
        udi.Post();
        udi.Edit();
    }
    const double ordNo = dm.OrdNo();
    const bool isNew = open.PresetKey != 0 && open.PresetKey == ordNo;
    if (isNew) {
        // Its Cancel removes what this window's commits stored of it (the step is the one the
        // opener began on this query), noted as each commit stores it.
        SetCancelRepair(udi, TCancelRemoval([ordNo](TDatabase& db, const TWrittenRows& written) {
                            RemoveCancelledCourse(db, ordNo, written);
                        }));
        NoteCourseRows(*dm.Database(), ordNo);
    }
    if (udi.State() != TQuery::TState::Edit)
        return;
    // A closed course whose lines nobody may change here keeps the totals it was closed with.
    if (!dm.LinesWritable(TOrdLineKind::Jobs) && !dm.LinesWritable(TOrdLineKind::Stfs))
        return;
    // A course another workstation holds is only viewed here: its header is that user's.
    if (!open.LockRefused) {
        QStringList sets;
        QVariantMap header{{QStringLiteral("OrdNo"), dm.OrdNo()}};
        for (const char* field : LinesHeaderFields) {
            const QString name = QLatin1String(field);
            sets << name + QStringLiteral(" = :") + name;
            header.insert(name, udi.FieldByName(name).Value());
        }
        ExecSqlTextOn(QStringLiteral("update ORDERS set ") + sets.join(QStringLiteral(", ")) +
                          QStringLiteral(" where ORD_NO = :OrdNo"),
                      dm.Database(), header);
        for (const char* field : LinesHeaderFields)
            udi.AcceptStoredValue(QLatin1String(field), header.value(QLatin1String(field)));
    }
    const TOrdTotals t = StoreOrdTotals(dm.Database(), dm.OrdNo());
    const std::pair<const char*, double> stored[] = {
        {"ORD_JOBS_PRICE", t.JobsPrice},      {"ORD_JOBS_COUNT", t.JobsCount},
        {"ORD_STFS_PRICE", t.StfsPrice},      {"ORD_MATS_COUNT", t.MatsCount},
        {"ORD_TOTAL_PRC_ALL", t.TotalPrcAll}, {"ORD_TOTAL_PAY_ALL", t.TotalPayAll},
        {"ORD_TOTAL_PRICE", t.TotalPrice},    {"ORD_TOTAL_PAY", t.TotalPay}};
    for (const auto& [field, value] : stored)
        udi.AcceptStoredValue(QLatin1String(field), value);
    if (isNew)
        NoteCourseRows(*dm.Database(), ordNo);
}

// The hook above for as long as the course's window is open.
class TTotalsWithCommits
{
public:
    // `open`: the opener's own context (the window takes the shared one over as it is made).
    TTotalsWithCommits(TOrdsDM& dm, const TOrdOpenContext& open)
        : FDb(*dm.Database()),
          FId(FDb.AddBeforeContinue([&dm, &open] { StoreTotalsWithCommit(dm, open); }))
    {}
    ~TTotalsWithCommits() { FDb.RemoveBeforeContinue(FId); }
    TTotalsWithCommits(const TTotalsWithCommits&) = delete;
    TTotalsWithCommits& operator=(const TTotalsWithCommits&) = delete;

private:
    TDatabase& FDb;
    int FId;
};

} // namespace

bool OpenCourseWindow(const std::function<std::unique_ptr<TEditorForm>()>& make, int ordType,
                      double ordNo)
{
    // Owned by the login's shared modules: a new login, which may open another database, takes
    // it away with them.
    TOrdsDM* dm = EnsureOrdsDM(UdiDM() ? static_cast<QObject*>(UdiDM()) : qApp);
    if (!dm)
        return false;
    TDatabase& db = *dm->Database();
    const double user = MainState().UserNo;
    TOrdOpenContext ctx;
    bool stored = false;
    const TTotalsWithCommits totals(*dm, ctx);
    if (ordNo == 0) {
        // The client card reads back the key of the course it handed over.
        const bool fromCard = CardCourseHandOver().Set;
        dm->NewOrd = NewOrderFromCardHandOver(ordType);
        // The key is drawn and locked before the protocol's transaction begins, so that other
        // workstations see the lock at once.
        ctx.PresetKey = double(db.NextSequenceValue(QStringLiteral("ORD_NO_SEQ")));
        TakeOrderLock(db, user, ctx.PresetKey);
        CourseOpenContext() = ctx;
        // What a child's commit kept of a course left without storing is removed by the step's
        // Cancel (StoreTotalsWithCommit registers it when it posts the course).
        try {
            stored = InsertViaForm(dm->UdiQuery(), nullptr, QString(), OrdNoF, make, &db);
        } catch (...) {
            ReleaseOrderLock(db, user, ctx.PresetKey);
            CourseOpenContext() = TOrdOpenContext();
            throw;
        }
        ReleaseOrderLock(db, user, ctx.PresetKey);
        if (stored) {
            LastNewCourseNo() = ctx.PresetKey;
            if (fromCard)
                CardNewCourseNo() = ctx.PresetKey;
        }
    } else {
        ctx.LockRefused = !TakeOrderLock(db, user, ordNo);
        CourseOpenContext() = ctx;
        try {
            stored = UpdateViaFormKey(dm->UdiQuery(), nullptr, &db, OrdNoF, make, ordNo);
        } catch (...) {
            if (!ctx.LockRefused)
                ReleaseOrderLock(db, user, ordNo);
            CourseOpenContext() = TOrdOpenContext();
            throw;
        }
        if (!ctx.LockRefused)
            ReleaseOrderLock(db, user, ordNo);
    }
    CourseOpenContext() = TOrdOpenContext();
    return stored;
}
