/*
 * Changes the trees of divisions and projects in the database and keeps the shared navigator state
 * in step with them. Divisions are handled by free functions that take keys, while TConList keeps
 * an open query over one level of the projects. A deletion or move passes its checks first and
 * then runs in a transaction scope together with the child counters of the parents, so a new
 * statement that touches a tree belongs between the scope and its Commit. Inserts and edits go
 * through UdiDM with an editor factory, and what the editor must know beforehand, such as the
 * parent, travels in NavigatorState.
 */
#include "core/shell/NavData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/UdiData.h"
#include "core/shell/DivTwo.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorForm.h"
#include "core/ui/FieldBinder.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

const QString MoveIntoOwnSubtreeText =
    QStringLiteral("Перенос невозможен: запись нельзя перенести в нее саму или в одну из "
                   "вложенных в нее записей.");

const QString ReadOnlyDivisionsText =
    QStringLiteral("Структура организации доступна вам только для чтения.");

bool DivisionsReadOnly()
{
    // Holding this function takes an ability away instead of granting one: true means the user may
    // only look.
    return HasUserFunction(100042);
}

namespace {

// False, with the message, when the divisions are read-only for the user.
bool MayChangeDivisions()
{
    if (!DivisionsReadOnly())
        return true;
    ShowWarning(ReadOnlyDivisionsText);
    return false;
}

TEditorFactory& DivEditorSlot()
{
    // A function-local static is built on first use, so an editor can be registered from another
    // file's static initialiser whatever the order of initialisation. The returned reference is
    // what SetDivisionEditor assigns to; while the slot is empty, DivisionEditor falls back to
    // TDivTwoForm.
    static TEditorFactory factory;
    return factory;
}

TEditorFactory& ProEditorSlot()
{
    static TEditorFactory factory;
    return factory;
}

// One reason to refuse a deletion: rows of Table that hold the key in the listed Fields. Message
// is a UTF-8 literal, hence fromUtf8 in PassesChecks, while table and column names are plain
// Latin-1.
struct TRefCheck
{
    const char* Table;
    QStringList Fields;
    const char* Message;
};

// Stands for the project editor until the contracts subsystem registers its own: the code,
// number, name and dates of the CONTRACTS row of type 2.
class TProStandInForm : public TEditorForm
{
public:
    TProStandInForm()
    {
        setObjectName(QStringLiteral("ProForm"));
        setWindowTitle(QStringLiteral("Проект"));
        // The form edits the shared UdiConQuery, the one TConList names in its Insert and Update
        // calls. The binder finds fields by name, so a field renamed there has to be renamed in
        // the bindings below too.
        TQuery* udi = &UdiDM()->Query(QStringLiteral("UdiConQuery"));
        FUdi = udi;
        auto* form = new QFormLayout(this);
        const auto edit = [this, form](const char* name, const QString& caption) {
            auto* e = new QLineEdit(this);
            e->setObjectName(QLatin1String(name));
            form->addRow(caption, e);
            return e;
        };
        CodeE = edit("CodeE", QStringLiteral("Код:"));
        NumberE = edit("NumberE", QStringLiteral("Номер:"));
        NameE = edit("NameE", QStringLiteral("Наименование:"));
        DateE = edit("DateE", QStringLiteral("Дата S:"));
        ExpDateE = edit("ExpDateE", QStringLiteral("Дата F:"));
        Binder()
            .Bind(CodeE, udi, QStringLiteral("CNT_CODE"))
            .Bind(NumberE, udi, QStringLiteral("CNT_NUMBER"))
            .Bind(NameE, udi, QStringLiteral("CNT_NAME"))
            .BindDate(DateE, udi, QStringLiteral("CNT_DATE"))
            .BindDate(ExpDateE, udi, QStringLiteral("CNT_EXP_DATE"));
        auto* buttons = new QDialogButtonBox(this);
        OKBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        OKBtn->setObjectName(QStringLiteral("OKBtn"));
        auto* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
        form->addRow(buttons);
        connect(OKBtn, &QPushButton::clicked, this, &TProStandInForm::OKBtnClick);
        connect(cancel, &QPushButton::clicked, this, &TProStandInForm::CancelBtnClick);
    }
    QLineEdit* CodeE;
    QLineEdit* NumberE;
    QLineEdit* NameE;
    QLineEdit* DateE;
    QLineEdit* ExpDateE;
    QPushButton* OKBtn;

protected:
    void showEvent(QShowEvent* event) override
    {
        // With Tag 1 the fields that have no edit box are filled in: type 2, which is what
        // RefreshCon selects, the parent from ConLevel, which TConList::Insert publishes just
        // before opening the editor, and a child count of 0.
        if (Tag == 1) {
            FUdi->FieldByName(QStringLiteral("CNT_TYPE")).SetValue(2);
            FUdi->FieldByName(QStringLiteral("CNT_CNT_NO")).SetValue(NavigatorState().ConLevel);
            FUdi->FieldByName(QStringLiteral("CNT_CHILDS")).SetValue(0);
        }
        TEditorForm::showEvent(event);
    }
    bool Validate() override
    {
        // Only the name is required here. The dates are checked after it, and a bad first date
        // leaves the second unchecked.
        if (NameE->text().trimmed().isEmpty()) {
            ShowWarning(QStringLiteral("Введите наименование проекта."));
            return false;
        }
        return ValidateDateEdit(DateE) && ValidateDateEdit(ExpDateE);
    }

private:
    TQuery* FUdi;
};

void AddChilds(const QString& table, const QString& keyColumn, const QString& countColumn,
               double key, int delta)
{
    // Key 0 is the top of a tree and has no row to count on, so callers may pass a top-level
    // parent without testing for it.
    if (key <= 0)
        return;
    // The database adds to the stored value, so a count read earlier cannot overwrite a newer one.
    // A null counter counts as 0: null with Delta 1 becomes 1. Only the table and column names are
    // concatenated, and they come from the two wrappers below; the values are parameters.
    ExecSqlText(QStringLiteral("update ") + table + QStringLiteral(" set ") + countColumn +
                    QStringLiteral(" = coalesce(") + countColumn +
                    QStringLiteral(", 0) + :Delta where ") + keyColumn + QStringLiteral(" = :No"),
                {{QStringLiteral("Delta"), delta}, {QStringLiteral("No"), key}});
}

void AddDivChilds(double key, int delta)
{
    AddChilds(QStringLiteral("DIVISIONS"), QStringLiteral("DIV_NO"), QStringLiteral("DIV_CHILDS"),
              key, delta);
}

void AddConChilds(double key, int delta)
{
    AddChilds(QStringLiteral("CONTRACTS"), QStringLiteral("CNT_NO"), QStringLiteral("CNT_CHILDS"),
              key, delta);
}

bool PassesChecks(const std::vector<TRefCheck>& checks, double key)
{
    TQuery q(&RequireMainDatabase());
    // The first failing check ends the loop, so the order of the list decides which message the
    // user sees. The key is repeated once per column: an entry with three columns, such as
    // DIAGNOSES, passes three equal keys.
    for (const TRefCheck& c : checks)
        if (!CheckNoRefsOr(q, QLatin1String(c.Table), c.Fields, QString::fromUtf8(c.Message),
                           QList<double>(c.Fields.size(), key)))
            return false;
    return true;
}

} // namespace

