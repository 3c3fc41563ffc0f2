// Staff categories, tariffs, payment methods, units of measure and sectors.
#include "clients/dicts/DictHelpers.h"
#include "clients/dicts/Dictionaries.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"

namespace {

using K = TDictEditField::TKind;

// A dictionary searched by its name or its code.
TDictDef CodeNameDict(const TDictNames& names, const char* table, const char* key, const char* code,
                      const char* name)
{
    // The callers pass key, code, name, while TableDict takes key and then name. All are plain
    // character pointers, so a swapped pair would still compile and show up as searches on the
    // wrong field. The name search comes first in the list of modes; callers then change what
    // differs for their table.
    TDictDef d = TableDict(names, table, key, name);
    d.Modes = {{QStringLiteral("по наименованию"), QLatin1String(name), TSearchKind::Prefix},
               {QStringLiteral("по коду"), QLatin1String(code), TSearchKind::Prefix}};
    return d;
}

} // namespace

TDictDef StaffStatusDef()
{
    // The texts taken with GetMes here, in PayMethodsDef and in SectorsDef are added by
    // RegisterClientsWindows, so that has to run before these descriptions are built.
    TDictDef d = CodeNameDict({"StaffStatusForm", "Категории сотрудников", "StaffStatusSelForm",
                               "Выбор категории сотрудника", 54},
                              "STAFF_STATUS", "SST_NO", "SST_CODE", "SST_NAME");
    d.TitleSort = false;
    d.Columns = {{QStringLiteral("SST_CODE"), QStringLiteral("Код")},
                 {QStringLiteral("SST_NAME"), QStringLiteral("Наименование")}};
    // A category still named in PERSONS.PER_SST_NO may not be deleted.
    d.Refs = {{QStringLiteral("PERSONS"), QStringLiteral("PER_SST_NO"), GetMes(935)}};
    d.DeleteQuestion = GetMes(936);
    d.DeleteOkCancel = true;
    d.UpdateOnEmptyInserts = true;
    d.InsertJoinsCaller = true;
    // The buttons' hints are the tariffs' words, as this list has always had them.
    d.InsertHint = QStringLiteral("Добавить новый тариф");
    d.UpdateHint = QStringLiteral("Изменить тариф");
    d.DeleteHint = QStringLiteral("Удалить тариф");
    TDictEditorDef e;
    e.FormName = QStringLiteral("StaffStatForm");
    e.Caption = QStringLiteral("Категория сотрудника");
    e.Fields = {{QStringLiteral("Код:"), QStringLiteral("SST_CODE"), K::Text, 6},
                {QStringLiteral("Наименование:"), QStringLiteral("SST_NAME"), K::Text, 40}};
    e.Required = {QStringLiteral("SST_CODE"), QStringLiteral("SST_NAME")};
    e.RequiredMessage = GetMes(924);
    e.CloseAsksSave = true;
    // The three texts go in a fixed order: 925 for a clash of code or name, 926 for the code and
    // 927 for the name.
    e.Check = [](TDictEditor& ed) {
        return CheckCodeAndName(ed, QStringLiteral("STAFF_STATUS"), QStringLiteral("SST_NO"),
                                QStringLiteral("SST_CODE"), QStringLiteral("SST_NAME"), GetMes(925),
                                GetMes(926), GetMes(927));
    };
    d.Editor = DictEditorOf(e);
    return d;
}

