/*
 * Builds the list statements of the materials catalogue, guards and performs its writes, and
 * converts prices between the forms with and without VAT. The Build functions assemble text and
 * bound parameters and leave running them to the caller. Refusals for business reasons come back
 * as text, where empty means go ahead, while the read-only right raises an exception. Storing a
 * material takes two calls: StuffStoreRefusal judges the record, then StoreStuff writes it,
 * checking only the right. A material key of 0 means not stored yet, and StoreStuff puts the drawn
 * key back into the record.
 */
#include "catalogue/materials/StuffData.h"

#include "catalogue/CatalogueSql.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/shell/UserRights.h"
#include "core/ui/DictForm.h"

#include <QMap>

namespace {

using CatalogueSql::Exec;

// Answers from the first fetch alone: one row is enough, and the selected column is not looked at.
// The keys of `params` must match the placeholders in `sql`, without the colon.
bool Exists(TDatabase& db, const QString& sql, const QVariantMap& params)
{
    TQuery q(&db);
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    return !q.Eof();
}

// Called before a write draws a key, opens a transaction or runs a query, so a refused user leaves
// no trace in the database.
void RequireWritable()
{
    if (StuffReadOnly())
        throw EStuffReadOnly();
}

// A column name cannot be bound as a parameter, so it goes into the statement as text and has to
// match this list exactly. " stuff_code " becomes STUFF_CODE, while "STUFF_CODE desc" is not in
// the list and falls back to STUFF_NAME; the direction is added by BuildStuffsSql.
QString StuffsOrder(const QString& order)
{
    static const QStringList allowed = {
        QStringLiteral("STUFF_NAME"),  QStringLiteral("STUFF_CODE"),  QStringLiteral("STUFF_NO"),
        QStringLiteral("STUFF_PRC"),   QStringLiteral("STUFF_PRICE"), QStringLiteral("ORG_NAME"),
        QStringLiteral("UNIT_DENOTE"), QStringLiteral("CUR_DENOTE"),
    };
    const QString o = order.trimmed().toUpper();
    return allowed.contains(o) ? o : QStringLiteral("STUFF_NAME");
}

// Returns a bare column name, because the subgroup statement has no table alias;
// BuildStuffGroupsSql puts its own "S." in front. Anything but the two names tested here sorts by
// code.
QString ListsOrder(const QString& order)
{
    const QString o = order.trimmed().toUpper();
    return (o == QStringLiteral("SLI_NAME") || o == QStringLiteral("SLI_NO"))
               ? o
               : QStringLiteral("SLI_CODE");
}

// The added percent signs are the wildcards, so the text is found anywhere in the column. A
// statement that binds the result must carry the escape '\' clause, as those below do.
QString LikeContains(const QString& text)
{
    return QStringLiteral("%") + EscapeLike(text) + QStringLiteral("%");
}

} // namespace

// toStdString gives UTF-8, so whoever shows what() has to read it back as UTF-8.
EStuffReadOnly::EStuffReadOnly()
    : std::runtime_error(
          QStringLiteral("Справочник материалов открыт только для чтения.").toStdString())
{}

// The right works in reverse: holding it takes the ability to write away. The editors ask here to
// disable their OK button, the writes ask through RequireWritable.
bool StuffReadOnly()
{
    return HasUserFunction(StuffReadOnlyRight);
}

// --- VAT arithmetic ------------------------------------------------------------------------------

double& CurrentVatRate()
{
    // One value for the whole process, returned by reference so that a caller can assign to the
    // result of the call.
    static double rate = 0;
    return rate;
}

double StuffPriceWithVat(double priceWithoutVat, double vatRate, int roundSetting)
{
    // The VAT amount is rounded before it is added, so the parts shown add up to the total. With
    // 9.99, a rate of 20 and rounding to cents, the VAT 1.998 becomes 2.00 and the result is
    // 11.99.
    const double vat = RoundToCents(vatRate * priceWithoutVat / 100, roundSetting);
    return RoundToCents(priceWithoutVat + vat, roundSetting);
}