// --- divisions -----------------------------------------------------------------------------------

TEditorFactory DivisionEditor()
{
    return DivEditorSlot() ? DivEditorSlot() : EditorOf<TDivTwoForm>();
}

void SetDivisionEditor(TEditorFactory editor)
{
    DivEditorSlot() = std::move(editor);
}

bool InsDivRecord(double parent, double* newKey)
{
    if (!MayChangeDivisions())
        return false;
    TDatabase& db = RequireMainDatabase();
    // The parent is not an argument of Insert, so it has to be in the shared state before the
    // editor opens.
    NavigatorState().NewDivParentNo = parent;
    TTransactionScope scope(&db);
    double key = 0;
    const bool stored =
        UdiDM()->Insert(QStringLiteral("UdiDivQuery"), nullptr, DivisionEditor(), &key);
    // The key exists only once the editor has stored the row, so the closure rows come after it.
    // For a division at the top the counter call does nothing.
    if (stored) {
        AddDivChilds(parent, 1);
        AddDivIndex(key);
    }
    scope.Commit();
    // Also written after a cancelled insert, so a caller must go by the return value and not by
    // the key.
    if (newKey)
        *newKey = key;
    return stored;
}

bool UpdDivRecord(double key)
{
    return UdiDM()->Update(QStringLiteral("UdiDivQuery"), nullptr, QStringLiteral("DIV_NO"),
                           DivisionEditor(), key);
}

