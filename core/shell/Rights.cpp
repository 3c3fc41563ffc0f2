/*
 * Reads a user's function numbers from USEFUNS into a set and installs a checker that answers from
 * it.
 */
#include "core/shell/Rights.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/shell/UserRights.h"

#include <QSet>

void LoadUserRights(double userNo)
{
    QSet<int> rights;
    if (TDatabase* db = MainDatabase()) {
        TQuery funs(db);
        funs.SetSql(QStringLiteral("select USF_FUN_NO from USEFUNS where USF_USE_NO = :UserNo"));
        funs.SetParam(QStringLiteral("UserNo"), userNo);
        funs.Open();
        for (; !funs.Eof(); funs.Next())
            rights.insert(funs.Fields(0).AsInteger());
    }
    // The lambda keeps its own copy of the set; without a database that set is empty.
    SetUserFunctionChecker([rights](int n) { return rights.contains(n); });
}

void ClearUserRights()
{
    SetUserFunctionChecker(nullptr);
}
