#include "catalogue/diagnoses/DiasData.h"

#include "catalogue/CatalogueSql.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/lib/Lib.h"
#include "core/lib/Messages.h"
#include "core/shell/UserRights.h"
#include "core/ui/DictForm.h"

namespace {

using CatalogueSql::Exec;
using CatalogueSql::Str;

QString Contains(const QString& text)
{
    return QStringLiteral("%") + EscapeLike(text) + QStringLiteral("%");
}

QString Allowed(const QString& order, const QStringList& allowed)
{
    const QString o = order.trimmed().toUpper();
    return allowed.contains(o) ? o : allowed.first();
}

void Bind(TQuery& q, const QVariantMap& params)
{
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
}

bool Exists(TDatabase& db, const QString& sql, const QVariantMap& params)
{
    TQuery q(&db);
    q.SetSql(sql);
    Bind(q, params);
    q.Open();
    return !q.Eof();
}

} // namespace

TBuiltSql BuildDliSql(const TDliFilter& f)
{
    TBuiltSql b;
    QStringList s;
    const TSqlFilter div =
        DivFilter(QStringLiteral("DLI_DIV_NO"), f.ByDiv, double(f.DivNo), f.WithChildren);
    s << QStringLiteral("select DIALISTS.* ");
    s << QStringLiteral("from DIALISTS") + div.Tables;
    s << QStringLiteral("where (1 = 1)");
    div.ApplyTo(s, b.Params);
    CheckedFilter(QStringLiteral("DLI_CAB_NO"), f.ByRoom, f.RoomNo).ApplyTo(s, b.Params);
    s << QStringLiteral("order by ") +
             Allowed(f.Order, {QStringLiteral("DLI_CODE"), QStringLiteral("DLI_NAME")});
    b.Sql = s.join(u'\n');
    return b;
}

TBuiltSql BuildDiaSql(const TDiaFilter& f)
{
    TBuiltSql b;
    QStringList s;
    const TSqlFilter div = f.ByGroup ? TSqlFilter()
                                     : DivFilter(QStringLiteral("DIA_DIV_NO"), f.ByDiv,
                                                 double(f.DivNo), f.WithChildren);
    s << QStringLiteral("select DIA_NO, DIA_CODE, DIA_TEXT");
    QString from = QStringLiteral("from DIAGNOSES");
    if (f.WithStandard)
        from += QStringLiteral(", JOBDIA");
    if (f.ByGroup)
        from += QStringLiteral(", DIALIS");
    s << from + div.Tables;
    if (f.Mode == TDiaSearchMode::ByCode) {
        s << QStringLiteral("where (DIA_CODE like :DiaText escape '\\')");
        b.Params.insert(QStringLiteral("DiaText"), Contains(f.Text));
    } else if (f.Mode == TDiaSearchMode::ByName) {
        s << QStringLiteral("where (UPPER(DIA_TEXT) like :DiaText escape '\\')");
        b.Params.insert(QStringLiteral("DiaText"), Contains(f.Text.toUpper()));
    } else {
        s << QStringLiteral("where (1 = 1)");
    }
    if (f.ByGroup) {
        s << QStringLiteral("and (DIL_DLI_NO = :DiaDliNo)")
          << QStringLiteral("and (DIL_DIA_NO = DIA_NO)");
        b.Params.insert(QStringLiteral("DiaDliNo"), f.GroupNo);
    }
    if (f.ByObject && f.ObjectNo != 0) {
        s << QStringLiteral("and (DIA_OBJ_NO = :DiaObjNo)");
        b.Params.insert(QStringLiteral("DiaObjNo"), f.ObjectNo);
    }
    if (!f.ByGroup) {
        div.ApplyTo(s, b.Params);
        CheckedFilter(QStringLiteral("DIA_CAB_NO"), f.ByRoom, f.RoomNo).ApplyTo(s, b.Params);
    }
    if (f.WithStandard)
        s << QStringLiteral("and (JDI_DIA_NO = DIA_NO)")
          << QStringLiteral("group by DIA_NO, DIA_CODE, DIA_TEXT");
    else if (!div.Tables.isEmpty())
        // The division closure can list a diagnosis once per matching ancestor row.
        s[0] = QStringLiteral("select distinct DIA_NO, DIA_CODE, DIA_TEXT");
    s << QStringLiteral("order by ") +
             Allowed(f.Order, {QStringLiteral("DIA_CODE"), QStringLiteral("DIA_TEXT"),
                               QStringLiteral("DIA_NO")});
    b.Sql = s.join(u'\n');
    return b;
}