double StuffPriceWithoutVat(double priceWithVat, double vatRate, int roundSetting)
{
    // A rate of -100 would make the divisor below zero. TStfForm::RecalcUp tests for it first and
    // shows a warning, so there the exception is not reached.
    if (vatRate + 100 == 0)
        throw EConvertError(QStringLiteral("Ставка НДС -100% недопустима"));
    // The VAT is taken out of a price that already contains it, hence the division by rate + 100.
    // With 11.99 and a rate of 20, 239.8 / 120 = 1.998 rounds to 2.00, which leaves 9.99.
    const double vat = RoundToCents(vatRate * priceWithVat / (vatRate + 100), roundSetting);
    return priceWithVat - vat;
}

// --- list statements -----------------------------------------------------------------------------

TBuiltSql BuildStuffsSql(const TStuffsFilter& f)
{
    TBuiltSql b;
    QStringList s;
    // Group and subgroup are treated alike: both list the direct members of ListNo. Members of a
    // group's subgroups are not gathered in.
    const bool byList = f.Scope != TStuffScope::All;
    if (f.ForPicker) {
        s << QStringLiteral("select STUFF_NO, STUFF_CODE, STUFF_NAME, STUFF_PRC, STUFF_PRICE, "
                            "CUR_DENOTE, UNIT_DENOTE, STUFF_CUR_NO, CUR_RATE_USD");
        // A material whose unit row is gone is listed all the same, without its unit.
        s << QStringLiteral("from STUFF S")
          << QStringLiteral("left join UNITS U on (S.STUFF_UNIT_NO = U.UNIT_NO)")
          << QStringLiteral("left join CURRENCY C on (S.STUFF_CUR_NO = C.CURRENCY_NO)");
    } else {
        // The full list takes whole rows of three tables, so a column added to one of them appears
        // in the result by itself. The left joins keep a material whose unit, currency or maker
        // has no row.
        s << QStringLiteral("select S.*, U.*, C.*, O.ORG_NAME");
        s << QStringLiteral("from STUFF S")
          << QStringLiteral("left join UNITS U on (S.STUFF_UNIT_NO = U.UNIT_NO)")
          << QStringLiteral("left join CURRENCY C on (S.STUFF_CUR_NO = C.CURRENCY_NO)")
          // Organisation 0 is the row that stands for none: no maker.
          << QStringLiteral("left join ORGANIZATIONS O on (S.STUFF_ORG_NO = O.ORG_NO) and "
                            "(O.ORG_NO <> 0)");
    }
    // An inner join, unlike the others, so materials outside the list drop out. It yields one row
    // per membership, and IncludeStuffsInList skips a pair that exists already, which keeps a
    // material from appearing twice.
    if (byList)
        s << QStringLiteral("join STFLIS L on (L.SIL_STF_NO = S.STUFF_NO)");
    // A condition that always holds, so that each later one can start with "and" whether or not
    // others precede it.
    s << QStringLiteral("where (1 = 1)");
    // SchText is bound only in the branches that also add its placeholder. With a group mode or
    // All the text is ignored here and the parameter stays out.
    if (!f.Text.isEmpty()) {
        if (f.Mode == TStuffSearchMode::ByCode) {
            // The picker raises both the column and the text to upper case, so "ab" finds "Ab1".
            // The full list compares the code as it was typed. The choice here and the one for the
            // bound value must stay in step.
            s << (f.ForPicker
                      ? QStringLiteral("and (UPPER(S.STUFF_CODE) like :SchText escape '\\')")
                      : QStringLiteral("and (S.STUFF_CODE like :SchText escape '\\')"));
            b.Params.insert(QStringLiteral("SchText"),
                            LikeContains(f.ForPicker ? f.Text.toUpper() : f.Text));
        } else if (f.Mode == TStuffSearchMode::ByName) {
            s << QStringLiteral("and (UPPER(S.STUFF_NAME) like :SchText escape '\\')");
            b.Params.insert(QStringLiteral("SchText"), LikeContains(f.Text.toUpper()));
        }
    }
    if (byList) {
        s << QStringLiteral("and (L.SIL_SLI_NO = :SliNo)");
        b.Params.insert(QStringLiteral("SliNo"), f.ListNo);
    }
    s << QStringLiteral("order by ") + StuffsOrder(f.Order) +
             (f.Descending ? QStringLiteral(" desc") : QString());
    // The line breaks also separate the clauses: the pieces carry no spaces at their ends.
    b.Sql = s.join(u'\n');
    return b;
}