TDictDef TariffsDef()
{
    TDictDef d = CodeNameDict({"TarifsForm", "Тарифы", "TrfSelForm", "Выбор тарифа", 62}, "TARIFFS",
                              "TRF_NO", "TRF_CODE", "TRF_NAME");
    d.DefaultSort = QStringLiteral("TRF_CODE");
    d.Columns = {{QStringLiteral("TRF_CODE"), QStringLiteral("Код")},
                 {QStringLiteral("TRF_NAME"), QStringLiteral("Наименование")},
                 {QStringLiteral("TRF_ON_OFF"), QStringLiteral("Действ.")}};
    // Three tables may refer to a tariff, and each has its own text, so the user learns which one
    // blocks the deletion. The texts are written out here and do not depend on the message table.
    d.Refs = {
        {QStringLiteral("JOBPRICES"), QStringLiteral("JPR_TRF_NO"),
         QStringLiteral("Удаление невозможно. На указанный ТАРИФ ссылается СПРАВОЧНИК УСЛУГ")},
        {QStringLiteral("ORDERS"), QStringLiteral("ORD_TRF_NO"),
         QStringLiteral("Удаление невозможно. На указанный ТАРИФ ссылаются СЧЕТА")},
        {QStringLiteral("PERSONS"), QStringLiteral("PER_TRF_NO"),
         QStringLiteral("Удаление невозможно. На указанный ТАРИФ ссылаются ПЕРСОНЫ")}};
    d.DeleteQuestion = QStringLiteral("Удалить тариф?");
    TDictEditorDef e;
    e.FormName = QStringLiteral("TrfForm");
    e.Caption = QStringLiteral("Тариф");
    // The choice holds "+" for a tariff in force and "-" for one that is not; SelectTariff filters
    // on the same "+".
    e.Fields = {{QStringLiteral("Наименование:"), QStringLiteral("TRF_NAME"), K::Text, 20},
                {QStringLiteral("Код:"), QStringLiteral("TRF_CODE"), K::Text, 6},
                {QStringLiteral("Действующий:"),
                 QStringLiteral("TRF_ON_OFF"),
                 K::Choice,
                 1,
                 {QStringLiteral("+"), QStringLiteral("-")}}};
    e.Required = {QStringLiteral("TRF_NAME"), QStringLiteral("TRF_CODE"),
                  QStringLiteral("TRF_ON_OFF")};
    e.RequiredMessage =
        QStringLiteral("Введите все подчеркнутые поля. Для отказа от ввода нажмите <Отмена>");
    // A new tariff starts in force. The field is required, so the preset also spares the user a
    // choice in the usual case.
    e.InitNew = [](TQuery& udi) {
        udi.FieldByName(QStringLiteral("TRF_ON_OFF")).SetAsString(QStringLiteral("+"));
    };
    // A clash is put to the user as a question here, while staff categories and payment methods
    // have separate warning texts for it. Tag 1, a new tariff, changes just the wording.
    e.Check = [](TDictEditor& ed) {
        return AskIfRowsExist(
            QStringLiteral("select TRF_NO from TARIFFS where ((TRF_NAME = :Name) or "
                           "(TRF_CODE = :Code)) and (TRF_NO <> :Key)"),
            ed.Tag == 1 ? QStringLiteral("Тариф с таким именем или кодом в базе уже существует. "
                                         "Сохранить новый тариф с тем же именем или кодом ?")
                        : QStringLiteral("Тариф с таким именем или кодом в базе уже существует. "
                                         "Сохранить тариф с тем же именем или кодом ?"),
            {{QStringLiteral("Name"), ed.Text(QStringLiteral("TRF_NAME"))},
             {QStringLiteral("Code"), ed.Text(QStringLiteral("TRF_CODE"))},
             {QStringLiteral("Key"), ed.Value(QStringLiteral("TRF_NO"))}});
    };
    d.Editor = DictEditorOf(e);
    return d;
}

TDictDef PayMethodsDef()
{
    // The two null names stand where the other dictionaries give their picker's form and caption,
    // as payment methods have a list window and no picker.
    TDictDef d = CodeNameDict({"PayMethodsForm", "Формы оплаты", nullptr, nullptr, 46},
                              "PAYMETHODS", "PMT_NO", "PMT_CODE", "PMT_NAME");
    d.DefaultSort = QStringLiteral("PMT_CODE");
    d.TitleSort = false;
    // Drops the two search modes that CodeNameDict has just added, so it must come after that
    // call.
    d.Modes.clear();
    d.Columns = {{QStringLiteral("PMT_NAME"), QStringLiteral("Наименование")},
                 {QStringLiteral("PMT_CODE"), QStringLiteral("Код")},
                 {QStringLiteral("PMT_NO"), QStringLiteral("ID")}};
    d.Refs = {{QStringLiteral("ORDERS"), QStringLiteral("ORD_PMT_NO"),
               QStringLiteral(
                   "Удаление ФОРМЫ ОПЛАТЫ оплаты невозможно, т.к. она используется в Счетах")}};
    d.DeleteQuestion = GetMes(1078);
    d.DeleteOkCancel = true;
    d.UpdateOnEmptyInserts = true;
    TDictEditorDef e;
    e.FormName = QStringLiteral("PayMethodForm");
    e.Caption = QStringLiteral("Форма оплаты");
    e.Fields = {{QStringLiteral("Код:"), QStringLiteral("PMT_CODE"), K::Text, 6},
                {QStringLiteral("Наименование:"), QStringLiteral("PMT_NAME"), K::Text, 20}};
    e.Required = {QStringLiteral("PMT_CODE"), QStringLiteral("PMT_NAME")};
    e.RequiredMessage = GetMes(1071);
    e.CloseAsksSave = true;
    // The texts follow the same order as for staff categories: 1072 for either field, 1073 for the
    // code, 1074 for the name.
    e.Check = [](TDictEditor& ed) {
        return CheckCodeAndName(ed, QStringLiteral("PAYMETHODS"), QStringLiteral("PMT_NO"),
                                QStringLiteral("PMT_CODE"), QStringLiteral("PMT_NAME"),
                                GetMes(1072), GetMes(1073), GetMes(1074));
    };
    d.Editor = DictEditorOf(e);
    return d;
}

