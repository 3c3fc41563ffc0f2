// The address chain: countries, territories, districts, settlements and streets.
#include "clients/dicts/DictHelpers.h"
#include "clients/dicts/Dictionaries.h"

#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/ui/Dialogs.h"

namespace {

using K = TDictEditField::TKind;

// These numbers identify the list windows in the forms registry. Each one goes to TableDict, and
// the country, territory and district descriptions hand the same number to PickerInsertNeedsSlot
// too, so the constant keeps the two uses in step.
constexpr int CountriesSlot = 7;
constexpr int TerritoriesSlot = 63;
constexpr int DistrictsSlot = 11;
constexpr int SettlementsSlot = 57;
constexpr int StreetsSlot = 59;

// Adds the record's own key to the values of a duplicate search, where "<> :Key" keeps the record
// from matching itself. The map comes in by value, so the insert works on a private copy. The key
// must have a value by then: in SQL a comparison with NULL is never true, and the search would
// find nothing.
QVariantMap KeyParams(TDictEditor& e, const QString& keyField, QVariantMap more)
{
    more.insert(QStringLiteral("Key"), e.Value(keyField));
    return more;
}

// The answer to a duplicate question becomes the editor's result (1 store, 2 discard, 0 stay).
int AskDuplicate(const QString& statement, const QVariantMap& params, const QString& question)
{
    // The question is the second argument here, whereas WarnIfRowsExist takes its message last.
    return AskIfRowsExist(statement, question, params);
}

// A country that repeats a name or a code leads to a question that the user may answer with
// "store". The territory, district and settlement editors differ: their checks show a warning and
// keep the editor open.
TDictEditorDef CountryEditor()
{
    TDictEditorDef e;
    e.FormName = QStringLiteral("CountryForm");
    e.Caption = QStringLiteral("Страна");
    e.Fields = {{QStringLiteral("Наименование:"), QStringLiteral("CTRY_NAME"), K::Text, 30},
                {QStringLiteral("Код:"), QStringLiteral("CTRY_CODE"), K::Text, 6},
                {QStringLiteral("ID:"), QStringLiteral("CTRY_NO"), K::Key}};
    // Only the name must be filled in; the code may stay empty.
    e.Required = {QStringLiteral("CTRY_NAME")};
    e.RequiredMessage = GetMes(148);
    e.FocusField = QStringLiteral("CTRY_NAME");
    // One search covers both fields, so a match on either is enough for the question. Example:
    // saving country 12 with code "AB" asks when country 30 has the code "AB" under another name,
    // but row 12 itself is left out by the key condition.
    e.Check = [](TDictEditor& ed) {
        return AskDuplicate(
            QStringLiteral("select CTRY_NO from COUNTRY where ((CTRY_NAME = :Name) or "
                           "(CTRY_CODE = :Code)) and (CTRY_NO <> :Key)"),
            KeyParams(ed, QStringLiteral("CTRY_NO"),
                      {{QStringLiteral("Name"), ed.Text(QStringLiteral("CTRY_NAME"))},
                       {QStringLiteral("Code"), ed.Text(QStringLiteral("CTRY_CODE"))}}),
            GetMes(149));
    };
    return e;
}

// Builds the editor of a territory, whose code and name must both be given and must both be
// unique. The second code and the short and declined names are stored as typed, with no duplicate
// search.
TDictEditorDef TerritoryEditor()
{
    TDictEditorDef e;
    e.FormName = QStringLiteral("TerrForm");
    e.Caption = QStringLiteral("Территория");
    e.Fields = {
        {QStringLiteral("Код территории:"), QStringLiteral("TERR_CODE"), K::Number},
        {QStringLiteral("Полное наименование:"), QStringLiteral("TERR_NAME"), K::Text, 50},
        {QStringLiteral("Склонение полного наименования:"), QStringLiteral("TERR_NAME_R"), K::Text,
         50},
        {QStringLiteral("Краткое наименование:"), QStringLiteral("TERR_NAME_K"), K::Text, 20},
        {QStringLiteral("Склонение краткого наименования:"), QStringLiteral("TERR_NAME_RK"),
         K::Text, 20},
        {QStringLiteral("Второй код территории:"), QStringLiteral("TERR_SCODE"), K::Number}};
    e.Required = {QStringLiteral("TERR_CODE"), QStringLiteral("TERR_NAME")};
    e.RequiredMessage = GetMes(853);
    e.Flow = TDictOkFlow::StoreIfChanged;
    e.FocusField = QStringLiteral("TERR_NAME");
    // The three messages are for a new record, for a changed code and for a changed name, in that
    // order. The last argument is true because TERR_CODE is a number field, so its text is turned
    // into a number before it is compared with the column. TERR_NO has no field in this editor,
    // yet the check still reads it through Value.
    e.Check = [](TDictEditor& ed) {
        return CheckCodeAndName(ed, QStringLiteral("TERRITORY"), QStringLiteral("TERR_NO"),
                                QStringLiteral("TERR_CODE"), QStringLiteral("TERR_NAME"),
                                GetMes(854), GetMes(855), GetMes(856), true);
    };
    return e;
}

// Makes a field that stores the key of a parent row but shows its name. NameOf turns a key already
// stored into a name with a query; pick lets the user choose another parent, and it must set both
// the key and the shown name itself.
TDictEditField ParentLookup(const QString& caption, const QString& field, const QString& table,
                            const QString& nameField, const QString& keyField,
                            std::function<bool(TDictEditor&)> pick)
{
    TDictEditField f{caption, field, K::Lookup};
    // The names are captured by copy because the editor calls this long after ParentLookup has
    // returned, when references to its arguments would be dangling.
    f.NameOf = [table, nameField, keyField](const QVariant& key) {
        return NameByKey(table, nameField, keyField, key);
    };
    // The parameter is already a private copy, so it can be moved into the field.
    f.Pick = std::move(pick);
    return f;
}

// Builds the editor of a district, which must have a name and may point to a territory.
TDictEditorDef DistrictEditor()
{
    TDictEditorDef e;
    e.FormName = QStringLiteral("DistrForm");
    e.Caption = QStringLiteral("Район");
    // The same column name goes to the lookup and to its pick routine; if they differed, the
    // chosen territory would be written to another field than the one on the screen.
    const QString terr = QStringLiteral("DIST_TERR_NO");
    e.Fields = {{QStringLiteral("Код:"), QStringLiteral("DIST_CODE"), K::Number},
                {QStringLiteral("Наименование:"), QStringLiteral("DIST_NAME"), K::Text, 50},
                ParentLookup(QStringLiteral("Территория:"), terr, QStringLiteral("TERRITORY"),
                             QStringLiteral("TERR_NAME"), QStringLiteral("TERR_NO"),
                             KeyNamePick(terr, SelectTerritory))};
    e.Required = {QStringLiteral("DIST_NAME")};
    e.RequiredMessage = GetMes(1444);
    // OK on an unchanged district closes the editor without storing: the editor that stayed open
    // then left the user no way out but Cancel.
    e.Flow = TDictOkFlow::StoreIfChanged;
    e.FocusField = QStringLiteral("DIST_NAME");
    // A record that is not new (Tag other than 1) and keeps its name passes without a query. So
    // changing only the code or the territory of a district is stored even when another row
    // already has the same name.
    e.Check = [](TDictEditor& ed) {
        if (ed.Tag != 1 && !ed.TextChanged(QStringLiteral("DIST_NAME")))
            return 1;
        // The search does not look at the territory: a name used in one territory is refused in
        // every other one as well.
        return WarnIfRowsExist(
            QStringLiteral("select DIST_NO from DISTRICTS where (DIST_NAME = :Name) and "
                           "(DIST_NO <> :Key)"),
            KeyParams(ed, QStringLiteral("DIST_NO"),
                      {{QStringLiteral("Name"), ed.Text(QStringLiteral("DIST_NAME"))}}),
            GetMes(1445));
    };
    return e;
}

// Builds the editor of a settlement. District, territory and country are three separate columns of
// the settlement's own row, so each has its own lookup, and a choice in one reaches another only
// where the pick routine says so.
TDictEditorDef SettlementEditor()
{
    TDictEditorDef e;
    e.FormName = QStringLiteral("SettlForm");
    e.Caption = QStringLiteral("Населенный пункт");
    const QString dist = QStringLiteral("SETT_DIST_NO");
    const QString terr = QStringLiteral("SETT_TERR_NO");
    const QString ctry = QStringLiteral("SETT_CTRY_NO");
    e.Fields = {{QStringLiteral("Код:"), QStringLiteral("SETT_CODE"), K::Number},
                {QStringLiteral("Наименование:"), QStringLiteral("SETT_NAME"), K::Text, 50},
                // A district brings its territory.
                ParentLookup(QStringLiteral("Район:"), dist, QStringLiteral("DISTRICTS"),
                             QStringLiteral("DIST_NAME"), QStringLiteral("DIST_NO"),
                             [dist, terr](TDictEditor& ed) {
                                 // SelectDistrict fills this only on OK; a cancelled choice
                                 // returns before any field of the editor is touched.
                                 TDistrictChoice choice;
                                 if (!SelectDistrict(QString(), choice))
                                     return false;
                                 ed.SetValue(dist, choice.DistNo);
                                 ed.ShowLookup(dist, choice.DistName);
                                 // SelectDistrict reports a district without a territory as number
                                 // 0. It becomes NULL here, because 0 would be stored as a
                                 // reference to a territory with that key. The territory is
                                 // overwritten in this case too: after picking district 40 that
                                 // has none, the earlier territory is gone from both the value and
                                 // the shown name, while the country stays as it was.
                                 ed.SetValue(terr, choice.TerrNo == 0 ? QVariant()
                                                                      : QVariant(choice.TerrNo));
                                 ed.ShowLookup(terr, choice.TerrName);
                                 return true;
                             }),
                ParentLookup(QStringLiteral("Территория:"), terr, QStringLiteral("TERRITORY"),
                             QStringLiteral("TERR_NAME"), QStringLiteral("TERR_NO"),
                             KeyNamePick(terr, SelectTerritory)),
                ParentLookup(QStringLiteral("Страна:"), ctry, QStringLiteral("COUNTRY"),
                             QStringLiteral("CTRY_NAME"), QStringLiteral("CTRY_NO"),
                             KeyNamePick(ctry, SelectCountry)),
                {QStringLiteral("ID:"), QStringLiteral("SETT_NO"), K::Key}};
    e.Required = {QStringLiteral("SETT_NAME")};
    e.RequiredMessage = GetMes(964);
    e.Flow = TDictOkFlow::StoreIfChanged;
    e.FocusField = QStringLiteral("SETT_NAME");
    // An empty code becomes NULL through NumberOrNull and equals no row, so then only the name can
    // match; without this, settlements with no code could not be told from those with one. The
    // test also runs when the name is unchanged, unlike the one for districts, and it takes no
    // account of the district or territory.
    e.Check = [](TDictEditor& ed) {
        return WarnIfRowsExist(
            QStringLiteral("select SETT_NO from SETTLEMENTS where ((SETT_NAME = :Name) or "
                           "(SETT_CODE = :Code)) and (SETT_NO <> :Key)"),
            KeyParams(
                ed, QStringLiteral("SETT_NO"),
                {{QStringLiteral("Name"), ed.Text(QStringLiteral("SETT_NAME"))},
                 {QStringLiteral("Code"), NumberOrNull(ed.Text(QStringLiteral("SETT_CODE")))}}),
            GetMes(965));
    };
    return e;
}

// Builds the editor of a street. Its code is text of up to 6 characters, not a number, and is not
// searched for duplicates.
TDictEditorDef StreetEditor()
{
    TDictEditorDef e;
    e.FormName = QStringLiteral("StreetForm");
    e.Caption = QStringLiteral("Улица");
    const QString sett = QStringLiteral("STRT_SETT_NO");
    e.Fields = {{QStringLiteral("Код:"), QStringLiteral("STRT_CODE"), K::Text, 6},
                {QStringLiteral("Наименование:"), QStringLiteral("STRT_NAME"), K::Text, 80},
                ParentLookup(QStringLiteral("Населен.пункт:"), sett, QStringLiteral("SETTLEMENTS"),
                             QStringLiteral("SETT_NAME"), QStringLiteral("SETT_NO"),
                             [sett](TDictEditor& ed) {
                                 // The chain also carries the district, territory and country, but
                                 // a street row keeps only its settlement, and the rest can be
                                 // reached from there.
                                 TSettlementChain chain;
                                 if (!SelectSettlement(QString(), chain))
                                     return false;
                                 ed.SetValue(sett, chain.SettNo);
                                 ed.ShowLookup(sett, chain.SettName);
                                 return true;
                             })};
    e.Required = {QStringLiteral("STRT_NAME")};
    e.RequiredMessage =
        QStringLiteral("Введите наименование улицы. Для отказа от ввода нажмите \"Отмена\"");
    e.FocusField = QStringLiteral("STRT_NAME");
    // The same name in any settlement leads to the question, since the search leaves STRT_SETT_NO
    // out; the user decides whether it is a different street. Tag 1 marks a new record and only
    // changes the wording.
    e.Check = [](TDictEditor& ed) {
        return AskDuplicate(
            QStringLiteral(
                "select STRT_NO from STREETS where (STRT_NAME = :Name) and (STRT_NO <> :Key)"),
            KeyParams(ed, QStringLiteral("STRT_NO"),
                      {{QStringLiteral("Name"), ed.Text(QStringLiteral("STRT_NAME"))}}),
            ed.Tag == 1 ? QStringLiteral("Улица с таким наименованием уже существует. Сохранить "
                                         "новую запись с тем же именем ?")
                        : QStringLiteral("Улица с таким наименованием уже существует. Сохранить "
                                         "запись с тем же именем ?"));
    };
    return e;
}

} // namespace