TBuiltSql BuildStuffGroupsSql(TStuffSearchMode mode, const QString& text, const QString& order,
                              const TSqlFilter& divFilter)
{
    TBuiltSql b;
    QStringList s;
    // `Tables` is glued directly to the end of the division join, so it has to bring its own
    // separator. The left join keeps groups that are bound to no division.
    s << QStringLiteral("select S.*, D.DIV_COLOR") << QStringLiteral("from STFLISTS S")
      << QStringLiteral("left join DIVISIONS D on (S.SLI_DIV_NO = D.DIV_NO)") + divFilter.Tables
      << QStringLiteral("where (S.SLI_SLI_NO = 0)");
    divFilter.ApplyTo(s, b.Params);
    // ByName and ByCode search materials, not groups, so with them the group list stays unfiltered
    // whatever the text is.
    if (!text.isEmpty() && mode == TStuffSearchMode::ByGroupCode) {
        s << QStringLiteral("and (S.SLI_CODE like :SchText escape '\\')");
        b.Params.insert(QStringLiteral("SchText"), LikeContains(text));
    } else if (!text.isEmpty() && mode == TStuffSearchMode::ByGroupName) {
        s << QStringLiteral("and (UPPER(S.SLI_NAME) like :SchText escape '\\')");
        b.Params.insert(QStringLiteral("SchText"), LikeContains(text.toUpper()));
    }
    // The alias pins the column to STFLISTS, whatever tables the division filter joins.
    s << QStringLiteral("order by S.") + ListsOrder(order);
    b.Sql = s.join(u'\n');
    return b;
}

TBuiltSql BuildStuffSubgroupsSql(qint64 groupNo, const QString& order)
{
    TBuiltSql b;
    // Top-level groups have 0 as their parent, so asking for group 0 would otherwise return all of
    // them as subgroups. The second condition makes that call return no rows.
    b.Sql = QStringLiteral("select * from STFLISTS\n"
                           "where (SLI_SLI_NO = :GroupNo) and (SLI_SLI_NO <> 0)\n"
                           "order by ") +
            ListsOrder(order);
    b.Params.insert(QStringLiteral("GroupNo"), groupNo);
    return b;
}

QString StuffsCaption(TStuffScope scope, const QString& listName, int count)
{
    // A list scope with an empty name falls back to the general heading instead of starting the
    // caption with the dash.
    const QString head = (scope != TStuffScope::All && !listName.isEmpty())
                             ? listName
                             : QStringLiteral("Материалы и препараты");
    return head + QStringLiteral(" - ") + QString::number(count);
}

// --- checks --------------------------------------------------------------------------------------

QString StuffReferenceMessage(TDatabase& db, qint64 stuffNo)
{
    const QVariantMap p{{QStringLiteral("StfNo"), stuffNo}};
    // The first hit decides the text: a material found in both tables is reported as part of an
    // invoice, and the second query is not run.
    if (Exists(db, QStringLiteral("select WSF_STF_NO from WARSTF where WSF_STF_NO = :StfNo"), p))
        return QStringLiteral("Удаление невозможно. Указанный МАТЕРИАЛ входит в состав НАКЛАДНОЙ");
    if (Exists(db, QStringLiteral("select OSF_STF_NO from ORDSTF where OSF_STF_NO = :StfNo"), p))
        return QStringLiteral("Удаление невозможно. Указанный МАТЕРИАЛ используется в СЧЕТЕ");
    return {};
}

