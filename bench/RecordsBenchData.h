/*
 * Fills the database that the records benchmarks read, and defines the sizes and key numbers they
 * aim at. Generate stops early when the data is already there; otherwise it remakes the tables,
 * fills them in one transaction, then builds indexes, moves the sequences and gathers statistics.
 * Each value is computed from its row number, with no randomness, so two runs at the same scale
 * get the same rows apart from what the engine itself adds. The fixed client, entry and form keys
 * must agree with the cases that query them.
 */
#pragma once

// The data of the records benchmarks at the size of a large clinic: 250,000 clients, 2,000,000
// card entries over ten years (one client with 400 of them), 5,000,000 parameter values (one
// entry with 40) and 300,000 stored files with their links, on the real schema with the program's
// own indexes. KARVELIN_BENCH_SCALE (default 1) scales every count. Made once per database (on a
// server it is kept: a later run finds it and goes on).

#include "bench/BenchData.h"
#include "bench/BenchReport.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "records/cards/NotesData.h"
#include "schema/ProgramIndexes.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// The client and note counts must stay above 1, because Generate takes remainders by each of them
// less one.
const int ClientCount = BenchScaled(250000);
const int NoteCount = BenchScaled(2000000);
const int ValueCount = BenchScaled(5000000);
const int FileCount = BenchScaled(300000);
constexpr int ParamCount = 200;
// The sizes from here on do not go through BenchScaled: the case names in the report quote 400
// entries and 40 values, so these hold at any scale.
constexpr int BigClient = 1; // the client with 400 entries
constexpr int BigEntries = 400;
constexpr int BigNote = 1; // the entry with 40 values
constexpr int BigValues = 40;
constexpr int FirstRows = 50;
const char* const PgSchema = "kv_bench_records";
const QDate Start(2016, 1, 1);
// Day numbers run from 0 to 3649, which makes 2025-12-28 the last day with data.
constexpr int Days = 3650;

using TBatch = TBenchBatch;

// Both arguments wrap, so callers may pass a plain row number: the day stays within the period and
// the time between 08:00 and 17:59. D(3651, 615) gives day 1 and minute 15, that is 2016-01-02
// 08:15.
QString D(int day, int minutes = 0)
{
    return TDialect::StorageText(
        QDateTime(Start.addDays(day % Days), QTime(8, 0).addSecs(60 * (minutes % 600))));
}