// Describes the country dictionary for both its list window and its picker. The description is
// built anew on each call, so changing the returned one does not affect other callers.
TDictDef CountriesDef()
{
    TDictDef d =
        TableDict({"CountrysForm", "Страны", "CountrySelForm", "Выбор страны", CountriesSlot},
                  "COUNTRY", "CTRY_NO", "CTRY_NAME");
    d.DefaultSort = QStringLiteral("CTRY_NAME");
    d.Columns = {{QStringLiteral("CTRY_NAME"), QStringLiteral("Наименование")},
                 {QStringLiteral("CTRY_CODE"), QStringLiteral("Код")},
                 {QStringLiteral("CTRY_NO"), QStringLiteral("ID")}};
    d.Modes = {{QStringLiteral("по наименованию"), QStringLiteral("CTRY_NAME")},
               {QStringLiteral("по коду"), QStringLiteral("CTRY_CODE")}};
    // Each entry names a table, its column that holds this dictionary's key, and the text for the
    // user when a row there still refers to the record being deleted. A new table that points to
    // countries needs its own entry here.
    d.Refs = {{QStringLiteral("PERSONS"), QStringLiteral("PER_COUNTRY_NO"), GetMes(146)},
              {QStringLiteral("ORGANIZATIONS"), QStringLiteral("ORG_COUNTRY_NO"), GetMes(147)}};
    d.DeleteQuestion = GetMes(145);
    d.DeleteOkCancel = true;
    d.PickerInsertNeedsSlot = CountriesSlot;
    d.Editor = DictEditorOf(CountryEditor());
    return d;
}

