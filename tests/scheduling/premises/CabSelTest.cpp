#include "PremisesFixture.h"

#include "TestUi.h"
#include "core/db/Query.h"
#include "core/lib/LibPickers.h"
#include "core/ui/ModalRunner.h"
#include "scheduling/premises/CabSel.h"
#include "scheduling/premises/PremisesData.h"

#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

class CabSelTest : public TPremisesTest
{
protected:
    void SetUp() override
    {
        TPremisesTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"PREFERENCES", "OPTIONS"}));
        Pre = std::make_unique<TPreDM>(Db());
        SetPreDM(Pre.get());
        InstallCabinetPicker();
    }
    void TearDown() override
    {
        SetPreDM(nullptr);
        Pre.reset();
        TPremisesTest::TearDown();
    }

    // A list as its grid shows it (walking the query would move its current row).
    static QStringList Column(QTableView* grid, TQuery& q, const char* field)
    {
        QStringList out;
        const int col = q.FindFieldIndex(QString::fromUtf8(field));
        for (int r = 0; col >= 0 && r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, col).data().toString();
        return out;
    }

    static void ClickRow(QTableView* grid, int row)
    {
        grid->setCurrentIndex(grid->model()->index(row, 0));
        Q_EMIT grid->clicked(grid->model()->index(row, 0));
    }

    std::unique_ptr<TPreDM> Pre;
};

TEST_P(CabSelTest, ServicesFollowRight100022)
{
    Pre->DivNo = 500;
    {
        TCabSelForm form;
        form.show();
        EXPECT_EQ(Column(form.DisGrid, form.TabDis(), "DIV_NAME"), QStringList{"Служба"});
        EXPECT_EQ(Column(form.DioGrid, form.TabDio(), "DIV_NAME"), QStringList{"Отделение"});
    }
    GrantRights({AllServicesRight});
    {
        TCabSelForm form;
        form.show();
        EXPECT_EQ(Column(form.DisGrid, form.TabDis(), "DIV_NAME"),
                  (QStringList{"Другая служба", "Служба"}));
    }
    // Without the right and without a division of one's own, nothing is listed.
    GrantRights({});
    Pre->DivNo = 0;
    TCabSelForm form;
    form.show();
    EXPECT_TRUE(Column(form.DisGrid, form.TabDis(), "DIV_NAME").isEmpty());
    EXPECT_TRUE(Column(form.DioGrid, form.TabDio(), "DIV_NAME").isEmpty());
}

// Divisions as the division editor writes them keep no level (DIV_LEVEL empty), and a database
// raised from an old version has level 1 everywhere: the services are the top of the tree all
// the same, "По департаментам" lists the current service's divisions and their departments.
TEST_P(CabSelTest, ServicesAreTheTopOfTheTreeWhateverTheLevelHolds)
{
    GrantRights({AllServicesRight});
    for (const char* level : {"null", "1"}) {
        SCOPED_TRACE(level);
        ExecSqlText(
            QStringLiteral("update DIVISIONS set DIV_LEVEL = %1").arg(QLatin1String(level)));
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_DIV_NO) values (502, 'Отдел', 501), "
             "(503, 'Регистратура', 500), (700, 'Склад', null)");
        TCabSelForm form;
        form.show();
        ASSERT_TRUE(form.ByDepRB->isChecked());
        EXPECT_EQ(Column(form.DisGrid, form.TabDis(), "DIV_NAME"),
                  (QStringList{"Другая служба", "Склад", "Служба"}));
        form.DisGrid->setCurrentIndex(form.DisGrid->model()->index(2, 0));
        EXPECT_EQ(Column(form.DioGrid, form.TabDio(), "DIV_NAME"),
                  (QStringList{"Отделение", "Регистратура"}));
        EXPECT_EQ(Column(form.DipGrid, form.TabDip(), "DIV_NAME"), QStringList{"Отдел"});
        Exec("delete from DIVISIONS where DIV_NO in (502, 503, 700)");
    }
}