TDictDef UnitsDef()
{
    TDictDef d = CodeNameDict(
        {"UnitsForm", "Единицы измерения", "UnitSelForm", "Выбор единицы измерения", 70}, "UNITS",
        "UNIT_NO", "UNIT_CODE", "UNIT_NAME");
    d.DefaultSort = QStringLiteral("UNIT_NAME");
    d.ToggleDirection = true;
    d.Columns = {{QStringLiteral("UNIT_NAME"), QStringLiteral("Наименование")},
                 {QStringLiteral("UNIT_DENOTE"), QStringLiteral("Обозначение")},
                 {QStringLiteral("UNIT_CODE"), QStringLiteral("Код")}};
    // A unit may be in use by materials or by parameters; either reference blocks the deletion
    // with its own text.
    d.Refs = {
        {QStringLiteral("STUFF"), QStringLiteral("STUFF_UNIT_NO"),
         QStringLiteral("Удаление невозможно. На указанную ЕДИНИЦУ ИЗМЕРЕНИЯ ссылаются МАТЕРИАЛЫ")},
        {QStringLiteral("PARAMETERS"), QStringLiteral("PAS_UNIT_NO"),
         QStringLiteral("Удаление невозможно. На указанную ЕДИНИЦУ ИЗМЕРЕНИЯ ссылаются "
                        "ПАРАМЕТРЫ СОСТОЯНИЯ")}};
    d.DeleteQuestion = QStringLiteral("Удалить единицу измерения?");
    TDictEditorDef e;
    e.FormName = QStringLiteral("UnitForm");
    e.Caption = QStringLiteral("Единица измерения");
    e.Fields = {{QStringLiteral("Код:"), QStringLiteral("UNIT_CODE"), K::Text, 12},
                {QStringLiteral("Наименование:"), QStringLiteral("UNIT_NAME"), K::Text, 25},
                {QStringLiteral("Обозначение:"), QStringLiteral("UNIT_DENOTE"), K::Text, 24},
                {QStringLiteral("ID:"), QStringLiteral("UNIT_NO"), K::Key}};
    // The code may be left blank, although the list can be searched by it; a unit without a code
    // is found by name.
    e.Required = {QStringLiteral("UNIT_NAME"), QStringLiteral("UNIT_DENOTE")};
    e.RequiredMessage =
        QStringLiteral("Введите обязательные поля. Для отказа от ввода нажмите <Отмена>");
    // UNIT_TYPE is not among the editor's fields, so the user cannot fill it in and a new unit
    // gets its 0 here. Existing units keep the type they have.
    e.InitNew = [](TQuery& udi) { udi.FieldByName(QStringLiteral("UNIT_TYPE")).SetAsInteger(0); };
    d.Editor = DictEditorOf(e);
    return d;
}

TDictDef SectorsDef()
{
    // This description serves both TSecsForm and the sector picker, so a change made here shows in
    // both.
    TDictDef d = CodeNameDict(
        {"SecsForm", "Участки и участковые специалисты", "SecSelForm", "Выбор участка", 55},
        "SECTORS", "SEC_NO", "SEC_CODE", "SEC_NAME");
    d.DefaultSort = QStringLiteral("SEC_NAME");
    d.TitleSort = false;
    d.Columns = {{QStringLiteral("SEC_CODE"), QStringLiteral("Код")},
                 {QStringLiteral("SEC_NAME"), QStringLiteral("Наименование")}};
    // The question mentions the list of specialists because DeleteDetails below removes it too;
    // the text and the setting belong together.
    d.DeleteQuestion = GetMes(976);
    d.DeleteOkCancel = true;
    // The sector's specialist links go with it, in the same transaction.
    d.DeleteDetails = {QStringLiteral("SECDOC.SDC_SEC_NO")};
    d.UpdateOnEmptyInserts = true;
    TDictEditorDef e;
    e.FormName = QStringLiteral("SecForm");
    e.Caption = QStringLiteral("Участок");
    e.Fields = {{QStringLiteral("Код:"), QStringLiteral("SEC_CODE"), K::Text, 6},
                {QStringLiteral("Наименование:"), QStringLiteral("SEC_NAME"), K::Text, 40},
                {QStringLiteral("ID:"), QStringLiteral("SEC_NO"), K::Key}};
    // Just the name is demanded, so a sector may be stored without a code.
    e.Required = {QStringLiteral("SEC_NAME")};
    e.RequiredMessage = GetMes(975);
    e.Flow = TDictOkFlow::StoreIfChanged;
    d.Editor = DictEditorOf(e);
    return d;
}

bool SelectStaffCategory(const QString& startText, double& key, QString& name)
{
    return PickKeyName(StaffStatusDef(), startText, key, name);
}

bool SelectTariff(const QString& startText, double& key, QString& name)
{
    // The condition is added to a local copy of the description. The tariffs window builds its
    // own, so it still lists tariffs that are switched off and they can be put back in force
    // there.
    TDictDef d = TariffsDef();
    d.Conditions << QStringLiteral("(TRF_ON_OFF = '+')"); // only tariffs in force are offered
    return PickKeyName(d, startText, key, name);
}

bool SelectUnit(const QString& startText, double& key, QString& name)
{
    return PickKeyName(UnitsDef(), startText, key, name);
}

bool SelectSector(const QString& startText, double& key, QString& name)
{
    // The picker works from the sector list alone; the grid of specialists belongs to TSecsForm
    // and not to the description.
    return PickKeyName(SectorsDef(), startText, key, name);
}