// Describes the territory dictionary, which can be narrowed to one country.
TDictDef TerritoriesDef()
{
    TDictDef d = TableDict(
        {"TerrsForm", "Справочник территорий", "TerrSelForm", "Выбор территории", TerritoriesSlot},
        "TERRITORY", "TERR_NO", "TERR_NAME");
    // Replaces the plain select of TableDict to bring in the country's name for the third column.
    // The left join keeps territories that have no country; an inner join would drop them from the
    // list and the picker.
    d.Select = QStringLiteral(
        "select T.*, CTRY_NAME from TERRITORY T left join COUNTRY on T.TERR_CTRY_NO = CTRY_NO");
    d.DefaultSort = QStringLiteral("TERR_NAME");
    d.TitleSort = false;
    d.Columns = {{QStringLiteral("TERR_NAME"), QStringLiteral("Наименование")},
                 {QStringLiteral("TERR_CODE"), QStringLiteral("Код")},
                 {QStringLiteral("CTRY_NAME"), QStringLiteral("Страна")},
                 {QStringLiteral("TERR_NO"), QStringLiteral("ID")}};
    d.Modes = {{GetMes(868), QStringLiteral("TERR_NAME"), TSearchKind::Prefix},
               {GetMes(869), QStringLiteral("TERR_CODE"), TSearchKind::Number}};
    d.EmptySearchFilters = true;
    // Choosing the parent opens the country picker on top of this window. Key and name go in by
    // reference and change only on OK, so cancelling keeps the previous parent.
    d.Parents = {{QStringLiteral("Страна:"), QStringLiteral("TERR_CTRY_NO"),
                  [](TDictPick& p) { return SelectCountry(QString(), p.Key, p.Name); }}};
    d.Refs = {{QStringLiteral("PERSONS"), QStringLiteral("PER_TERR_NO"), GetMes(861)},
              {QStringLiteral("ORGANIZATIONS"), QStringLiteral("ORG_TERR_NO"), GetMes(862)},
              {QStringLiteral("DISTRICTS"), QStringLiteral("DIST_TERR_NO"), GetMes(863)}};
    d.DeleteQuestion = GetMes(864);
    d.DeleteOkCancel = true;
    d.UpdateOnEmptyInserts = true;
    d.PickerInsertNeedsSlot = TerritoriesSlot;
    d.InsertJoinsCaller = true;
    d.PickerNewText = QStringLiteral("Новая...");
    d.Editor = DictEditorOf(TerritoryEditor());
    return d;
}

