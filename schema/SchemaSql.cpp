/*
 * Turns the schema description into CREATE TABLE and CREATE INDEX text for one engine.
 * CreateTableSql takes each column's type from SqlColumnType, which the upgrade code also calls
 * when it adds or widens a column, so the paths agree on types. The functions return text, run
 * nothing and keep no state.
 */
#include "SchemaSql.h"

QString SqlColumnType(const TColumnDef& column, TEngine engine)
{
    const TDialect dialect(engine);
    switch (column.Type) {
    case TOraType::Integer:
        return dialect.BigIntType();
    case TOraType::Number:
        if (column.Length == 0 || column.Scale > 0)
            return dialect.DoubleType();
        return column.Length >= 10 ? dialect.BigIntType() : QStringLiteral("INTEGER");
    case TOraType::Varchar2:
    case TOraType::Varchar:
    case TOraType::Char:
        return dialect.TextType(column.Length > 0 ? column.Length : DefaultTextSize);
    case TOraType::Date:
        return dialect.DateTimeType();
    case TOraType::LongRaw:
        return dialect.BlobType();
    case TOraType::Long:
        return QStringLiteral("TEXT");
    }
    return QString();
}

QString CreateTableSql(const TTableDef& table, TEngine engine)
{
    QStringList parts;
    // A key of one column is written on the column itself, matched without regard to case; a key
    // of two or more becomes a clause after the last column.
    const bool singleKey = table.PrimaryKey.size() == 1;
    for (const TColumnDef& c : table.Columns) {
        QString line = c.Name + u' ' + SqlColumnType(c, engine);
        if (!c.Default.isEmpty())
            line += QStringLiteral(" DEFAULT ") + c.Default;
        if (c.NotNull)
            line += QStringLiteral(" NOT NULL");
        if (singleKey && table.PrimaryKey.first().compare(c.Name, Qt::CaseInsensitive) == 0)
            line += QStringLiteral(" PRIMARY KEY");
        parts << line;
    }
    if (table.PrimaryKey.size() > 1)
        parts
            << QStringLiteral("PRIMARY KEY (%1)").arg(table.PrimaryKey.join(QStringLiteral(", ")));
    // Both values go in through one arg call, so a %1 inside a default is not mistaken for a
    // placeholder.
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)")
        .arg(table.Name, parts.join(QStringLiteral(",\n  ")));
}

QString CreateIndexSql(const TIndexDef& index)
{
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(index.Unique ? QStringLiteral("UNIQUE ") : QString(), index.Name, index.Table,
             index.Columns.join(QStringLiteral(", ")));
}
