/*
 * Keeps the shared queries and editing operations for parameters, template forms and the rows of
 * those forms. The module's constructor prepares one query per table, registers the delete
 * question and publishes the module through ParsDM(). Inserting and editing hand these queries,
 * together with an editor form, to common helpers, while deleting a form first checks what still
 * refers to it. The free functions for defaults, codes, labels and refusals work without the
 * module.
 */
#include "records/forms/ParsData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"
#include "records/forms/ParsForms.h"

#include <QHash>
#include <QPointer>

namespace {

// A QPointer becomes null by itself when the module is destroyed, so ParsDM() cannot return a
// dangling pointer.
QPointer<TParsDM> GParsDM;

// Surrounding blanks are accepted, but empty text and fractions such as "1.5" fail and leave value
// at 0.
bool ParseInteger(const QString& text, qint64& value)
{
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

// One instance lives for the whole run and is returned by reference, so a change made by one
// caller is seen by the others.
TParsDefaults& ParsDefaults()
{
    static TParsDefaults defaults;
    return defaults;
}

// Adds the step to the current code: "007" with step "1" gives "008". With autoCode off the
// current code comes back unchanged; an empty result means that the code or the step is no
// integer.
QString NewParameterCode(const QString& currentCode, bool autoCode, const QString& step)
{
    if (!autoCode)
        return currentCode;
    qint64 code = 0;
    qint64 increment = 0;
    // An empty code counts as 0, so step "5" gives "005". It needs its own test because
    // ParseInteger rejects empty text.
    if (!currentCode.trimmed().isEmpty() && !ParseInteger(currentCode, code))
        return {};
    if (!ParseInteger(step, increment))
        return {};
    // Three digits is a minimum width, not a limit: "999" with step "1" becomes "1000".
    return QStringLiteral("%1").arg(code + increment, 3, 10, QLatin1Char('0'));
}

// Returns the reason why the form must stay, or an empty string when neither reference exists.
// Only the first obstacle found is reported.
QString FormDeleteRefusal(double pliNo)
{
    const QVariantMap key{{QStringLiteral("PliNo"), pliNo}};
    if (SelectInt(QStringLiteral("select count(*) from PREFERENCES where PRE_DIS_PLI_NO = :PliNo"),
                  key) > 0)
        return QStringLiteral("Удаление невозможно: форма служит шкалой накопительной скидки в "
                              "общих настройках.");
    // Several parameters may use the form; min picks one name to show in the message.
    const QString user = SelectStr(
        QStringLiteral("select min(PAS_NAME) from PARAMETERS where PAS_PLI_NO = :PliNo"), key);
    if (!user.isEmpty())
        return QStringLiteral("Удаление невозможно: форма служит справочником параметра \"%1\".")
            .arg(user);
    return {};
}

QString ParsFieldLabel(const QString& table, const QString& field)
{
    // Built once, on the first call, and only read afterwards.
    static const QHash<QString, QHash<QString, QString>> labels = [] {
        // Field names are plain ASCII, but the labels are Cyrillic and have to be decoded as
        // UTF-8.
        const auto table_ = [](std::initializer_list<std::pair<const char*, const char*>> rows) {
            QHash<QString, QString> out;
            for (const auto& [name, label] : rows)
                out.insert(QString::fromLatin1(name), QString::fromUtf8(label));
            return out;
        };
        QHash<QString, QHash<QString, QString>> all;
        all.insert(QStringLiteral("PARAMETERS"),
                   table_({{"PAS_NO", "ID"},
                           {"PAS_CODE", "Код"},
                           {"PAS_NAME", "Наименование"},
                           {"PAS_TEXT", "n/a"},
                           {"PAS_COLOR", "Цвет"},
                           {"PAS_OBJ_NO", "Объект"},
                           {"PAS_VALMIN", "Референтное значение - min"},
                           {"PAS_VALMAX", "Референтное значение - max"},
                           {"PAS_UNIT_NO", "Ед. измерения"},
                           {"PAS_PAS_NO", "Параметр - родитель"},
                           {"PAS_CHILDS", "Количество вложенных"},
                           {"PAS_DIV_NO", "n/a"},
                           {"PAS_CAB_NO", "n/a"},
                           {"PAS_TYPE", "Тип"}}));
        all.insert(QStringLiteral("PARLISTS"),
                   table_({{"PLI_NO", "ID"},
                           {"PLI_CODE", "Код"},
                           {"PLI_NAME", "Наименование"},
                           {"PLI_DIV_NO", "Подразделение"},
                           {"PLI_CAB_NO", "Прибор"},
                           {"PLI_PLT_NO", "Тип"},
                           {"PLI_ERE_NO", "Форма Excel"},
                           {"PLI_VALID", "Признак \"Действительный\""},
                           {"PLI_KEYWORD", "Ключевое слово"}}));
        all.insert(QStringLiteral("PARLIS"),
                   table_({{"PIL_NO", "ID"},
                           {"PIL_PLI_NO", "Табличная форма (модель протокола)"},
                           {"PIL_PAS_NO", "Параметр"},
                           {"PIL_EPA_NO", "Параметр Excel"},
                           {"PIL_ROW", "Строка"},
                           {"PIL_C1", "Параметр распознавания - От позиции"},
                           {"PIL_C2", "Параметр распознавания - До позиции"},
                           {"PIL_CX", "Параметр распознавания - Пропустить символ"},
                           {"PIL_WORD1", "Параметр распознавания - Метка 1"},
                           {"PIL_WORD2", "Параметр распознавания - Метка 2"}}));
        all.insert(QStringLiteral("PARVALS"),
                   table_({{"PRV_NO", "ID"},
                           {"PRV_PAR_NO", "Параметр состояния"},
                           {"PRV_VALSTR", "Значение - строка 256"},
                           {"PRV_VALNUM", "Значение - число"},
                           {"PRV_VALLONG", "Значение - данные (большой текст)"},
                           {"PRV_VALDATE", "Значение - дата"}}));
        return all;
    }();
    // Letter case does not matter. An unknown table yields an empty inner hash, so it ends in an
    // empty label just like an unknown field.
    return labels.value(table.toUpper()).value(field.toUpper());
}

// Registers the text that DeleteForm fetches with GetMes(1122), so it has to run before the first
// deletion; the constructor sees to that.
void AddParsMessages()
{
    AddBuiltInMessages({{1122, "Удалить форму вместе со всеми ее строками?"}});
}

// The queries are children of the module and are freed with it.
TParsDM::TParsDM(QObject* parent)
    : QObject(parent), UdiQuery(new TQuery(MainDatabase(), this)),
      UdiPliQuery(new TQuery(MainDatabase(), this)), ParLisQuery(new TQuery(MainDatabase(), this))
{
    UdiQuery->SetSql(QStringLiteral("select *\nfrom PARAMETERS\nwhere PAS_NO= :UdiNo"));
    UdiPliQuery->SetSql(QStringLiteral("select *\nfrom PARLISTS\nwhere PLI_NO= :UdiNo"));
    ParLisQuery->SetSql(QStringLiteral("select * from PARLIS"));
    AddParsMessages();
    // The module constructed last is the one ParsDM() returns.
    GParsDM = this;
}

TParsDM::~TParsDM() = default;

// The table is recognised by which of the module's own queries is passed, not by its SQL; any
// other query gives an empty label.
QString TParsDM::FieldLabel(const TQuery* query, const QString& field) const
{
    const QString table = query == UdiQuery      ? QStringLiteral("PARAMETERS")
                          : query == UdiPliQuery ? QStringLiteral("PARLISTS")
                          : query == ParLisQuery ? QStringLiteral("PARLIS")
                                                 : QString();
    return ParsFieldLabel(table, field);
}

// Null before a module is constructed and after it is destroyed, so callers must check.
TParsDM* ParsDM()
{
    return GParsDM.data();
}

bool TParsDM::InsertParameter(TQuery* list)
{
    return InsertViaForm(*UdiQuery, list, QStringLiteral("PAS_NO_SEQ"), QStringLiteral("PAS_NO"),
                         EditorOf<TPasForm>(), &RequireMainDatabase());
}

bool TParsDM::EditParameter(TQuery* list, double pasNo)
{
    return UpdateViaFormKey(*UdiQuery, list, &RequireMainDatabase(), QStringLiteral("PAS_NO"),
                            EditorOf<TPasForm>(), pasNo);
}

bool TParsDM::InsertForm(TQuery* list)
{
    return InsertViaForm(*UdiPliQuery, list, QStringLiteral("PLI_NO_SEQ"), QStringLiteral("PLI_NO"),
                         EditorOf<TParListForm>(), &RequireMainDatabase());
}

// The key comes from the list's current row, unlike in EditParameter, where the caller passes it;
// a closed or empty list is therefore refused first.
bool TParsDM::EditForm(TQuery& list)
{
    if (!list.Active() || list.IsEmpty())
        return false;
    return UpdateViaForm(*UdiPliQuery, list, QStringLiteral("PLI_NO"), QStringLiteral("PLI_NO"),
                         EditorOf<TParListForm>(), &RequireMainDatabase());
}

// The refusal is checked before the question, so the user is not asked to confirm a deletion that
// cannot happen. True is returned only after the commit.
bool TParsDM::DeleteForm(TQuery* list, double pliNo)
{
    if (pliNo == 0)
        return false;
    const QString refusal = FormDeleteRefusal(pliNo);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return false;
    }
    if (!AskYesNo(GetMes(1122)))
        return false;
    TQuery work(&RequireMainDatabase());
    // The rows and the form go in one transaction.
    TTransactionScope scope(&RequireMainDatabase());
    // The rows are removed before the form record they refer to.
    CascadeDelete(work, {QStringLiteral("PARLIS")}, {QStringLiteral("PIL_PLI_NO")}, pliNo,
                  &RequireMainDatabase());
    DeleteByKey(*UdiPliQuery, list, QStringLiteral("PLI_NO"), pliNo, &RequireMainDatabase());
    scope.Commit();
    return true;
}

// Opens no transaction of its own: the caller supplies the database and the row key, so several
// rows can be added within one transaction of the caller. PIL_EPA_NO is not set, so the row has no
// link to an Excel cell.
void TParsDM::AddFormRow(TDatabase* db, double pilNo, double pliNo, double pasNo, int row)
{
    ExecSqlTextOn(
        QStringLiteral("insert into PARLIS\n(PIL_NO,\nPIL_PLI_NO,\nPIL_PAS_NO,\nPIL_ROW)\n"
                       "values\n(:PilNo,\n:PliNo,\n:PasNo,\n:PilRow)"),
        db,
        {{QStringLiteral("PilNo"), pilNo},
         {QStringLiteral("PliNo"), pliNo},
         {QStringLiteral("PasNo"), pasNo},
         {QStringLiteral("PilRow"), row}});
}

// Matches on form and parameter, not on the row key, so if the parameter occurs twice in the form
// both rows go.
void TParsDM::RemoveFormRow(TDatabase* db, double pliNo, double pasNo)
{
    ExecSqlTextOn(QStringLiteral("delete from PARLIS\nwhere (PIL_PLI_NO=:PliNo)\n"
                                 "and (PIL_PAS_NO=:PasNo)"),
                  db, {{QStringLiteral("PliNo"), pliNo}, {QStringLiteral("PasNo"), pasNo}});
}