// Describes the district dictionary, which can be narrowed to one territory and is also the source
// of SelectDistrict.
TDictDef DistrictsDef()
{
    TDictDef d = TableDict(
        {"DistrsForm", "Справочник районов", "DistrSelForm", "Выбор района", DistrictsSlot},
        "DISTRICTS", "DIST_NO", "DIST_NAME");
    // TERR_NO and TERR_NAME must stay in this list even though TERR_NO is not shown:
    // SelectDistrict reads both from the picked row. Without them each district would seem to have
    // no territory, and the settlement editor would clear the territory on picking one.
    d.Select = QStringLiteral("select DIST_NO, DIST_NAME, DIST_CODE, DIST_TERR_NO, TERR_NO, "
                              "TERR_NAME from DISTRICTS left join TERRITORY on DIST_TERR_NO = "
                              "TERR_NO");
    d.DefaultSort = QStringLiteral("DIST_NAME");
    d.TitleSort = false;
    d.Columns = {{QStringLiteral("DIST_NAME"), QStringLiteral("Наименование")},
                 {QStringLiteral("DIST_CODE"), QStringLiteral("Код")},
                 {QStringLiteral("TERR_NAME"), QStringLiteral("Территория")}};
    d.Modes = {{GetMes(1458), QStringLiteral("DIST_NAME"), TSearchKind::Prefix},
               {GetMes(1459), QStringLiteral("DIST_CODE"), TSearchKind::Number}};
    d.EmptySearchFilters = true;
    d.Parents = {{QStringLiteral("По территории:"), QStringLiteral("DIST_TERR_NO"),
                  [](TDictPick& p) { return SelectTerritory(QString(), p.Key, p.Name); }}};
    d.Refs = {{QStringLiteral("PERSONS"), QStringLiteral("PER_DIST_NO"), GetMes(1450)},
              {QStringLiteral("SETTLEMENTS"), QStringLiteral("SETT_DIST_NO"), GetMes(1451)}};
    d.DeleteQuestion = GetMes(1452);
    d.DeleteOkCancel = true;
    d.UpdateOnEmptyInserts = true;
    d.PickerInsertNeedsSlot = DistrictsSlot;
    d.InsertJoinsCaller = true;
    // The picker's button for a new district carries no text, so its meaning is given by the hint.
    d.PickerNewText.clear();
    d.PickerNewHint = QStringLiteral("Вставить новый район");
    d.Editor = DictEditorOf(DistrictEditor());
    return d;
}

