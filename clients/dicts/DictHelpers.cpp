/*
 * Runs the small queries and picks behind the dictionary descriptions, using the main database.
 * The duplicate checks build on RowsExist and answer in the editor's terms, 1 to store and 0 to
 * stay open, after showing the warning themselves. The pick routines pass a choice from
 * PickFromDict on to a caller or an editor field and change nothing on cancel.
 */
#include "clients/dicts/DictHelpers.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/ui/Dialogs.h"

bool RowsExist(const QString& statement, const QVariantMap& params)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(statement);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    return !q.Eof();
}

QString NameByKey(const QString& table, const QString& nameField, const QString& keyField,
                  const QVariant& key)
{
    // A NULL key equals no row, so the query is skipped.
    if (key.isNull())
        return QString();
    TQuery q(&RequireMainDatabase());
    // Table and column names cannot be bound as parameters and are put into the text; only the key
    // is bound.
    q.SetSql(QStringLiteral("select %1 from %2 where %3 = :Key").arg(nameField, table, keyField));
    q.SetParam(QStringLiteral("Key"), key);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

bool PickKeyName(const TDictDef& def, const QString& startText, double& key, QString& name)
{
    TDictPick pick;
    if (!PickFromDict(def, startText, pick))
        return false;
    key = pick.Key;
    name = pick.Name;
    return true;
}

TDictDef TableDict(const TDictNames& names, const char* table, const char* key, const char* name)
{
    TDictDef d;
    d.FormName = QString::fromUtf8(names.Form);
    d.Caption = QString::fromUtf8(names.Caption);
    d.PickerName = QString::fromUtf8(names.Picker);
    d.PickerCaption = QString::fromUtf8(names.PickerCaption);
    d.Slot = names.Slot;
    d.Table = QString::fromUtf8(table);
    d.KeyField = QString::fromUtf8(key);
    d.NameField = QString::fromUtf8(name);
    // Example: the key "CTRY_NO" gives the sequence "CTRY_NO_SEQ", which must exist in the
    // database under that name.
    d.Sequence = d.KeyField + QStringLiteral("_SEQ");
    d.Select = QStringLiteral("select * from ") + d.Table;
    return d;
}

int WarnIfRowsExist(const QString& statement, const QVariantMap& params, const QString& message)
{
    if (!RowsExist(statement, params))
        return 1;
    ShowWarning(message);
    return 0;
}

std::function<bool(TDictEditor&)> KeyNamePick(const QString& field,
                                              bool (*select)(const QString& startText, double& key,
                                                             QString& name))
{
    return [field, select](TDictEditor& editor) {
        // The choice goes into locals first, so the editor is touched only after OK.
        double key = 0;
        QString name;
        if (!select(QString(), key, name))
            return false;
        editor.SetValue(field, key);
        editor.ShowLookup(field, name);
        return true;
    };
}

int CheckCodeAndName(TDictEditor& editor, const QString& table, const QString& keyField,
                     const QString& codeField, const QString& nameField, const QString& bothMessage,
                     const QString& codeMessage, const QString& nameMessage, bool numericCode)
{
    const QVariant key = editor.Value(keyField);
    const QString codeText = editor.Text(codeField);
    const QVariant code = numericCode ? NumberOrNull(codeText) : QVariant(codeText);
    const QVariant name = editor.Text(nameField);
    const auto taken = [&](const QString& field, const QVariant& value) {
        // An empty value is NULL and equals nothing.
        return RowsExist(QStringLiteral("select %1 from %2 where (%3 = :Value) and (%1 <> :Key)")
                             .arg(keyField, table, field),
                         {{QStringLiteral("Value"), value}, {QStringLiteral("Key"), key}});
    };
    // Tag 1 marks a new record, for which both values are tested whatever was changed.
    if (editor.Tag == 1) {
        if (taken(codeField, code) || taken(nameField, name)) {
            ShowWarning(bothMessage);
            return 0;
        }
        return 1;
    }
    // The code is tested before the name, so a record that clashes on both gets only the code's
    // warning. A clash on an unchanged value is let through: renaming a row whose old code is
    // shared tests the new name alone.
    if (editor.TextChanged(codeField) && taken(codeField, code)) {
        ShowWarning(codeMessage);
        return 0;
    }
    if (editor.TextChanged(nameField) && taken(nameField, name)) {
        ShowWarning(nameMessage);
        return 0;
    }
    return 1;
}
