#pragma once

#include "SchemaDef.h"
#include "core/db/Dialect.h"

#include <QString>
#include <QStringList>

// DDL of the described schema for one engine.

// Text columns whose size the description does not give (a bare VARCHAR2) get this many
// characters.
constexpr int DefaultTextSize = 255;

// The one mapping from an Oracle type to the engine's column type (the table in
// schema/README.md):
// - NUMBER(p) with p >= 10 and INTEGER (keys and references): BIGINT / INTEGER, 64-bit;
// - NUMBER(1..9) (flags, small codes): INTEGER on both;
// - NUMBER and NUMBER(p,s) (money, quantities, rates): NUMERIC / REAL, read as double;
// - VARCHAR2(n), VARCHAR(n), CHAR(n): VARCHAR(n) / TEXT (VARCHAR2 without a size: 255);
// - DATE: TIMESTAMP(0) / TEXT in the canonical form of core/db/Dialect.h;
// - LONG RAW: BYTEA / BLOB; LONG: TEXT on both.
QString SqlColumnType(const TColumnDef& column, TEngine engine);

// "CREATE TABLE ..." with every column, its default, NOT NULL and the primary key.
QString CreateTableSql(const TTableDef& table, TEngine engine);
// "CREATE [UNIQUE] INDEX ...".
QString CreateIndexSql(const TIndexDef& index);