bool RenameDiv(double key, const QString& name)
{
    // The permission is tested last, so a zero key or blank name returns quietly and the read-only
    // warning appears only for a real attempt. Trimming serves the test alone: the name is stored
    // as passed, and the navigator trims it and cuts it to 60 characters beforehand.
    if (key == 0 || name.trimmed().isEmpty() || !MayChangeDivisions())
        return false;
    ExecSqlText(QStringLiteral("update DIVISIONS set DIV_NAME = :Name where DIV_NO = :No"),
                {{QStringLiteral("Name"), name}, {QStringLiteral("No"), key}});
    return true;
}

bool CanDelDiv(double key)
{
    // Built once, on the first call. A division that is used in POSPER and also has sub-divisions
    // is reported for POSPER, since that entry comes first. The DIV_DIV_NO entry keeps DelDiv from
    // leaving sub-divisions without a parent. DIVCAB is not listed because DelDiv removes those
    // rows itself.
    static const std::vector<TRefCheck> checks = {
        {"POSPER",
         {QStringLiteral("PRP_DIV_NO")},
         "Удаление невозможно. На указанную запись ссылается ШТАТНОЕ РАСПИСАНИЕ"},
        {"ORDERS",
         {QStringLiteral("ORD_DIV_NO")},
         "Удаление невозможно. На указанную запись ссылаются СЧЕТА"},
        {"DIALISTS",
         {QStringLiteral("DLI_DIV_NO")},
         "Удаление невозможно. На указанную запись ссылается СПИСОК СТАНДАРТОВ ОБСЛУЖИВАНИЯ / "
         "ДИАГНОЗОВ"},
        {"DIAGNOSES",
         {QStringLiteral("DIA_DIS_NO"), QStringLiteral("DIA_DIV_NO"), QStringLiteral("DIA_DIP_NO")},
         "Удаление невозможно. На указанную запись ссылается СТАНДАРТ ОБСЛУЖИВАНИЯ / ДИАГНОЗ"},
        {"JOBLISTS",
         {QStringLiteral("JLI_DIS_NO"), QStringLiteral("JLI_DIV_NO"), QStringLiteral("JLI_DIP_NO")},
         "Удаление невозможно. На указанную запись ссылается СПИСОК УСЛУГ"},
        {"JOBS",
         {QStringLiteral("JOB_DIS_NO"), QStringLiteral("JOB_DIV_NO"), QStringLiteral("JOB_DIP_NO")},
         "Удаление невозможно. На указанную запись ссылается УСЛУГА"},
        {"STFLISTS",
         {QStringLiteral("SLI_DIS_NO"), QStringLiteral("SLI_DIV_NO"), QStringLiteral("SLI_DIP_NO")},
         "Удаление невозможно. На указанную запись ссылается СПИСОК МАТЕРИАЛОВ"},
        {"DIVISIONS",
         {QStringLiteral("DIV_DIV_NO")},
         "Удаление невозможно. Выделенное подразделение содержит вложенные записи. Чтобы удалить "
         "подразделение сначала удалите все вложенные в него записи."},
    };
    return PassesChecks(checks, key);
}

bool DelDiv(double parent, double key, const QString& name)
{
    // Tested from left to right, so a read-only user gets the warning before any reference query
    // is run.
    if (key == 0 || !MayChangeDivisions() || !CanDelDiv(key))
        return false;
    if (!AskYesNo(QStringLiteral("Вы хотите удалить структурное подразделение <") + name +
                  QStringLiteral(">?")))
        return false;
    // Opened only after the user has answered, so no transaction is held while the question is on
    // the screen.
    TTransactionScope scope(&RequireMainDatabase());
    const QVariantMap no{{QStringLiteral("No"), key}};
    ExecSqlText(QStringLiteral("delete from DIVCAB where DCA_DIV_NO = :No"), no);
    ExecSqlText(QStringLiteral("delete from DIVISIONS where DIV_NO = :No"), no);
    AddDivChilds(parent, -1);
    // CanDelDiv has refused divisions that have children, so removing the rows of this one key is
    // enough and the full rebuild that MoveDiv needs is avoided.
    ExecSqlText(QStringLiteral("delete from DIVINDEX where DVI_DET_NO = :No"), no);
    scope.Commit();
    return true;
}