TBuiltSql BuildJdiSql(qint64 diaNo)
{
    TBuiltSql b;
    b.Sql = QStringLiteral("select D.*, J.JOB_NO, J.JOB_NAME, J.JOB_DENOTE from JOBDIA D, JOBS J "
                           "where (D.JDI_DIA_NO = :DIA_NO) and (D.JDI_JOB_NO = J.JOB_NO) "
                           "order by J.JOB_DENOTE, D.JDI_NO");
    b.Params.insert(QStringLiteral("DIA_NO"), diaNo);
    return b;
}

TDiasCaptions DiasCaptions(const QString& profileCode)
{
    const QString p = profileCode.trimmed().toUpper();
    static const QStringList works{QStringLiteral("KARVHOME"), QStringLiteral("KARVSALE"),
                                   QStringLiteral("KARVSTAFF"), QStringLiteral("KARVWARE")};
    if (works.contains(p))
        return {Str("Справочник стандартов работ"), Str("Стандарты работ"), Str("Состав стандарта"),
                Str("Работы | Услуги | Товары")};
    if (p == QLatin1String("KARVFOOD"))
        return {Str("Справочник стандартов"), Str("Стандартные наборы блюд"),
                Str("Состав стандарта"), Str("Блюдо")};
    if (p == QLatin1String("KARVELIN") || p == QLatin1String("KARVDENT"))
        return {Str("Справочник диагнозов и стандартов лечения"),
                Str("Диагнозы и стандарты лечения"), Str("Состав стандарта лечения"),
                Str("Диагностика | Лечение | Препараты")};
    // Any other profile keeps the window's own captions, and the list has none.
    return {Str("Справочник диагнозов"), QString(), Str("Состав стандарта лечения"),
            Str("Диагностика | Лечение | Препараты")};
}

// --- records
// --------------------------------------------------------------------------------------

void RequireDiasWritable()
{
    if (HasUserFunction(DiasReadOnlyRight))
        throw EDatabaseError(QStringLiteral("Справочник диагнозов открыт только для чтения."));
}

TDiaRecord ReadDia(TDatabase& db, qint64 diaNo)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("select * from DIAGNOSES where DIA_NO = :UdiNo"));
    q.SetParam(QStringLiteral("UdiNo"), diaNo);
    q.Open();
    TDiaRecord r;
    if (q.Eof())
        return r;
    r.No = diaNo;
    r.Code = q.FieldByName(QStringLiteral("DIA_CODE")).AsString();
    r.Text = q.FieldByName(QStringLiteral("DIA_TEXT")).AsString();
    r.Pic = q.FieldByName(QStringLiteral("DIA_PIC")).AsBytes();
    r.Color = q.FieldByName(QStringLiteral("DIA_COLOR")).AsLargeInt();
    r.ObjNo = q.FieldByName(QStringLiteral("DIA_OBJ_NO")).AsLargeInt();
    r.DivNo = q.FieldByName(QStringLiteral("DIA_DIV_NO")).AsLargeInt();
    r.CabNo = q.FieldByName(QStringLiteral("DIA_CAB_NO")).AsLargeInt();
    return r;
}

void StoreDia(TDatabase& db, TDiaRecord& r)
{
    RequireDiasWritable();
    const bool insert = r.No == 0;
    if (insert)
        r.No = NewTableKeyOn(db, DiagnosesTableNo);
    const QVariantMap p{{QStringLiteral("No"), r.No},
                        {QStringLiteral("Code"), r.Code.trimmed()},
                        {QStringLiteral("Text"), r.Text.trimmed()},
                        {QStringLiteral("Pic"), r.Pic.isEmpty() ? QVariant() : QVariant(r.Pic)},
                        {QStringLiteral("Color"), r.Color},
                        {QStringLiteral("Obj"), r.ObjNo},
                        {QStringLiteral("Div"), r.DivNo},
                        {QStringLiteral("Cab"), r.CabNo}};
    Exec(db,
         insert ? QStringLiteral("insert into DIAGNOSES (DIA_NO, DIA_CODE, DIA_TEXT, DIA_PIC, "
                                 "DIA_COLOR, DIA_OBJ_NO, DIA_DIV_NO, DIA_CAB_NO) values (:No, "
                                 ":Code, :Text, :Pic, :Color, :Obj, :Div, :Cab)")
                : QStringLiteral("update DIAGNOSES set DIA_CODE = :Code, DIA_TEXT = :Text, "
                                 "DIA_PIC = :Pic, DIA_COLOR = :Color, DIA_OBJ_NO = :Obj, "
                                 "DIA_DIV_NO = :Div, DIA_CAB_NO = :Cab where DIA_NO = :No"),
         p);
}

bool DiaCodeOrNameTaken(TDatabase& db, const QString& code, const QString& text, qint64 exceptNo)
{
    return Exists(db,
                  QStringLiteral("select DIA_NO from DIAGNOSES where ((DIA_CODE = :ParStr1) or "
                                 "(DIA_TEXT = :ParStr2)) and (DIA_NO <> :ExceptNo)"),
                  {{QStringLiteral("ParStr1"), code.trimmed()},
                   {QStringLiteral("ParStr2"), text.trimmed()},
                   {QStringLiteral("ExceptNo"), exceptNo}});
}