bool StuffDuplicateExists(TDatabase& db, const QString& code, const QString& name, qint64 exceptNo)
{
    // Only the arguments are trimmed, which suits StoreStuff, since it trims code and name before
    // writing them.
    const QString c = code.trimmed(), n = name.trimmed();
    QString sql = QStringLiteral("select STUFF_NO from STUFF where (STUFF_NO <> :Except) and ("
                                 "(STUFF_NAME = :Name)");
    QVariantMap p{{QStringLiteral("Except"), exceptNo}, {QStringLiteral("Name"), n}};
    // Materials without a code must not count as duplicates of each other, so the condition and
    // its parameter are added together or not at all.
    if (!c.isEmpty()) {
        sql += QStringLiteral(" or (STUFF_CODE = :Code)");
        p.insert(QStringLiteral("Code"), c);
    }
    // Closes the bracket opened after "and". Without that bracket "and" would bind tighter than
    // "or", and the excepted material would match itself through its code.
    sql += u')';
    return Exists(db, sql, p);
}

// --- writes --------------------------------------------------------------------------------------

QString DeleteStuff(TDatabase& db, qint64 stuffNo)
{
    RequireWritable();
    const QString refusal = StuffReferenceMessage(db, stuffNo);
    if (!refusal.isEmpty())
        return refusal;
    const QVariantMap p{{QStringLiteral("StfNo"), stuffNo}};
    TTransactionScope tx(&db);
    // Norms and memberships go first and the material last, so no statement leaves rows behind
    // that point at a deleted material. Commit is reached only when all three have run without an
    // exception.
    Exec(db, QStringLiteral("delete from JOBSTF where STF_DET_NO = :StfNo"), p);
    Exec(db, QStringLiteral("delete from STFLIS where SIL_STF_NO = :StfNo"), p);
    Exec(db, QStringLiteral("delete from STUFF where STUFF_NO = :StfNo"), p);
    tx.Commit();
    return {};
}

qint64 InsertStuffList(TDatabase& db, qint64 parent, const QString& code, const QString& name)
{
    RequireWritable();
    // The key is drawn before the insert so that it can be returned without reading the row back.
    // A failed insert leaves a gap in the numbering.
    const qint64 no = db.NextSequenceValue(QStringLiteral("SLI_NO_SEQ"));
    Exec(db,
         QStringLiteral("insert into STFLISTS (SLI_NO, SLI_SLI_NO, SLI_CODE, SLI_NAME) "
                        "values (:No, :Parent, :Code, :Name)"),
         {{QStringLiteral("No"), no},
          {QStringLiteral("Parent"), parent},
          {QStringLiteral("Code"), code},
          {QStringLiteral("Name"), name}});
    return no;
}

// Changes code and name only; the parent and the division keep their values, so a subgroup cannot
// be moved with this call.
void UpdateStuffList(TDatabase& db, qint64 sliNo, const QString& code, const QString& name)
{
    RequireWritable();
    Exec(
        db,
        QStringLiteral("update STFLISTS set SLI_CODE = :Code, SLI_NAME = :Name where SLI_NO = :No"),
        {{QStringLiteral("No"), sliNo},
         {QStringLiteral("Code"), code},
         {QStringLiteral("Name"), name}});
}

// Only child lists count. Memberships are no obstacle, because DeleteStuffList removes them
// itself.
QString StuffListRefusal(TDatabase& db, qint64 sliNo)
{
    // A subgroup whose group is gone is listed nowhere: the group goes only once it has none.
    if (Exists(db, QStringLiteral("select SLI_NO from STFLISTS where SLI_SLI_NO = :SliNo"),
               {{QStringLiteral("SliNo"), sliNo}}))
        return QStringLiteral("Удаление невозможно. Указанная ГРУППА содержит ПОДГРУППЫ: сначала "
                              "удалите их");
    return {};
}

QString DeleteStuffList(TDatabase& db, qint64 sliNo)
{
    RequireWritable();
    const QVariantMap p{{QStringLiteral("SliNo"), sliNo}};
    TTransactionScope tx(&db);
    // Asked again in the delete's transaction: a subgroup may have come since the window asked.
    const QString refusal = StuffListRefusal(db, sliNo);
    // Leaves before anything was written, so there is nothing to commit.
    if (!refusal.isEmpty())
        return refusal;
    Exec(db, QStringLiteral("delete from STFLIS where SIL_SLI_NO = :SliNo"), p);
    Exec(db, QStringLiteral("delete from STFLISTS where SLI_NO = :SliNo"), p);
    tx.Commit();
    return {};
}