bool MoveDiv(double divNo, double newParent)
{
    if (divNo <= 0 || !MayChangeDivisions())
        return false;
    // The first argument is the node looked for, the second the root of the subtree. Without this
    // test a division put under its own descendant would form a ring that no longer hangs from the
    // top.
    if (IsDivInSubtree(newParent, divNo)) {
        ShowWarning(MoveIntoOwnSubtreeText);
        return false;
    }
    // The parent as stored now, not as it was when the division was cut.
    const double oldParent = GetParentDivNo(divNo);
    TTransactionScope scope(&RequireMainDatabase());
    ExecSqlText(QStringLiteral("update DIVISIONS set DIV_DIV_NO = :Parent where DIV_NO = :No"),
                {{QStringLiteral("Parent"), newParent}, {QStringLiteral("No"), divNo}});
    // For a move from parent 5 to the top, division 5 loses one and parent 0 is skipped. When both
    // parents are the same, -1 and +1 cancel out.
    AddDivChilds(oldParent, -1);
    AddDivChilds(newParent, 1);
    // A move changes the ancestors of everything below the division, so the whole closure is
    // rebuilt, and only after the update above has stored the new parent.
    RebuildDivIndex();
    scope.Commit();
    return true;
}

// --- projects
// --------------------------------------------------------------------------------------

TEditorFactory ProjectEditor()
{
    return ProEditorSlot() ? ProEditorSlot() : EditorOf<TProStandInForm>();
}

void SetProjectEditor(TEditorFactory editor)
{
    ProEditorSlot() = std::move(editor);
}

TConList::TConList(TDatabase* db, QObject* parent)
    : QObject(parent), FDb(db), FQuery(std::make_unique<TQuery>(db))
{
    FQuery->setObjectName(QStringLiteral("TabConQuery"));
}

// Defined here, where TQuery is a complete type: the header only declares it, and the unique_ptr
// needs the full type to delete it.
TConList::~TConList() = default;

void TConList::RefreshCon()
{
    // Has to be read before Close, because a closed query gives 0. Down and Up close the query
    // before calling this, so no row of the old level is looked for in the new one.
    const double current = FQuery->Active() && !FQuery->IsEmpty() ? CurrentNo() : 0;
    FQuery->Close();
    FQuery->ClearParams();
    // MARK is ".." for row -1, "+" for a project with children and null otherwise. The test for -1
    // comes first, so a counter on that row cannot turn its mark into "+".
    FQuery->SetSql(QStringLiteral(
        "select case when CNT_NO = -1 then '..' when CNT_CHILDS > 0 then '+' end as MARK, "
        "CNT_NO, CNT_CODE, CNT_NUMBER, CNT_NAME, CNT_DATE, CNT_EXP_DATE, ORG_NAME, "
        "CNT_CHILDS, CNT_CNT_NO"));
    FQuery->AddSql(QStringLiteral("from CONTRACTS left join ORGANIZATIONS on CNT_ORG_NO = ORG_NO"));
    FQuery->AddSql(QStringLiteral("where (CNT_TYPE = 2)"));
    // The ".." row is a stored row of CONTRACTS, and it too must have CNT_TYPE 2 to pass the
    // condition above. It is asked for only below the top, where there is a level to return to.
    if (ConLevel != 0) {
        FQuery->AddSql(QStringLiteral("and ((CNT_CNT_NO = :ConLevel)"));
        FQuery->AddSql(QStringLiteral(" or  (CNT_NO = -1))"));
        FQuery->SetParam(QStringLiteral("ConLevel"), ConLevel);
    } else {
        FQuery->AddSql(QStringLiteral("and (CNT_CNT_NO = 0)"));
    }
    // The ".." row comes first whatever the codes of the level.
    FQuery->AddSql(QStringLiteral("order by case when CNT_NO = -1 then 0 else 1 end, CNT_CODE, "
                                  "CNT_NUMBER, CNT_DATE"));
    FQuery->Open();
    if (current != 0)
        FQuery->Locate(QStringLiteral("CNT_NO"), current);
    // Published after Locate, so the state names the restored row and not the one the query opened
    // on.
    NavigatorState().ConLevel = ConLevel;
    NavigatorState().CurCntNo = CurrentNo();
    NavigatorState().CurCntName = CurrentName();
}

