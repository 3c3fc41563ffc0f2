/*
 * Holds the shared data module behind the client windows: it prepares the parameterised queries,
 * loads the settings, and carries out client deletion and audit logging. The constructor registers
 * the numbered messages first, because refusals, confirmations and audit notes are later assembled
 * from them. Deletion runs from the list query's current row through the rights check, the
 * reference checks and two confirmations into a single transaction. The audit routines take their
 * facts from whichever query is open on the affected row, so they must run while that row can
 * still be read.
 */
#include "clients/list/PatientsData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/IniFile.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <QPointer>

QString LastCardFullName;
QString LastCardLastName;
bool ClientCardExists = false;

namespace {

// The registered module. QPointer resets itself to null when the object is destroyed, so a module
// deleted by its Qt parent leaves no dangling pointer here.
QPointer<TPatsDM> Instance;

const char* const Section = "ПАЦИЕНТЫ";

// What refuses the delete of a person, in the order checked.
struct TClientRef
{
    // Names are plain literals and are converted with QString::fromUtf8 at the point of use.
    const char* Table;
    // The columns of that table that may hold the person's number, whether as client or as
    // specialist.
    QStringList Fields;
    int Message; // 0: the fixed text
    const char* Text;
};
const std::vector<TClientRef>& ClientRefs()
{
    // Built on the first call and kept afterwards. An entry with a message number leaves its text
    // empty, and an entry with number 0 must carry its own text, or the refusal would have no
    // wording.
    static const std::vector<TClientRef> refs = {
        {"ORDERS",
         {"ORD_PAT_NO", "ORD_DOC1_NO", "ORD_DOC2_NO", "ORD_DOC3_NO"},
         0,
         "Удаление невозможно. На указанную ПЕРСОНУ ссылаются СЧЕТА"},
        {"PATSALDO", {"PSA_PER_NO", "PSA_DOC_NO"}, 1660, ""},
        {"ORDDIA",
         {"ODI_PAT_NO", "ODI_DOC_NO"},
         0,
         "Удаление невозможно. На указанную ПЕРСОНУ ссылаются ДИАГНОЗЫ"},
        {"ORDJOB", {"OJB_PAT_NO", "OJB_DOC_NO"}, 1662, ""},
        {"ORDSTF", {"OSF_DOC_NO"}, 1663, ""},
        {"VISITS",
         {"VIS_PAT_NO", "VIS_DOC_NO"},
         0,
         "Удаление невозможно. На указанную ПЕРСОНУ ссылается ГРАФИК РАБОТЫ"},
        {"ATTACHMENTS", {"ATT_PER_NO"}, 1665, ""},
        {"SICKLISTS", {"SIL_PAT_NO", "SIL_DOC_NO"}, 1666, ""},
    };
    return refs;
}

} // namespace

void AddPatientsMessages()
{
    // Numbers used through GetMes in this module must be registered before the lookup; for
    // instance 101 opens every login status text and 1675, 1677 and 1679 open the client audit
    // notes.
    AddBuiltInMessages({
        {101, "Пользователь: "},
        {1658, "Вы уверены, что хотите удалить КЛИЕНТА и ВСЕ связанные с ним данные?"},
        {1660, "Удаление невозможно. На указанную ПЕРСОНУ ссылаются ПЛАТЕЖИ"},
        {1662, "Удаление невозможно. На указанную ПЕРСОНУ ссылаются УСЛУГИ СЧЕТОВ"},
        {1663, "Удаление невозможно. На указанную ПЕРСОНУ ссылаются РАСХОДЫ МАТЕРИАЛОВ"},
        {1665, "Удаление невозможно. Указанная ПЕРСОНА включена в ПРОГРАММУ ОБСЛУЖИВАНИЯ"},
        {1666, "Удаление невозможно. На указанную ПЕРСОНУ ссылаются БОЛЬНИЧНЫЕ ЛИСТЫ"},
        {1653, "Выделенные клиенты будут включены в список вызовов на дату, указанную рядом с "
               "кнопкой."},
        // A new client's PER_STAFF and PER_CLIENT: stored words, read in Russian.
        {1617, "Нет"},
        {1618, "Пациент"},
        {1608, "Карта клиента уже открыта. Закройте ее, чтобы добавить нового клиента."},
        {1667, "Удалить документ?"},
        {1671, "Удалить заметку?"},
        {1675, "Добавлена карта клиента <"},
        {1677, "Изменена карта клиента <"},
        {1679, "Удалена карта клиента <"},
    });
}