void Generate(TDatabase& db)
{
    // ORDPAS alone stands for the whole data set. It is filled in the same transaction as the
    // other tables, so its size vouches for their rows too.
    if (BenchTableHas(db, QStringLiteral("ORDPAS"), ValueCount))
        return;
    const QStringList tables = {"PERSONS", "NOTES",    "ORDPAS", "FILES",  "FILINN", "PARAMETERS",
                                "PARLIS",  "PARLISTS", "UNITS",  "EREPAR", "TABLESS"};
    RemakeBenchTables(db, tables, SchemaSequenceStart);
    // The batches below live in blocks that end before Commit, so whatever their destructors still
    // do belongs to this transaction.
    db.StartTransaction();
    {
        TBatch t(
            db, QStringLiteral("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA)"), 4);
        t.Row({135, QStringLiteral("NOTE_NO"), QStringLiteral("NOTES"),
               QStringLiteral("NOTE_NO_SEQ")});
        t.Row({142, QStringLiteral("OPA_NO"), QStringLiteral("ORDPAS"),
               QStringLiteral("OPA_NO_SEQ")});
        t.Row(
            {198, QStringLiteral("FIL_NO"), QStringLiteral("FILES"), QStringLiteral("FIL_NO_SEQ")});
        TBatch p(db,
                 QStringLiteral("insert into PARAMETERS (PAS_NO, PAS_CODE, PAS_NAME, PAS_TYPE, "
                                "PAS_VALMIN, PAS_VALMAX)"),
                 6);
        for (int i = 1; i <= ParamCount; ++i)
            p.Row({i, QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')),
                   QStringLiteral("Показатель %1").arg(i), i % 4 == 0 ? 1 : 3, 1, 10});
        TBatch l(db, QStringLiteral("insert into PARLISTS (PLI_NO, PLI_CODE, PLI_NAME)"), 3);
        l.Row({1, QStringLiteral("F40"), QStringLiteral("Форма из 40 строк")});
        TBatch r(db, QStringLiteral("insert into PARLIS (PIL_NO, PIL_PLI_NO, PIL_PAS_NO, PIL_ROW)"),
                 4);
        // Form 1 lists parameters 1 to 40 in order; the benchmark that stores an entry refers to
        // this form.
        for (int i = 1; i <= BigValues; ++i)
            r.Row({i, 1, i, i});
        TBatch c(db,
                 QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, "
                                "PER_CLIENT)"),
                 4);
        for (int i = 1; i <= ClientCount; ++i)
            c.Row({i, QStringLiteral("Клиент %1").arg(i), QStringLiteral("Клиент"),
                   QStringLiteral("Пациент")});
    }
    {
        TBatch n(db,
                 QStringLiteral("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_DATE, NOTE_TYPE, "
                                "NOTE_TITLE, NOTE_DOC_NO, NOTE_PAS_NO, NOTE_VIEW, NOTE_CODE)"),
                 9);
        for (int i = 1; i <= NoteCount; ++i) {
            // The first 400 entries are the big client's; the others spread over everybody.
            const int client = i <= BigEntries ? BigClient : 2 + (i * 7919) % (ClientCount - 1);
            // Entry 3650 wraps to day 0 at 08:50. The big client's entries 1 to 400 fall on 400
            // successive days, and each tenth entry is of type J.
            n.Row({i, client, D(i % Days, i),
                   i % 10 == 0 ? QStringLiteral("J") : QStringLiteral("Z"),
                   QStringLiteral("Запись %1").arg(i), 1 + i % 50, 1 + i % ParamCount, 3,
                   QString::number(i % 100)});
        }
    }
    {
        TBatch v(db,
                 QStringLiteral("insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PAS_NO, "
                                "OPA_PAS_TEXT, OPA_PAS_OD, OPA_PIL_NO)"),
                 6);
        for (int i = 1; i <= ValueCount; ++i) {
            const int note = i <= BigValues ? BigNote : 2 + (i * 104729) % (NoteCount - 1);
            // Only the values of the big entry point to a form row; the rest hold null there.
            v.Row({i, note, 1 + i % ParamCount, QString::number(i % 13), i % 13,
                   i <= BigValues ? QVariant(i) : QVariant()});
        }
    }
    {
        TBatch f(db,
                 QStringLiteral("insert into FILES (FIL_NO, FIL_NAME_SHORT, FIL_NAME_LONG, "
                                "FIL_EXT, FIL_TYPE, FIL_DATE)"),
                 6);
        TBatch k(db, QStringLiteral("insert into FILINN (FIN_FIL_NO, FIN_TAB_NO, FIN_TAB_KEY)"), 3);
        for (int i = 1; i <= FileCount; ++i) {
            const QString name = QStringLiteral("scan%1.pdf").arg(i);
            // The client's name sits in the folder part of the path, which is what the name
            // searches can match. The day grows with the file number, so the files spread evenly
            // over the period: at the default scale file 150,000 gets day 1825, and the very last
            // one wraps to day 0.
            f.Row({i, name, QStringLiteral("D:/Archive/Клиент %1/").arg(1 + i % ClientCount) + name,
                   QStringLiteral(".PDF"), QStringLiteral("DATA"), D(i * Days / FileCount, i)});
            // Every fourth file stays without a link.
            if (i % 4 != 0)
                k.Row({i, 1 + (i * 31) % NoteCount, QStringLiteral("NOTE")});
        }
    }
    db.Commit();
    IndexBenchTables(db, tables);
    // The rows above were given explicit keys from 1 up, so the sequences must move past them
    // before a benchmark draws new numbers.
    db.ResetSequence(QStringLiteral("NOTE_NO_SEQ"), NoteCount + 1);
    db.ResetSequence(QStringLiteral("OPA_NO_SEQ"), ValueCount + 1);
    db.ResetSequence(QStringLiteral("FIL_NO_SEQ"), FileCount + 1);
    if (!AddProgramIndexes(db).isEmpty())
        qFatal("the records indexes could not be created");
    // Statistics come last so that they cover the full tables with their indexes in place.
    AnalyzeBenchTables(db, tables);
}

} // namespace