double TConList::CurrentNo()
{
    // 0 means no row (a closed query or an empty level) and -1 the ".." row. Code that needs a
    // real project has to exclude both.
    return FQuery->Active() && !FQuery->IsEmpty()
               ? FQuery->FieldByName(QStringLiteral("CNT_NO")).AsFloat()
               : 0;
}

QString TConList::CurrentName()
{
    return FQuery->Active() && !FQuery->IsEmpty()
               ? FQuery->FieldByName(QStringLiteral("CNT_NAME")).AsString()
               : QString();
}

bool TConList::OnDotDotRow()
{
    return CurrentNo() == -1;
}

QString TConList::PathText()
{
    // With ConPath holding Alpha and the cursor on Beta the result is " > Alpha > Beta"; at an
    // empty top level it is " > ..".
    QString text;
    for (const QString& name : ConPath)
        text += QStringLiteral(" > ") + name;
    text += QStringLiteral(" > ");
    const QString name = CurrentName();
    return text + (OnDotDotRow() || name.isEmpty() ? QStringLiteral("..") : name);
}

void TConList::Down()
{
    const double no = CurrentNo();
    if (no == 0 || no == -1)
        return;
    ConPrevLevel = ConLevel;
    ConLevel = no;
    // Taken before Close, since CurrentName reads the open row.
    ConPath.append(CurrentName());
    FQuery->Close();
    RefreshCon();
}

void TConList::Up()
{
    if (ConLevel == 0)
        return;
    const double left = ConLevel;
    // The parents are read from the database and not from ConPrevLevel, which remembers one step
    // only. On a path 0, 3, 8, going up from 8 gives ConLevel 3 and ConPrevLevel 0.
    ConLevel = SelectFloat(QStringLiteral("select CNT_CNT_NO from CONTRACTS where CNT_NO = :No"),
                           {{QStringLiteral("No"), left}});
    if (ConLevel < 0)
        ConLevel = 0;
    ConPrevLevel = ConLevel == 0 ? 0
                                 : SelectFloat(QStringLiteral("select CNT_CNT_NO from CONTRACTS "
                                                              "where CNT_NO = :No"),
                                               {{QStringLiteral("No"), ConLevel}});
    if (!ConPath.isEmpty())
        ConPath.removeLast();
    FQuery->Close();
    RefreshCon();
    // The project just left becomes the current row.
    FQuery->Locate(QStringLiteral("CNT_NO"), left);
    // RefreshCon has published the row the query opened on, so the state is written again after
    // Locate.
    NavigatorState().CurCntNo = CurrentNo();
    NavigatorState().CurCntName = CurrentName();
}

void TConList::Step()
{
    if (OnDotDotRow())
        Up();
    else
        Down();
}

bool TConList::Insert()
{
    // The new row takes its parent from this value, so it must be the level on the screen, the
    // same one whose counter grows below.
    NavigatorState().ConLevel = ConLevel;
    TTransactionScope scope(FDb);
    double key = 0;
    const bool stored =
        UdiDM()->Insert(QStringLiteral("UdiConQuery"), FQuery.get(), ProjectEditor(), &key);
    if (stored)
        AddConChilds(ConLevel, 1);
    scope.Commit();
    if (stored)
        RefreshCon();
    return stored;
}

bool TConList::Edit()
{
    const double key = CurrentNo();
    if (key == 0 || key == -1)
        return false;
    NavigatorState().ConLevel = ConLevel;
    return UdiDM()->Update(QStringLiteral("UdiConQuery"), FQuery.get(), QStringLiteral("CNT_NO"),
                           ProjectEditor(), key);
}