// Describes the settlement dictionary in two variants. The picker and the list window share
// columns, parents and references; they differ in the captions of the search modes, in how an
// empty search text is treated and in the row count.
TDictDef SettlementsDef(bool picker)
{
    TDictDef d = TableDict({"SettlsForm", "Населенные пункты", "SettlSelForm",
                            "Выбор населенного пункта", SettlementsSlot},
                           "SETTLEMENTS", "SETT_NO", "SETT_NAME");
    // "S.*" supplies the parent keys and the joins supply their names; SelectSettlement reads both
    // kinds from the picked row. All three joins are left joins because any of the parents may be
    // missing.
    d.Select = QStringLiteral("select S.*, DIST_NAME, TERR_NAME, CTRY_NAME from SETTLEMENTS S"
                              " left join COUNTRY on S.SETT_CTRY_NO = CTRY_NO"
                              " left join DISTRICTS on S.SETT_DIST_NO = DIST_NO"
                              " left join TERRITORY on S.SETT_TERR_NO = TERR_NO");
    d.DefaultSort = QStringLiteral("SETT_NAME");
    d.Columns = {{QStringLiteral("SETT_NAME"), QStringLiteral("Населенный пункт")},
                 {QStringLiteral("SETT_CODE"), QStringLiteral("Код")},
                 {QStringLiteral("CTRY_NAME"), QStringLiteral("Страна")},
                 {QStringLiteral("DIST_NAME"), QStringLiteral("Район")},
                 {QStringLiteral("TERR_NAME"), QStringLiteral("Территория")}};
    d.Modes = {{GetMes(picker ? 973 : 966), QStringLiteral("SETT_NAME"), TSearchKind::Prefix},
               {GetMes(picker ? 974 : 967), QStringLiteral("SETT_CODE"), TSearchKind::Number}};
    // The picker lists, with an empty text, every settlement that has a name; the list window
    // adds a condition only for a typed text.
    d.EmptySearchFilters = picker;
    d.Parents = {{QStringLiteral("По стране:"), QStringLiteral("SETT_CTRY_NO"),
                  [](TDictPick& p) { return SelectCountry(QString(), p.Key, p.Name); }},
                 {QStringLiteral("Район:"), QStringLiteral("SETT_DIST_NO"),
                  [](TDictPick& p) {
                      // SelectDistrict returns a whole TDistrictChoice instead of a key and a
                      // name, so this parent copies the two values over; the district's territory
                      // is not used for the filter.
                      TDistrictChoice c;
                      if (!SelectDistrict(QString(), c))
                          return false;
                      p.Key = c.DistNo;
                      p.Name = c.DistName;
                      return true;
                  }},
                 {QStringLiteral("Территория:"), QStringLiteral("SETT_TERR_NO"),
                  [](TDictPick& p) { return SelectTerritory(QString(), p.Key, p.Name); }}};
    d.Refs = {{QStringLiteral("PERSONS"), QStringLiteral("PER_SETT_NO"), GetMes(971)},
              {QStringLiteral("STREETS"), QStringLiteral("STRT_SETT_NO"), GetMes(972)}};
    d.DeleteQuestion = GetMes(970);
    d.DeleteOkCancel = true;
    d.UpdateOnEmptyInserts = true;
    // Only the list window shows a count, with the number set between two message texts.
    if (!picker)
        d.CountText = [](int rows) { return GetMes(968) + QString::number(rows) + GetMes(969); };
    d.Editor = DictEditorOf(SettlementEditor());
    return d;
}

