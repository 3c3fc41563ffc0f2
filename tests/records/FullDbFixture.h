#pragma once

// The whole schema on the main database with the edit and library modules, for the template
// engines' lookups.

#include "TestSql.h"
#include "TestUi.h"

#include "core/lib/LibData.h"
#include "core/lib/UdiData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "records/Records.h"
#include "schema/CreateDatabase.h"

#include <memory>

// The whole schema, for the template engine's lookups.
class TFullDbTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        RegisterRecordsWindows();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("пароль администратора");
        CreateDatabase(*Db(), options);
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
        Lib = std::make_unique<TLibDM>(Db());
        SetLibDM(Lib.get());
    }
    void TearDown() override
    {
        SetLibDM(nullptr);
        Lib.reset();
        SetUdiDM(nullptr);
        Udi.reset();
        TSqlDbTest::TearDown();
    }
    std::unique_ptr<TUdiDM> Udi;
    std::unique_ptr<TLibDM> Lib;
};