void SetStuffListsDivision(TDatabase& db, const QList<qint64>& lists, qint64 divNo)
{
    RequireWritable();
    TTransactionScope tx(&db);
    // Division 0 is stored as null, not as 0, which is what detaches the list. There is one Commit
    // after the loop, so the lists change together.
    for (qint64 sli : lists)
        Exec(db, QStringLiteral("update STFLISTS set SLI_DIV_NO = :Div where SLI_NO = :No"),
             {{QStringLiteral("Div"), divNo ? QVariant(divNo) : QVariant()},
              {QStringLiteral("No"), sli}});
    tx.Commit();
}

QStringList IncludeStuffsInList(TDatabase& db, qint64 sliNo, const QString& listName,
                                const QList<TStuffRef>& stuffs)
{
    RequireWritable();
    QStringList warnings;
    TTransactionScope tx(&db);
    for (const TStuffRef& s : stuffs) {
        const QVariantMap p{{QStringLiteral("SliNo"), sliNo}, {QStringLiteral("StfNo"), s.No}};
        // Asked for each material inside the transaction, so a material given twice in one call is
        // inserted the first time and reported the second. A warning does not stop the rest from
        // being added.
        if (Exists(db,
                   QStringLiteral("select SIL_STF_NO from STFLIS "
                                  "where (SIL_SLI_NO = :SliNo) and (SIL_STF_NO = :StfNo)"),
                   p)) {
            warnings << QStringLiteral("Материал / оборудование <") + s.Name +
                            QStringLiteral("> в группе <") + listName +
                            QStringLiteral("> уже существует.");
            continue;
        }
        Exec(db,
             QStringLiteral("insert into STFLIS (SIL_SLI_NO, SIL_STF_NO) values (:SliNo, :StfNo)"),
             p);
    }
    tx.Commit();
    return warnings;
}

void ExcludeStuffsFromList(TDatabase& db, qint64 sliNo, const QList<qint64>& stuffs)
{
    RequireWritable();
    TTransactionScope tx(&db);
    for (qint64 stf : stuffs)
        Exec(db,
             QStringLiteral(
                 "delete from STFLIS where (SIL_SLI_NO = :SliNo) and (SIL_STF_NO = :StfNo)"),
             {{QStringLiteral("SliNo"), sliNo}, {QStringLiteral("StfNo"), stf}});
    tx.Commit();
}

namespace {

// Keeps "not entered" apart from 0: a missing number is written as null, an entered 0 as 0.
QVariant Opt(const std::optional<double>& v)
{
    return v ? QVariant(*v) : QVariant();
}

// Only a truly empty string becomes null. A string of spaces would be stored as it is, which is
// why StoreStuff trims the code before passing it here.
QVariant Text(const QString& v)
{
    return v.isEmpty() ? QVariant() : QVariant(v);
}

} // namespace

TStuffRecord ReadStuff(TDatabase& db, qint64 stuffNo)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("select * from STUFF where STUFF_NO = :No"));
    q.SetParam(QStringLiteral("No"), stuffNo);
    q.Open();
    TStuffRecord r;
    // A key without a row gives a default record, recognisable by No = 0. Passing that record on
    // to StoreStuff would insert a new material.
    if (q.Eof())
        return r;
    auto str = [&q](const char* f) { return q.FieldByName(QLatin1String(f)).AsString(); };
    // Tests for null before converting, so that a price or minimum that was never entered does not
    // turn into 0 and get written back as such.
    auto opt = [&q](const char* f) -> std::optional<double> {
        const TField fld = q.FieldByName(QLatin1String(f));
        return fld.IsNull() ? std::nullopt : std::optional<double>(fld.AsFloat());
    };
    r.No = stuffNo;
    r.Code = str("STUFF_CODE");
    r.Name = str("STUFF_NAME");
    r.FullName = str("STUFF_NAME_FULL");
    r.NameLat = str("STUFF_NAME_LAT");
    r.NameRus = str("STUFF_NAME_RUS");
    r.Articul = str("STUFF_ARTICUL");
    r.Notes = str("STUFF_NOTES");
    r.LecForm = str("STUFF_LEC_FORM");
    r.LecGroup = str("STUFF_LEC_GROUP");
    r.Sizing = str("STUFF_SIZING");
    r.Dosage = str("STUFF_DOSAGE");
    r.PriceWithoutVat = opt("STUFF_PRC");
    r.Price = opt("STUFF_PRICE");
    r.Vat = opt("STUFF_NDS");
    r.CurrencyNo = q.FieldByName(QStringLiteral("STUFF_CUR_NO")).AsLargeInt();
    r.UnitNo = q.FieldByName(QStringLiteral("STUFF_UNIT_NO")).AsLargeInt();
    r.OrgNo = q.FieldByName(QStringLiteral("STUFF_ORG_NO")).AsLargeInt();
    r.MinDiv = opt("STUFF_MIN_DIV");
    r.MinDoc = opt("STUFF_MIN_DOC");
    r.MinCab = opt("STUFF_MIN_CAB");
    r.MinPla = opt("STUFF_MIN_PLA");
    r.Pic = q.FieldByName(QStringLiteral("STUFF_PIC")).Value().toByteArray();
    return r;
}