TEST_P(CabSelTest, PremisesListsFollowTheCurrentRowsAndTheRoomMode)
{
    Exec("insert into DIVCAB (DCA_DIV_NO, DCA_CAB_NO) values (600, 10)");
    TCabSelForm form;
    form.show();
    EXPECT_EQ(Column(form.CatGrid, form.TabCat(), "CAB_NAME"), (QStringList{"Этаж 1", "Этаж 2"}));
    EXPECT_EQ(Column(form.CanGrid, form.TabCan(), "CAB_NAME"),
              (QStringList{"Кабинет 101", "Кабинет 102"}));
    EXPECT_EQ(Column(form.CacGrid, form.TabCac(), "CAB_NAME"), QStringList{"Кресло"});
    form.ByCabRB->setChecked(true);
    EXPECT_EQ(Column(form.DioGrid, form.TabDio(), "DIV_NAME"), QStringList{"Другая служба"});
    EXPECT_FALSE(form.DisGrid->isVisibleTo(&form));
    form.CatGrid->setCurrentIndex(form.CatGrid->model()->index(1, 0));
    EXPECT_TRUE(Column(form.CanGrid, form.TabCan(), "CAB_NAME").isEmpty());
    EXPECT_TRUE(Column(form.CacGrid, form.TabCac(), "CAB_NAME").isEmpty());
}

TEST_P(CabSelTest, LibraryPickersReturnTheClickedRowOrThePlace)
{
    TScriptedModalRunner runner;
    // A floor clicked and OK: the floor itself.
    runner.Queue([](QDialog* d) {
        auto* form = qobject_cast<TCabSelForm*>(d);
        ClickRow(form->CatGrid, 0);
        return int(QDialog::Accepted);
    });
    TLibPickResult r = LibPickers().Pick({TLibPicker::Cabinet});
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Number("CAB_NO"), 1);
    EXPECT_EQ(r.Text("CAB_CODE"), QStringLiteral("1"));
    // OK without a click: no room, empty texts.
    runner.QueueResult(QDialog::Accepted);
    r = LibPickers().Pick({TLibPicker::Cabinet});
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Number("CAB_NO"), 0);
    EXPECT_TRUE(r.Text("CAB_NAME").isEmpty());
    // The row picker takes the current place.
    runner.QueueResult(QDialog::Accepted);
    r = LibPickers().Pick({TLibPicker::CabinetRow});
    EXPECT_EQ(r.Number("CAB_NO"), 90);
    EXPECT_EQ(r.Text("CAB_NAME"), QStringLiteral("Кресло"));
    runner.QueueResult(QDialog::Rejected);
    EXPECT_FALSE(LibPickers().Pick({TLibPicker::Cabinet}).Ok);
}

// The room picker also answers with the service, division and sub-division current in its left
// half, so one picker serves a filter by all four; an empty list gives 0.
TEST_P(CabSelTest, LibraryPickerGivesTheCurrentServiceDivisionAndSubDivision)
{
    Pre->DivNo = 500;
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_LEVEL, DIV_DIV_NO) values "
         "(502, 'Отдел', 2, 501)");
    TScriptedModalRunner runner;
    runner.QueueResult(QDialog::Accepted);
    TLibPickResult r = LibPickers().Pick({TLibPicker::Cabinet});
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Number("DIS_NO"), 500);
    EXPECT_EQ(r.Number("DIV_NO"), 501);
    EXPECT_EQ(r.Number("DIP_NO"), 502);
    Exec("delete from DIVISIONS where DIV_NO = 502");
    runner.QueueResult(QDialog::Accepted);
    r = LibPickers().Pick({TLibPicker::Cabinet});
    EXPECT_EQ(r.Number("DIV_NO"), 501);
    EXPECT_EQ(r.Number("DIP_NO"), 0);
}

KV_INSTANTIATE_ENGINES(CabSelTest);