QString LoginStatusText()
{
    return GetMes(101) + MainState().UserName + QStringLiteral(" / ") + MainState().UserCliName +
           QStringLiteral("  ");
}

TPatsDM* PatsDM()
{
    return Instance.data();
}

TPatsDM* EnsurePatsDM(QObject* owner)
{
    // The owner matters only when the module is created here: a later call with another owner
    // returns the existing object, whose lifetime stays tied to its first parent.
    if (!Instance)
        Instance = new TPatsDM(nullptr, owner);
    return Instance.data();
}

// Creates the queries and gives all but the list query their SQL, without opening them. The list
// query stays without text because the window supplies it, and the :UdiNo and :PerNo parameters
// must be set before the others are opened.
TPatsDM::TPatsDM(TDatabase* db, QObject* parent) : QObject(parent), FDb(db ? db : MainDatabase())
{
    setObjectName(QStringLiteral("PatsDM"));
    AddPatientsMessages();
    FTab = std::make_unique<TQuery>(FDb);
    FUdi = std::make_unique<TQuery>(FDb);
    FUdi->SetSql(QStringLiteral("select * from PERSONS where PER_NO = :UdiNo"));
    FDocTab = std::make_unique<TQuery>(FDb);
    FDocTab->SetSql(QStringLiteral(
        "select DTPS_NAME, SCS_NO, SCS_ORG_NO, SCS_SER, SCS_NUMBER, SCS_DATE, SCS_EXP_DATE, "
        "ORG_NAME, SCS_MAIN, SCS_ORG_NAME\n"
        "from SERVICE_CARDS\n"
        "left join ORGANIZATIONS on (ORG_NO = SCS_ORG_NO)\n"
        "left join DOCTYPES on (DTPS_NO = SCS_DTPS_NO)\n"
        "where (SCS_PER_NO = :PerNo)\n"
        "order by SCS_NO"));
    FDocUdi = std::make_unique<TQuery>(FDb);
    FDocUdi->SetSql(QStringLiteral("select * from SERVICE_CARDS where SCS_NO = :UdiNo"));
    FUdiPsa = std::make_unique<TQuery>(FDb);
    FUdiPsa->SetSql(QStringLiteral("select * from PATSALDO where PSA_NO = :UdiNo"));
    // Without an ini file name the member initialisers in the header stay in force.
    if (!IniFileName.isEmpty())
        ReadSettings(IniFile());
    // The first module becomes the registered one. A further module, for example one built on
    // another database, works on its own and does not replace it.
    if (!Instance)
        Instance = this;
}

TPatsDM::~TPatsDM()
{
    // Only the registered module clears the pointer, so destroying a secondary one leaves PatsDM()
    // working.
    if (Instance == this)
        Instance = nullptr;
}

void TPatsDM::ReadSettings(const TIniFile& ini)
{
    const QString section = QString::fromUtf8(Section);
    // Switches are stored as integers: 0 is off and any other number is on. The boolean default is
    // passed as 1 or 0 for the case where the key is absent.
    const auto flag = [&](const char* key, bool def) {
        return ini.ReadInteger(section, QString::fromUtf8(key), def ? 1 : 0) != 0;
    };
    const auto text = [&](const char* key, const QString& def) {
        return ini.ReadString(section, QString::fromUtf8(key), def);
    };
    // The defaults given in these calls equal the member initialisers in the header, so a missing
    // key and a missing ini file give the same behaviour; change both together. The key strings
    // are the lookup names in the file, so rewording one would leave existing settings unread.
    ShowCountInCaption = flag("Выдавать количество записей в заголовок", true);
    MedCardFromDocNumber = flag("Присваивать номеру медицинской карты номер документа", false);
    ChangeRegistrarName = flag("Изменять имя регистратора", true);
    AlwaysRefresh = flag("Обновлять всегда", false);
    ListPrintForm = text("Печатать по кнопке \"Пациенты/Печать\"", QStringLiteral("KVList"));
    VisitPrintForm = text("Печатать по кнопке \"Посещения/Печать1\"", QStringLiteral("KVTalon"));
    OrgGroupCaption =
        text("Заголовок группы Организация", QStringLiteral("Оплачивающая организация"));
    DocsGroupVisible = flag("Видимость группы Документы", true);
    ServiceGroupVisible = flag("Видимость группы Обслуживание", true);
    ContractGroupVisible = flag("Видимость группы Договор", true);
    ContractTabVisible = flag("Видимость закладки Договор", true);
    VisitsTabVisible = flag("Видимость закладки Приемы", true);
    CoursesTabVisible = flag("Видимость закладки Лечения", true);
    HistoryTabVisible = flag("Видимость закладки История", false);
    AnalysesTabVisible = flag("Видимость закладки Анализы", true);
    NotesTabVisible = flag("Видимость закладки Заметки", true);
    PicturesTabVisible = flag("Видимость закладки Снимки", true);
    VisitPrintCaption =
        text("Заголовок кнопки \"Посещения/Печать1\"", QStringLiteral("Посещения/Печать1"));
}