TDliRecord ReadDli(TDatabase& db, qint64 dliNo)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("select * from DIALISTS where DLI_NO = :UdiNo"));
    q.SetParam(QStringLiteral("UdiNo"), dliNo);
    q.Open();
    TDliRecord r;
    if (q.Eof())
        return r;
    r.No = dliNo;
    r.Code = q.FieldByName(QStringLiteral("DLI_CODE")).AsString();
    r.Name = q.FieldByName(QStringLiteral("DLI_NAME")).AsString();
    r.DivNo = q.FieldByName(QStringLiteral("DLI_DIV_NO")).AsLargeInt();
    r.CabNo = q.FieldByName(QStringLiteral("DLI_CAB_NO")).AsLargeInt();
    return r;
}

void StoreDli(TDatabase& db, TDliRecord& r)
{
    RequireDiasWritable();
    const bool insert = r.No == 0;
    if (insert)
        r.No = NewTableKeyOn(db, DiaListsTableNo);
    Exec(db,
         insert ? QStringLiteral("insert into DIALISTS (DLI_NO, DLI_CODE, DLI_NAME, DLI_DIV_NO, "
                                 "DLI_CAB_NO) values (:No, :Code, :Name, :Div, :Cab)")
                : QStringLiteral("update DIALISTS set DLI_CODE = :Code, DLI_NAME = :Name, "
                                 "DLI_DIV_NO = :Div, DLI_CAB_NO = :Cab where DLI_NO = :No"),
         {{QStringLiteral("No"), r.No},
          {QStringLiteral("Code"), r.Code.trimmed()},
          {QStringLiteral("Name"), r.Name.trimmed()},
          {QStringLiteral("Div"), r.DivNo},
          {QStringLiteral("Cab"), r.CabNo}});
}

TJdiRecord ReadJdi(TDatabase& db, qint64 jdiNo)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("select D.*, J.JOB_NAME from JOBDIA D left join JOBS J on "
                            "(J.JOB_NO = D.JDI_JOB_NO) where D.JDI_NO = :UdiNo"));
    q.SetParam(QStringLiteral("UdiNo"), jdiNo);
    q.Open();
    TJdiRecord r;
    if (q.Eof())
        return r;
    r.No = jdiNo;
    r.DiaNo = q.FieldByName(QStringLiteral("JDI_DIA_NO")).AsLargeInt();
    r.JobNo = q.FieldByName(QStringLiteral("JDI_JOB_NO")).AsLargeInt();
    r.Quantity = q.FieldByName(QStringLiteral("JDI_JOB_QNT")).AsFloat();
    r.JobName = q.FieldByName(QStringLiteral("JOB_NAME")).AsString();
    return r;
}

void StoreJdi(TDatabase& db, TJdiRecord& r)
{
    RequireDiasWritable();
    const bool insert = r.No == 0;
    if (insert)
        r.No = NewTableKeyOn(db, JobDiaTableNo);
    Exec(db,
         insert ? QStringLiteral("insert into JOBDIA (JDI_NO, JDI_DIA_NO, JDI_JOB_NO, JDI_JOB_QNT) "
                                 "values (:No, :Dia, :Job, :Qnt)")
                : QStringLiteral("update JOBDIA set JDI_DIA_NO = :Dia, JDI_JOB_NO = :Job, "
                                 "JDI_JOB_QNT = :Qnt where JDI_NO = :No"),
         {{QStringLiteral("No"), r.No},
          {QStringLiteral("Dia"), r.DiaNo},
          {QStringLiteral("Job"), r.JobNo},
          {QStringLiteral("Qnt"), r.Quantity}});
}

bool JdiExists(TDatabase& db, qint64 diaNo, qint64 jobNo)
{
    return Exists(db,
                  QStringLiteral("select JDI_NO from JOBDIA where (JDI_DIA_NO = :ParFloat1) and "
                                 "(JDI_JOB_NO = :ParFloat2)"),
                  {{QStringLiteral("ParFloat1"), diaNo}, {QStringLiteral("ParFloat2"), jobNo}});
}

// --- commands
// -------------------------------------------------------------------------------------

QString DiaReferenceMessage(TDatabase& db, qint64 diaNo)
{
    const QVariantMap p{{QStringLiteral("DiaNo"), diaNo}};
    if (Exists(db, QStringLiteral("select ODI_NO from ORDDIA where ODI_DIA_NO = :DiaNo"), p))
        return Str("Удаление невозможно. На указанную запись в базе имеются ссылки (таблица "
                   "ORDDIA/поле ODI_DIA_NO)");
    if (Exists(db, QStringLiteral("select OJB_NO from ORDJOB where OJB_DIA_NO = :DiaNo"), p))
        return Str("Удаление невозможно. На указанную запись в базе имеются ссылки (таблица "
                   "ORDJOB/поле OJB_DIA_NO)");
    return {};
}