// Describes the street dictionary; the picker and the list window offer different search modes
// over the same rows.
TDictDef StreetsDef(bool picker)
{
    TDictDef d =
        TableDict({"StreetsForm", "Справочник улиц", "StreetSelForm", "Выбор улицы", StreetsSlot},
                  "STREETS", "STRT_NO", "STRT_NAME");
    d.Select = QStringLiteral("select ST.*, SETT_NAME from STREETS ST"
                              " left join SETTLEMENTS on ST.STRT_SETT_NO = SETT_NO");
    d.DefaultSort = QStringLiteral("STRT_NAME");
    d.Columns = {{QStringLiteral("STRT_NAME"), QStringLiteral("Наименование")},
                 {QStringLiteral("STRT_CODE"), QStringLiteral("Код")},
                 {QStringLiteral("SETT_NAME"), QStringLiteral("Населенный пункт")}};
    if (picker) {
        // The picker finds the text anywhere in the name or the code.
        d.Modes = {
            {QStringLiteral("по коду"), QStringLiteral("STRT_CODE"), TSearchKind::Contains},
            {QStringLiteral("по наименованию"), QStringLiteral("STRT_NAME"), TSearchKind::Contains},
            {QStringLiteral("*"), QString(), TSearchKind::All}};
        // Counted from zero, this selects the search by name, since the code comes first in the
        // picker's modes. Reordering the modes means changing this number too.
        d.DefaultMode = 1;
    } else {
        // In the list window a name is matched from its beginning and a code as a whole. The code
        // is text, so it is compared with Equal and not with Number as the codes of the other
        // address dictionaries are.
        d.Modes = {
            {QStringLiteral("по наименованию"), QStringLiteral("STRT_NAME"), TSearchKind::Prefix},
            {QStringLiteral("по коду"), QStringLiteral("STRT_CODE"), TSearchKind::Equal},
            {QStringLiteral("показать все"), QString(), TSearchKind::All}};
    }
    d.Refs = {{QStringLiteral("PERSONS"), QStringLiteral("PER_STRT_NO"),
               QStringLiteral("Удаление невозможно. На указанную УЛИЦУ ссылается ПЕРСОНА")}};
    d.DeleteQuestion = QStringLiteral("Удалить улицу?");
    d.PickerInsertQuestion = QStringLiteral(
        "НАПОМИНАНИЕ: Перед добавлением НОВОЙ УЛИЦЫ рекомендуем предварительно проверить, что "
        "такой УЛИЦЫ еще нет в базе данных. Продолжить работу? ");
    d.PickerNewText = QStringLiteral("Новая");
    d.Editor = DictEditorOf(StreetEditor());
    return d;
}

