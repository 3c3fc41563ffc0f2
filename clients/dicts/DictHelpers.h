#pragma once

// Small routines that the dictionary descriptions share.

#include "core/ui/DictForm.h"

#include <QString>
#include <QVariantMap>

#include <functional>

// The names of a dictionary over one table: its list window and its picker (object names and
// titles; no picker name, no picker) and the list window's forms registry slot.
struct TDictNames
{
    const char* Form;
    const char* Caption;
    const char* Picker;
    const char* PickerCaption;
    int Slot;
};
// Such a dictionary's description with its table: the key drawn from "<key>_SEQ", the name a
// picker hands back, and the list "select * from <table>" until the description says otherwise.
TDictDef TableDict(const TDictNames& names, const char* table, const char* key, const char* name);

// True when the statement returns a row (values bound).
bool RowsExist(const QString& statement, const QVariantMap& params);
// The text of one column of the row with the key; empty when there is none. Names are
// identifiers of the descriptions, the key is bound.
QString NameByKey(const QString& table, const QString& nameField, const QString& keyField,
                  const QVariant& key);
// A picker that hands back key and name; the caller's values change only on OK.
bool PickKeyName(const TDictDef& def, const QString& startText, double& key, QString& name);
// An editor's check that refuses a duplicate: when the statement finds a row, the warning and 0
// (the editor stays open); else 1 (store).
int WarnIfRowsExist(const QString& statement, const QVariantMap& params, const QString& message);
// The check of code-and-name dictionaries: a new record may share neither its code nor its name
// with another row (`bothMessage`); a changed record is tested only on what changed (a changed
// code with `codeMessage`, a changed name with `nameMessage`). An empty value matches nothing; a
// numeric code is compared as the number typed (NumberOrNull).
int CheckCodeAndName(TDictEditor& editor, const QString& table, const QString& keyField,
                     const QString& codeField, const QString& nameField, const QString& bothMessage,
                     const QString& codeMessage, const QString& nameMessage,
                     bool numericCode = false);
// The picker of a lookup field, through a dictionary's "select" routine that hands back a key and
// a name: the field takes the key and shows the name.
std::function<bool(TDictEditor&)> KeyNamePick(const QString& field,
                                              bool (*select)(const QString& startText, double& key,
                                                             QString& name));