void StoreStuffsAgain(TDatabase& db, const QList<TStoredStuff>& stuffs)
{
    TTransactionScope tx(&db);
    QHash<qint64, qint64> drawn; // first key -> key drawn again
    for (const TStoredStuff& s : stuffs) {
        // Works on a copy, so the caller's list keeps the keys of the first attempt.
        TStuffRecord r = s.Record;
        const qint64 first = r.No;
        if (s.Inserted) {
            // A No of 0 sends StoreStuff down its insert path, and it then writes the new key into
            // `r`. If 501 was drawn first and 507 now, the map holds 501 -> 507, and a later edit
            // of 501 updates 507. The insert must therefore precede its edits in the list.
            r.No = 0;
            StoreStuff(db, r);
            drawn.insert(first, r.No);
            if (s.ListNo != 0)
                IncludeStuffsInList(db, s.ListNo, QString(), {{r.No, r.Name}});
        } else {
            // A material that existed before the rolled-back transaction is not in the map and
            // keeps its own key through the default value.
            r.No = drawn.value(first, first);
            StoreStuff(db, r);
        }
    }
    tx.Commit();
}

QString StuffStoreRefusal(TDatabase& db, const TStuffRecord& r)
{
    // Tests whether a price is present, not its size, so an entered 0 passes. This check comes
    // first and spares the duplicate query while fields are still missing.
    if (r.Name.trimmed().isEmpty() || r.UnitNo == 0 || !r.Price || r.CurrencyNo == 0)
        return QStringLiteral(
            "Введите все подчеркнутые поля. Для отказа от ввода нажмите \"Отмена\"");
    if (r.No == 0 && StuffDuplicateExists(db, r.Code, r.Name))
        return GetMes(902);
    return {};
}