bool TConList::CanDelCon(double key)
{
    // The CONTRACTS entry names no CNT_TYPE, so contracts attached to the project block the
    // deletion just as sub-projects do.
    static const std::vector<TRefCheck> checks = {
        {"OLICNT",
         {QStringLiteral("OCN_CNT_NO")},
         "Удаление невозможно. На указанный ПРОЕКТ ссылаются ГРУППЫ ОРГАНИЗАЦИЙ"},
        {"PLICNT",
         {QStringLiteral("PCN_CNT_NO")},
         "Удаление невозможно. На указанный ПРОЕКТ ссылаются ГРУППЫ ПЕРСОН"},
        {"ALICNT",
         {QStringLiteral("ACN_CNT_NO")},
         "Удаление невозможно. На указанный ПРОЕКТ ссылаются ГРУППЫ КОНТАКТОВ И ЗАДАЧ"},
        {"DLICNT",
         {QStringLiteral("DCN_CNT_NO")},
         "Удаление невозможно. На указанный ПРОЕКТ ссылаются ПАПКИ ДОКУМЕНТОВ"},
        {"PALCNT",
         {QStringLiteral("PCN_CNT_NO")},
         "Удаление невозможно. На указанный ПРОЕКТ ссылаются КНИГИ ПЛАТЕЖНЫХ ОПЕРАЦИЙ (СТАТЬИ "
         "ДОХОДОВ И РАСХОДОВ)"},
        {"CONTRACTS",
         {QStringLiteral("CNT_CNT_NO")},
         "Удаление невозможно. На указанный ПРОЕКТ ссылаются ДОГОВОРЫ"},
    };
    return PassesChecks(checks, key);
}

bool TConList::Delete()
{
    const double key = CurrentNo();
    if (key == 0 || key == -1)
        return false;
    // The counter of the loaded row gives the message about sub-projects without a query.
    // CanDelCon then asks the database, which also finds children added since the list was read.
    if (FQuery->FieldByName(QStringLiteral("CNT_CHILDS")).AsInteger() > 0) {
        ShowWarning(QStringLiteral("Проект содержит вложенные подпроекты. Чтобы удалить проект, "
                                   "сначала удалите все вложенные в него подпроекты."));
        return false;
    }
    if (!CanDelCon(key))
        return false;
    if (!AskYesNo(QStringLiteral("Удалить проект <") + CurrentName() + QStringLiteral(">?")))
        return false;
    TTransactionScope scope(FDb);
    ExecSqlText(QStringLiteral("delete from CONTRACTS where CNT_NO = :No"),
                {{QStringLiteral("No"), key}});
    AddConChilds(ConLevel, -1);
    scope.Commit();
    ReopenAfterDelete(FQuery.get(), QStringLiteral("CNT_NO"));
    // The deleted row was the current one, so the state must move to whatever row is current now;
    // on an empty level it becomes 0 and an empty name.
    NavigatorState().CurCntNo = CurrentNo();
    NavigatorState().CurCntName = CurrentName();
    return true;
}

bool TConList::Cut()
{
    const double key = CurrentNo();
    if (key == 0 || key == -1) {
        ShowMessage(QStringLiteral("Проект для переноса не выделен."));
        return false;
    }
    // Only the key is kept and the database is untouched until Paste, so the user can walk to
    // another level in between.
    CutConNo = key;
    HasCut = true;
    return true;
}

bool TConList::Paste()
{
    if (!HasCut)
        return false;
    // A refusal leaves the cut in place, so the user can go to another level and paste there.
    if (IsConInSubtree(ConLevel, CutConNo)) {
        ShowWarning(MoveIntoOwnSubtreeText);
        return false;
    }
    // Read from the stored row, because ConLevel is by now the target level and no longer the one
    // the project was cut from.
    const double oldParent =
        SelectFloat(QStringLiteral("select CNT_CNT_NO from CONTRACTS where CNT_NO = :No"),
                    {{QStringLiteral("No"), CutConNo}});
    TTransactionScope scope(FDb);
    AddConChilds(oldParent, -1);
    ExecSqlText(QStringLiteral("update CONTRACTS set CNT_CNT_NO = :Level where CNT_NO = :No"),
                {{QStringLiteral("Level"), ConLevel}, {QStringLiteral("No"), CutConNo}});
    AddConChilds(ConLevel, 1);
    scope.Commit();
    // Cleared after the commit, so a second paste does nothing until another project is cut.
    HasCut = false;
    CutConNo = 0;
    RefreshCon();
    return true;
}