void DeleteDia(TDatabase& db, qint64 diaNo)
{
    RequireDiasWritable();
    const QVariantMap p{{QStringLiteral("DiaNo"), diaNo}};
    TTransactionScope tx(&db);
    Exec(db, QStringLiteral("delete from JOBDIA where JDI_DIA_NO = :DiaNo"), p);
    Exec(db, QStringLiteral("delete from DIALIS where DIL_DIA_NO = :DiaNo"), p);
    Exec(db, QStringLiteral("delete from DIAGNOSES where DIA_NO = :DiaNo"), p);
    tx.Commit();
}

void DeleteDli(TDatabase& db, qint64 dliNo)
{
    RequireDiasWritable();
    const QVariantMap p{{QStringLiteral("DliNo"), dliNo}};
    TTransactionScope tx(&db);
    Exec(db, QStringLiteral("delete from DIALIS where DIL_DLI_NO = :DliNo"), p);
    Exec(db, QStringLiteral("delete from DIALISTS where DLI_NO = :DliNo"), p);
    tx.Commit();
}

void DeleteJdi(TDatabase& db, qint64 jdiNo)
{
    RequireDiasWritable();
    Exec(db, QStringLiteral("delete from JOBDIA where JDI_NO = :JdiNo"),
         {{QStringLiteral("JdiNo"), jdiNo}});
}

bool IsInDiaList(TDatabase& db, qint64 dliNo, qint64 diaNo)
{
    return Exists(db,
                  QStringLiteral("select DIL_DIA_NO from DIALIS where (DIL_DIA_NO = :DiaNo) and "
                                 "(DIL_DLI_NO = :DliNo)"),
                  {{QStringLiteral("DliNo"), dliNo}, {QStringLiteral("DiaNo"), diaNo}});
}

void InsDiaLis(TDatabase& db, qint64 dliNo, qint64 diaNo)
{
    RequireDiasWritable();
    TTransactionScope tx(&db);
    if (!IsInDiaList(db, dliNo, diaNo))
        Exec(db,
             QStringLiteral("insert into DIALIS (DIL_DLI_NO, DIL_DIA_NO) values (:DliNo, :DiaNo)"),
             {{QStringLiteral("DliNo"), dliNo}, {QStringLiteral("DiaNo"), diaNo}});
    tx.Commit();
}

void DelDiaLis(TDatabase& db, qint64 dliNo, qint64 diaNo)
{
    RequireDiasWritable();
    Exec(db,
         QStringLiteral("delete from DIALIS where (DIL_DLI_NO = :DliNo) and (DIL_DIA_NO = :DiaNo)"),
         {{QStringLiteral("DliNo"), dliNo}, {QStringLiteral("DiaNo"), diaNo}});
}

QStringList IncludeDiasInGroup(TDatabase& db, qint64 dliNo, const QString& dliName,
                               const QList<std::pair<qint64, QString>>& dias)
{
    QStringList warnings;
    for (const auto& [no, text] : dias) {
        if (IsInDiaList(db, dliNo, no)) {
            warnings << GetMes(1468) + text + GetMes(1469) + dliName;
            continue;
        }
        InsDiaLis(db, dliNo, no);
    }
    return warnings;
}

int AddStandardRows(TDatabase& db, qint64 diaNo, const QList<TServiceSetRow>& rows,
                    QStringList* present)
{
    RequireDiasWritable();
    int added = 0;
    TTransactionScope tx(&db);
    for (const TServiceSetRow& row : rows) {
        if (row.JobNo == 0 || row.Quantity <= 0)
            continue;
        if (JdiExists(db, diaNo, qint64(row.JobNo))) {
            if (present)
                *present << row.Name;
            continue;
        }
        TJdiRecord r;
        r.DiaNo = diaNo;
        r.JobNo = qint64(row.JobNo);
        r.Quantity = std::min(row.Quantity, MaxJdiQuantity);
        StoreJdi(db, r);
        ++added;
    }
    tx.Commit();
    return added;
}

void AddDiasMessages()
{
    AddBuiltInMessages({{1460, "Укажите код и наименование диагноза."},
                        {1461, "Диагноз с таким кодом или наименованием уже есть в справочнике."},
                        {1462, "Укажите наименование группы."},
                        {1468, "Диагноз <"},
                        {1469, "> уже входит в группу "},
                        {1337, "Выбор услуг по тарифу: "},
                        {1482, "по коду"},
                        {1483, "по наименованию"},
                        {1492, "Укажите услугу и ее количество."}});
}