bool TPatsDM::CheckClientReferences(double perNo)
{
    // One query object serves all the checks in turn. The loop stops at the first table that
    // refuses, so the user sees one reason at a time: a person with both bills and visits is told
    // about the bills.
    TQuery check(FDb);
    for (const TClientRef& ref : ClientRefs()) {
        const QString message = ref.Message ? GetMes(ref.Message) : QString::fromUtf8(ref.Text);
        QList<double> values;
        // The same person number is supplied once per column, keeping the values parallel to the
        // field list: ORDERS has four columns and so gets four copies.
        for (qsizetype i = 0; i < ref.Fields.size(); ++i)
            values << perNo;
        if (!CheckNoRefsOr(check, QString::fromUtf8(ref.Table), ref.Fields, message, values))
            return false;
    }
    return true;
}

namespace {
const QString ReadOnlyRefusal = QStringLiteral("Нет прав на изменение данных клиентов.");
}

void RequireClientsWritable()
{
    // This right works in reverse: holding it takes the ability to write away.
    if (HasUserFunction(ClientsReadOnlyRight))
        throw EDatabaseError(ReadOnlyRefusal);
}

bool RefuseClientsReadOnly()
{
    if (!HasUserFunction(ClientsReadOnlyRight))
        return false;
    ShowWarning(ReadOnlyRefusal);
    return true;
}

bool TPatsDM::DeleteClient()
{
    // The list must be open and on a row, because the person's number comes from its current
    // record.
    if (!FTab->Active() || FTab->IsEmpty())
        return false;
    const double perNo = FTab->FieldByName(QStringLiteral("PER_NO")).AsFloat();
    // Number 0 does not identify a client, so nothing is checked or deleted for it.
    if (perNo == 0)
        return false;
    // Rights and references are tested before the questions, so the user is not asked to confirm a
    // deletion that would then be refused.
    if (RefuseClientsReadOnly())
        return false;
    if (!CheckClientReferences(perNo))
        return false;
    if (!AskYesNo(QStringLiteral("При удалении КЛИЕНТА будет удалена ВСЯ СВЯЗАННАЯ С НИМ "
                                 "ИНФОРМАЦИЯ. Удалить КЛИЕНТА ?")))
        return false;
    if (!AskYesNo(GetMes(1658)))
        return false;
    {
        // The audit row, the rows that hang on the person and the person: all or nothing.
        TTransactionScope tx(FDb);
        // Must come before the deletes and while the list query is still open, since the note
        // takes the client's name from the list's current row.
        LogClientChange(QStringLiteral("D"));
        TQuery work(FDb);
        // The two lists are parallel: tables[i] is cleared by keys[i], so an addition must go into
        // both at the same position. PERSONS stays last so that dependent rows are gone before the
        // person they point to.
        const QStringList tables = {QStringLiteral("PICTURES"), QStringLiteral("NOTES"),
                                    QStringLiteral("SERVICE_CARDS"), QStringLiteral("PERLIS"),
                                    QStringLiteral("PERSONS")};
        const QStringList keys = {QStringLiteral("PIC_PER_NO"), QStringLiteral("NOTE_PER_NO"),
                                  QStringLiteral("SCS_PER_NO"), QStringLiteral("PIL_PER_NO"),
                                  QStringLiteral("PER_NO")};
        for (qsizetype i = 0; i < tables.size(); ++i) {
            // Table and column names cannot be bound as parameters, so they are inserted from the
            // constants above, while the person's number is bound. The first pass gives "delete
            // from PICTURES where PIC_PER_NO = :Key".
            work.SetSql(QStringLiteral("delete from %1 where %2 = :Key").arg(tables[i], keys[i]));
            work.SetParam(QStringLiteral("Key"), perNo);
            work.ExecSql();
        }
        tx.Commit();
    }
    // Runs after the commit, so the list is read again only once the deletion is final.
    ReopenAfterDelete(FTab.get(), QStringLiteral("PER_NO"));
    return true;
}

