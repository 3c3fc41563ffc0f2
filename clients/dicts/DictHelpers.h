#pragma once

// Small routines that the dictionary descriptions share.

#include "core/ui/DictForm.h"

#include <QString>
#include <QVariantMap>

// True when the statement returns a row (values bound).
bool RowsExist(const QString& statement, const QVariantMap& params);
// The text of one column of the row with the key; empty when there is none. Names are
// identifiers of the descriptions, the key is bound.
QString NameByKey(const QString& table, const QString& nameField, const QString& keyField,
                  const QVariant& key);
// A picker that hands back key and name; the caller's values change only on OK.
bool PickKeyName(const TDictDef& def, const QString& startText, double& key, QString& name);
// The check of code-and-name dictionaries: a new record may share neither its code nor its name
// with another row (`bothMessage`); a changed record is tested only on what changed (a changed
// code with `codeMessage`, a changed name with `nameMessage`). An empty value matches nothing.
int CheckCodeAndName(TDictEditor& editor, const QString& table, const QString& keyField,
                     const QString& codeField, const QString& nameField, const QString& bothMessage,
                     const QString& codeMessage, const QString& nameMessage);