// --- pickers -------------------------------------------------------------------------------------

bool SelectCountry(const QString& startText, double& key, QString& name)
{
    // On cancel the result is false and the caller's key and name keep their values.
    return PickKeyName(CountriesDef(), startText, key, name);
}

namespace {

// "Выбор страны" behind the shared picker registry (TLibDM.SelectCountry).
class TCountryPicker : public IPicker
{
public:
    // Goes to PickFromDict directly instead of SelectCountry, because the result also needs the
    // country's code, which only the picked row holds. On cancel the result is left as it was.
    bool Execute(const TPickRequest& request, TPickResult& result) override
    {
        TDictPick pick;
        if (!PickFromDict(CountriesDef(), request.StartText, pick))
            return false;
        result.Key = pick.Key;
        result.Name = pick.Name;
        result.Code = pick.Row.value(QStringLiteral("CTRY_CODE")).toString();
        return true;
    }
};

} // namespace

void RegisterCountryPicker()
{
    // The registry receives a factory, so a new picker is made on each call of it. This has to run
    // before anything asks the registry for a country.
    RegisterPicker(TPickerKind::Country, [] { return std::make_unique<TCountryPicker>(); });
}

bool SelectTerritory(const QString& startText, double& key, QString& name)
{
    return PickKeyName(TerritoriesDef(), startText, key, name);
}

bool SelectDistrict(const QString& startText, TDistrictChoice& choice)
{
    TDictPick pick;
    if (!PickFromDict(DistrictsDef(), startText, pick))
        return false;
    choice.DistNo = pick.Key;
    choice.DistName = pick.Name;
    choice.TerrNo = pick.Row.value(QStringLiteral("TERR_NO")).toDouble();
    choice.TerrName = pick.Row.value(QStringLiteral("TERR_NAME")).toString();
    return true;
}

// Hands back a settlement together with its district, territory and country, so that a caller can
// fill a whole address from one choice. The chain is written only after OK.
bool SelectSettlement(const QString& startText, TSettlementChain& chain)
{
    TDictPick pick;
    if (!PickFromDict(SettlementsDef(true), startText, pick))
        return false;
    // Both helpers read a column of the picked row by name; a misspelt name or a column absent
    // from the select gives 0 or an empty text without an error.
    const auto number = [&](const char* f) { return pick.Row.value(QLatin1String(f)).toDouble(); };
    const auto text = [&](const char* f) { return pick.Row.value(QLatin1String(f)).toString(); };
    chain.SettNo = pick.Key;
    chain.SettName = pick.Name;
    chain.SettCode = text("SETT_CODE");
    // The parent keys are the settlement's own columns, not those of the district. Example: with
    // district 40 and no country the chain gets DistNo 40, CtryNo 0 and an empty CtryName.
    chain.DistNo = number("SETT_DIST_NO");
    chain.DistName = text("DIST_NAME");
    chain.TerrNo = number("SETT_TERR_NO");
    chain.TerrName = text("TERR_NAME");
    chain.CtryNo = number("SETT_CTRY_NO");
    chain.CtryName = text("CTRY_NAME");
    return true;
}

bool SelectStreet(const QString& startText, double& key, QString& name)
{
    // Uses the picker variant, so the start text may match in the middle of a street's name.
    return PickKeyName(StreetsDef(true), startText, key, name);
}