void StoreStuff(TDatabase& db, TStuffRecord& r)
{
    RequireWritable();
    // Has to be taken before the key is drawn: afterwards No is no longer 0 and the update branch
    // would be chosen for a row that does not exist.
    const bool insert = r.No == 0;
    TTransactionScope tx(&db);
    if (insert)
        r.No = db.NextSequenceValue(QStringLiteral("STF_NO_SEQ"));
    // One set of parameters serves both statements, so a new column needs an entry here and a
    // place in the insert and in the update. The name is not turned into null when empty, as it is
    // required. An empty picture is bound as a null of byte array type, and a maker of 0 as null.
    const QVariantMap p{
        {QStringLiteral("No"), r.No},
        {QStringLiteral("Code"), Text(r.Code.trimmed())},
        {QStringLiteral("Name"), r.Name.trimmed()},
        {QStringLiteral("Full"), Text(r.FullName)},
        {QStringLiteral("Lat"), Text(r.NameLat)},
        {QStringLiteral("Rus"), Text(r.NameRus)},
        {QStringLiteral("Art"), Text(r.Articul)},
        {QStringLiteral("Notes"), Text(r.Notes)},
        {QStringLiteral("LecForm"), Text(r.LecForm)},
        {QStringLiteral("LecGroup"), Text(r.LecGroup)},
        {QStringLiteral("Sizing"), Text(r.Sizing)},
        {QStringLiteral("Dosage"), Text(r.Dosage)},
        {QStringLiteral("Prc"), Opt(r.PriceWithoutVat)},
        {QStringLiteral("Price"), Opt(r.Price)},
        {QStringLiteral("Nds"), Opt(r.Vat)},
        {QStringLiteral("Cur"), r.CurrencyNo},
        {QStringLiteral("Unit"), r.UnitNo},
        {QStringLiteral("Org"), r.OrgNo ? QVariant(r.OrgNo) : QVariant()},
        {QStringLiteral("MinDiv"), Opt(r.MinDiv)},
        {QStringLiteral("MinDoc"), Opt(r.MinDoc)},
        {QStringLiteral("MinCab"), Opt(r.MinCab)},
        {QStringLiteral("MinPla"), Opt(r.MinPla)},
        {QStringLiteral("Pic"),
         r.Pic.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(r.Pic)},
    };
    // The update writes the whole set of columns, and fields empty in the record overwrite what
    // was stored. A caller changing one field must start from a record filled by ReadStuff.
    if (insert)
        Exec(db,
             QStringLiteral(
                 "insert into STUFF (STUFF_NO, STUFF_CODE, STUFF_NAME, STUFF_NAME_FULL, "
                 "STUFF_NAME_LAT, STUFF_NAME_RUS, STUFF_ARTICUL, STUFF_NOTES, STUFF_LEC_FORM, "
                 "STUFF_LEC_GROUP, STUFF_SIZING, STUFF_DOSAGE, STUFF_PRC, STUFF_PRICE, STUFF_NDS, "
                 "STUFF_CUR_NO, STUFF_UNIT_NO, STUFF_ORG_NO, STUFF_MIN_DIV, STUFF_MIN_DOC, "
                 "STUFF_MIN_CAB, STUFF_MIN_PLA, STUFF_PIC) values (:No, :Code, :Name, :Full, "
                 ":Lat, :Rus, :Art, :Notes, :LecForm, :LecGroup, :Sizing, :Dosage, :Prc, :Price, "
                 ":Nds, :Cur, :Unit, :Org, :MinDiv, :MinDoc, :MinCab, :MinPla, :Pic)"),
             p);
    else
        Exec(db,
             QStringLiteral(
                 "update STUFF set STUFF_CODE = :Code, STUFF_NAME = :Name, STUFF_NAME_FULL = "
                 ":Full, STUFF_NAME_LAT = :Lat, STUFF_NAME_RUS = :Rus, STUFF_ARTICUL = :Art, "
                 "STUFF_NOTES = :Notes, STUFF_LEC_FORM = :LecForm, STUFF_LEC_GROUP = :LecGroup, "
                 "STUFF_SIZING = :Sizing, STUFF_DOSAGE = :Dosage, STUFF_PRC = :Prc, "
                 "STUFF_PRICE = :Price, STUFF_NDS = :Nds, STUFF_CUR_NO = :Cur, STUFF_UNIT_NO = "
                 ":Unit, STUFF_ORG_NO = :Org, STUFF_MIN_DIV = :MinDiv, STUFF_MIN_DOC = :MinDoc, "
                 "STUFF_MIN_CAB = :MinCab, STUFF_MIN_PLA = :MinPla, STUFF_PIC = :Pic "
                 "where STUFF_NO = :No"),
             p);
    tx.Commit();
}

// StuffStoreRefusal fetches text 902 through GetMes, and the editor's OK handler compares a
// refusal with that same text.
void AddStuffMessages()
{
    AddBuiltInMessages({
        {902, "Материал с таким кодом или торговым наименованием уже есть в справочнике."},
        {904, "по коду"},
        {905, "по наименованию"},
        {908, "Удалить материал из справочника?"},
    });
}

bool StuffTradeProfile(const QString& profileCode)
{
    // An exact, case-sensitive comparison. An empty or unknown code counts as no trade profile and
    // gets the drug captions.
    for (const char* trade : {"KARVHOME", "KARVSALE", "KARVWARE", "KARVSTAFF", "KARVFOOD"})
        if (profileCode == QLatin1String(trade))
            return true;
    return false;
}