void TPatsDM::LogClientChange(const QString& action)
{
    // The function number has two uses: it is the right that switches this kind of audit on for
    // the user, and it is the code written into the audit row. An action other than "I", "U" or
    // "D" writes nothing.
    int function = 0;
    int message = 0;
    if (action == u"I") {
        function = 105005;
        message = 1675;
    } else if (action == u"U") {
        function = 105006;
        message = 1677;
    } else if (action == u"D") {
        function = 105007;
        message = 1679;
    } else {
        return;
    }
    if (!HasUserFunction(function))
        return;
    // A deletion is started from the list, so its row is there; for an insert or update the edited
    // PERSONS record must still be open, or no audit row is written.
    TQuery& source = action == u"D" ? *FTab : *FUdi;
    if (!source.Active() || source.IsEmpty())
        return;
    const double perNo = source.FieldByName(QStringLiteral("PER_NO")).AsFloat();
    // The message ends with an opening "<", which the " >" after the name closes. A deletion reads
    // "Удалена карта клиента <", the full name, " > / " and then the login status text.
    const QString note = GetMes(message) +
                         source.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString() +
                         QStringLiteral(" >") + QStringLiteral(" / ") + LoginStatusText();
    InsLog(AuditEntry(function, AuditLabel::Pat, action, perNo, note, perNo, 0, 0, 0), FDb);
}

void TPatsDM::LogContactDelete(double visNo)
{
    constexpr int ContactDeleteAudit = 105012;
    if (!HasUserFunction(ContactDeleteAudit))
        return;
    TQuery visit(FDb);
    visit.SetSql(QStringLiteral(
        "select VIS_PAT_NO, VIS_DOC_NO, VIS_ORD_NO from VISITS where VIS_NO = :VisNo"));
    visit.SetParam(QStringLiteral("VisNo"), visNo);
    visit.Open();
    // A visit that is no longer stored leaves nothing to describe, so no audit row is written.
    if (visit.Eof())
        return;
    InsLog(AuditEntry(ContactDeleteAudit, AuditLabel::Vis, AuditAction::Delete, visNo,
                      GetMes(1830) + QStringLiteral(" / ") + LoginStatusText(),
                      visit.FieldByName(QStringLiteral("VIS_PAT_NO")).AsFloat(),
                      visit.FieldByName(QStringLiteral("VIS_DOC_NO")).AsFloat(),
                      visit.FieldByName(QStringLiteral("VIS_ORD_NO")).AsFloat(), 0),
           FDb);
}

void TPatsDM::LogPaymentChange(const QString& action)
{
    // The caller must fill NewPsaText, and for an update OldPsaText too, before calling; the note
    // is composed from these texts and not from the query.
    int function = 0;
    QString note;
    if (action == u"I") {
        function = 105020;
        note = QStringLiteral("Данные: ") + NewPsaText;
    } else if (action == u"U") {
        function = 105021;
        note = QStringLiteral("Данные 1: ") + OldPsaText +
               QStringLiteral(" изменены на Данные 2: ") + NewPsaText;
    } else {
        return;
    }
    // The numbers in the audit row come from the edited PATSALDO record, so it has to be open on
    // that record at this point.
    if (!HasUserFunction(function) || !FUdiPsa->Active() || FUdiPsa->IsEmpty())
        return;
    const auto f = [this](const char* name) {
        return FUdiPsa->FieldByName(QLatin1String(name)).AsFloat();
    };
    InsLog(AuditEntry(function, AuditLabel::Psa, action, f("PSA_NO"),
                      note + QStringLiteral(" / ") + LoginStatusText(), f("PSA_PER_NO"),
                      f("PSA_DOC_NO"), f("PSA_ORD_NO"), f("PSA_ORG_NO")),
           FDb);
}

void TPatsDM::OpenDocuments(double perNo)
{
    FDocPerNo = perNo;
    // The current document's number is read before Close, because the row is gone afterwards. 0
    // stands for no previous document and skips the repositioning below.
    const double key = FDocTab->Active() && !FDocTab->IsEmpty()
                           ? FDocTab->FieldByName(QStringLiteral("SCS_NO")).AsFloat()
                           : 0;
    FDocTab->Close();
    // The new person takes effect only through the close and reopen around this line, as the
    // statement itself does not change.
    FDocTab->SetParam(QStringLiteral("PerNo"), perNo);
    FDocTab->Open();
    if (key != 0)
        FDocTab->Locate(QStringLiteral("SCS_NO"), key);
}
