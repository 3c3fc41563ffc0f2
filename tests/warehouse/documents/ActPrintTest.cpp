// The acts' print: where each line went is named, not keyed.
#include "OrphanRows.h"
#include "StockFixture.h"

#include "warehouse/documents/OsbActPrint.h"

namespace {

class TActPrint : public TStockTest
{
};

// Both acts print, in their first column, the specialist each line went to by name; the key
// ("62") is never printed in its place.
TEST_P(TActPrint, TheSpecialistIsPrintedByName)
{
    const qint64 bandage = AddStuff(QStringLiteral("Бинт"), 2);
    const qint64 lot = AddLot(bandage, 11, 3);
    const qint64 line = AddLine(bandage, lot, QVariant(), 4, 4, 11, 31, 860);
    Exec("update ORDSTF set OSF_DOC_NO = 62 where OSF_NO = :N", {{QStringLiteral("N"), line}});
    BreaksInvariant(TInvariant::Parents, "the print reads a line of act 860, which the fixture "
                                         "never stores: only the print is under test");
    BreaksInvariant(TInvariant::Stock, "the line issues from a lot the fixture never received");
    for (const bool writeOff : {true, false}) {
        SCOPED_TRACE(writeOff ? "write-off" : "consumption");
        TActPrintHeader h;
        h.WriteOff = writeOff;
        h.OsbNo = 860;
        h.Number = QStringLiteral("А-7");
        h.ToPerName = QStringLiteral("Петров П.П.");
        const QString text = BuildActPrint(Db(), h).ToText();
        QString row;
        for (const QString& l : text.split(u'\n'))
            if (l.contains(QStringLiteral("Бинт")))
                row = l;
        EXPECT_TRUE(row.contains(QStringLiteral("Петров"))) << text.toStdString();
        EXPECT_FALSE(row.trimmed().startsWith(QStringLiteral("62"))) << row.toStdString();
    }
}

KV_INSTANTIATE_ENGINES(TActPrint);

} // namespace
