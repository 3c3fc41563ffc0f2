// The stays' indexes of the schema hold the latest and the earliest date in the very form of the
// accommodation's statements: in another form no engine would read a period through them.

#include "core/db/Dialect.h"
#include "scheduling/accommodation/StayGrid.h"
#include "schema/ProgramIndexes.h"

#include <gtest/gtest.h>

TEST(StayIndexForm, TheSchemasStayIndexesHoldTheStatementsDates)
{
    for (const TEngine engine : {TEngine::SQLite, TEngine::PostgreSQL}) {
        const TDialect d(engine);
        const QString last = ProgramIndexSql(QStringLiteral("IND_VIS_STAY_LAST"), engine);
        EXPECT_TRUE(last.contains(QStringLiteral("(VIS_VTY_NO, ") + StayLastDateExpr(d) + u')'))
            << last.toStdString();
        const QString span = ProgramIndexSql(QStringLiteral("IND_VIS_STAY_SPAN"), engine);
        EXPECT_TRUE(span.contains(QStringLiteral("(VIS_VTY_NO, ") + StayLastDateExpr(d) +
                                  QStringLiteral(", ") + StayFirstDateExpr(d) +
                                  QStringLiteral(") where VIS_VTY_NO = 105")))
            << span.toStdString();
    }
}
