/*
 * Describes the dictionary of document types: its list, searches, delete rules, editor and picker.
 * DocTypesDef adds the message texts first, because both it and DocTypeEditor read them with
 * GetMes while building the description. SelectDocType builds the same description and passes it
 * to the shared picker.
 */
#include "clients/dicts/DocTypes.h"

#include "clients/dicts/DictHelpers.h"
#include "core/db/Query.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

void AddDocTypeMessages()
{
    AddBuiltInMessages({
        {1376, "Введите код и наименование типа документа. Для отказа от ввода нажмите <Отмена>"},
        {1377, "Тип документа с таким кодом или наименованием уже существует."},
        {1383, "Удаление невозможно. На указанный ТИП ДОКУМЕНТА ссылаются ДОКУМЕНТЫ ПЕРСОН"},
        {1384, "Удалить тип документа?"},
        {1385, "по наименованию"},
        {1386, "по коду"},
    });
}

TDictEditorDef DocTypeEditor()
{
    using K = TDictEditField::TKind;
    TDictEditorDef e;
    e.FormName = QStringLiteral("DocTypeForm");
    e.Caption = U("Тип документа");
    e.Fields = {{U("ID:"), QStringLiteral("DTPS_NO"), K::Key},
                {U("Код:"), QStringLiteral("DTPS_CODE"), K::Number},
                {U("Наименование:"), QStringLiteral("DTPS_NAME"), K::Text, 50},
                {U("Число знаков в серии:"), QStringLiteral("DTPS_SERMAX"), K::Number},
                {U("Число знаков в номере:"), QStringLiteral("DTPS_NUMMAX"), K::Number}};
    e.Required = {QStringLiteral("DTPS_CODE"), QStringLiteral("DTPS_NAME")};
    e.RequiredMessage = GetMes(1376);
    e.Flow = TDictOkFlow::StoreIfChanged;
    e.FocusField = QStringLiteral("DTPS_CODE");
    // Tag 1 marks a new record, and a result of 1 lets the storing go on. Either a matching code
    // or a matching name counts as a duplicate.
    e.Check = [](TDictEditor& ed) {
        if (ed.Tag != 1)
            return 1; // a change is stored without the duplicate test
        // A blank code or name is bound as null. In SQL a comparison with null is never true, so a
        // blank value cannot match an existing row.
        const QVariant code = NumberOrNull(ed.Text(QStringLiteral("DTPS_CODE")));
        const QString name = ed.Text(QStringLiteral("DTPS_NAME"));
        return WarnIfRowsExist(
            QStringLiteral("select DTPS_NO from DOCTYPES where (DTPS_CODE = :Code) or "
                           "(DTPS_NAME = :Name)"),
            {{QStringLiteral("Code"), code},
             {QStringLiteral("Name"), name.isEmpty() ? QVariant() : QVariant(name)}},
            GetMes(1377));
    };
    return e;
}

} // namespace

TDictDef DocTypesDef()
{
    // This runs on each call and must stay ahead of the first GetMes below.
    AddDocTypeMessages();
    TDictDef d = TableDict(
        {"DocTypesForm", "Типы документов", "DocTypeSelForm", "Выбор типа документа", DocTypesSlot},
        "DOCTYPES", "DTPS_NO", "DTPS_NAME");
    d.DefaultSort = QStringLiteral("DTPS_CODE");
    d.Columns = {{QStringLiteral("DTPS_NAME"), U("Наименование")},
                 {QStringLiteral("DTPS_CODE"), U("Код")}};
    // The code is a number field in the editor and is searched as a number; the name is searched
    // by its beginning.
    d.Modes = {{GetMes(1385), QStringLiteral("DTPS_NAME"), TSearchKind::Prefix},
               {GetMes(1386), QStringLiteral("DTPS_CODE"), TSearchKind::Number}};
    // A type that SERVICE_CARDS refers to through SCS_DTPS_NO may not be deleted; text 1383 tells
    // the user why.
    d.Refs = {{QStringLiteral("SERVICE_CARDS"), QStringLiteral("SCS_DTPS_NO"), GetMes(1383)}};
    d.DeleteQuestion = GetMes(1384);
    d.DeleteOkCancel = true;
    d.UpdateOnEmptyInserts = true;
    d.PickerInsertNeedsSlot = DocTypesSlot;
    d.InsertHint = U("Добавить новый тип документа");
    d.UpdateHint = U("Изменить тип документа");
    d.DeleteHint = U("Удалить тип документа");
    d.PickerNewText.clear();
    d.PickerNewHint = U("Вставить новый тип документа");
    d.Editor = DictEditorOf(DocTypeEditor());
    return d;
}

bool SelectDocType(const QString& startText, double& key, QString& name)
{
    return PickKeyName(DocTypesDef(), startText, key, name);
}
