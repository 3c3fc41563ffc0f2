#pragma once

// Small pieces the catalogue's sources share: a text written in UTF-8, and one statement or one
// value on a given database with its values bound.

#include <QString>
#include <QVariant>
#include <QVariantMap>

class TDatabase;

namespace CatalogueSql {

inline QString Str(const char* text)
{
    return QString::fromUtf8(text);
}

// Runs one statement; joins whatever transaction the database holds.
void Exec(TDatabase& db, const QString& sql, const QVariantMap& params);
// The first column of the first row; a null value when there is no row.
QVariant Value(TDatabase& db, const QString& sql, const QVariantMap& params);

} // namespace CatalogueSql
