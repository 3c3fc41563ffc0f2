// The services register window over the fixture's lines: its pages, the "+" box by right, the
// verification commands, deletion from the detailed list and the print forms' texts.

#include "finance/services/OjbsForm.h"
#include "../ShippedBooks.h"
#include "OjbsFixture.h"
#include "clients/card/PatCard.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/report/PrintLib.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "finance/services/OjbsPrint.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

// Drives the register form through its own widgets and methods over the fixture's rows. Rights,
// record openers and navigator hooks are set through free functions and outlast the test object,
// so whatever a test replaces has to be put back: rights in TearDown, the others in the test that
// set them.
class OjbsFormTest : public TOjbsTest
{
protected:
    void TearDown() override
    {
        // Without this reset the rights granted in one test would still hold in the next.
        SetUserFunctionChecker({});
        TOjbsTest::TearDown();
    }
    // Grants just the listed rights. Tests that expect the "+" box ticked from the start call this
    // before Open.
    void SetRights(QSet<int> rights)
    {
        // The set is captured by value because the checker is called after this function has
        // returned.
        SetUserFunctionChecker([rights](int no) { return rights.contains(no); });
    }
    std::unique_ptr<TOjbsForm> Open()
    {
        auto f = std::make_unique<TOjbsForm>();
        // The unique_ptr owns the form. With delete-on-close left on, closing the form would free
        // it and the pointer would then free it again.
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        return f;
    }
    // The form starts on the current date while the fixture's lines sit around a fixed day, so
    // both ends of the period are moved there.
    static void OnDay(TOjbsForm& f)
    {
        f.FromE->setDate(Day);
        f.ToE->setDate(Day);
    }
    // The rows are positions in the grid, not OJB_NO values. Each select call adds to the
    // selection, hence the clearing first; the Rows flag widens the cell in column 0 to its whole
    // row.
    static void SelectRows(TOjbsForm& f, QList<int> rows)
    {
        f.OjbGrid->clearSelection();
        for (int r : rows)
            f.OjbGrid->selectionModel()->select(f.OjbGrid->model()->index(r, 0),
                                                QItemSelectionModel::Select |
                                                    QItemSelectionModel::Rows);
    }
};

TEST_P(OjbsFormTest, OpensOnTodaysServicesAndShowsEveryPage)
{
    auto f = Open();
    EXPECT_EQ(f->Page(), TOjbPage::Services);
    EXPECT_TRUE(f->ByDateCB->isChecked());
    EXPECT_EQ(f->FromE->date(), QDate::currentDate());
    // The status text is separated by tabs: part 1 is the quantity, part 2 the sum. value()
    // returns an empty string for an absent part, so a shorter text fails the comparison instead
    // of crashing.
    EXPECT_EQ(f->StatusText(TOjbPage::Services).split(u'\t').value(1),
              QStringLiteral("Кол-во:     0.00"));
    // Without right 100000 there is no "+": method 121 and free lines stay out.
    EXPECT_FALSE(f->BlackCB->isChecked());
    OnDay(*f);
    EXPECT_EQ(f->StatusText(TOjbPage::Services).split(u'\t').value(2),
              QStringLiteral("Сумма:    1760.00"));
    f->ShowPage(TOjbPage::Detail);
    EXPECT_EQ(f->Dm().Detail().RecordCount(), 6);
    EXPECT_EQ(f->Totals(TOjbPage::Detail).Sum, 1760);
    f->ShowPage(TOjbPage::Groups);
    EXPECT_EQ(f->Groups().RecordCount(), 2);
    f->ShowPage(TOjbPage::Specialists);
    EXPECT_EQ(f->Dm().Specialists().RecordCount(), 3);
    // The specialists' columns, and nothing beside them (no division colour as a raw number).
    QStringList shown;
    const QHeaderView* h = f->SvvGrid->horizontalHeader();
    // Goes by visual position and maps it to the logical section, so the list follows the order on
    // the screen even if columns have been moved.
    for (int v = 0; v < h->count(); ++v)
        if (!h->isSectionHidden(h->logicalIndex(v)))
            shown << f->SvvGrid->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
    EXPECT_EQ(shown, QStringList({"Специалист", "К-во услуг", "Сумма, р.", "Сумма с КО, р.",
                                  "Сумма УЕТ", "Зарплата"}));
    f->ShowPage(TOjbPage::Clients);
    EXPECT_EQ(f->Clients().RecordCount(), 2);
    const QStringList caption = f->BuildFilterCaption();
    EXPECT_EQ(caption, QStringList({"Выполненные с: 10.03.2026 по: 10.03.2026"}));
}

// "Карта клиента" hands its start page and course to that card alone: a line without a client and
// a card that fails leave nothing for the next card opened anywhere.
TEST_P(OjbsFormTest, TheCardsStartPageIsClearedOnEveryPath)
{
    int opened = 0;
    // Takes the place of the client card and fails with an exception. RegisterRecordOpener returns
    // the opener it replaces, which is registered again at the end.
    const TRecordOpener previous = RegisterRecordOpener("TPatientForm", [&](double) -> bool {
        ++opened;
        throw EDatabaseError(QStringLiteral("нет связи"));
    });
    // A line of the system person 0 (none): listed, without a client.
    Exec("delete from PERSONS where PER_NO = 0");
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (0, 'N/A')");
    Exec("update ORDJOB set OJB_PAT_NO = 0 where OJB_NO = 4");
    auto f = Open();
    OnDay(*f);
    f->ShowPage(TOjbPage::Detail);
    ASSERT_TRUE(f->Dm().Detail().Locate("OJB_NO", 4));
    f->OpenClientCard(); // no client: no card
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(CardStartPage.isEmpty());
    EXPECT_EQ(CardStartOrderNo, 0);
    ASSERT_TRUE(f->Dm().Detail().Locate("OJB_NO", 3));
    // The exception has to reach the caller, and the start page and course still have to be
    // cleared on the way out.
    EXPECT_THROW(f->OpenClientCard(), EDatabaseError);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(CardStartPage.isEmpty());
    EXPECT_EQ(CardStartOrderNo, 0);
    RegisterRecordOpener("TPatientForm", previous);
}

TEST_P(OjbsFormTest, CardOnTheLinesCourseToothPickerAndServiceStepsKeepTheKey)
{
    QString page;
    double course = -1, opened = 0;
    const TRecordOpener previous = RegisterRecordOpener("TPatientForm", [&](double key) {
        page = CardStartPage;
        course = CardStartOrderNo;
        opened = key;
        return false;
    });
    auto f = Open();
    OnDay(*f);
    f->ShowPage(TOjbPage::Detail);
    ASSERT_TRUE(f->Dm().Detail().Locate("OJB_NO", 4));
    f->OpenClientCard();
    EXPECT_EQ(opened, 31);
    EXPECT_EQ(page, "PerOrdTS");
    EXPECT_EQ(course, 501);
    EXPECT_TRUE(CardStartPage.isEmpty());
    EXPECT_EQ(CardStartOrderNo, 0);
    RegisterRecordOpener("TPatientForm", previous);

    // "Объект:" picks a tooth outside the general profile.
    const QString profile = ProfileCode;
    const TServicesToothPicker saved = ServicesToothPicker();
    int asked = 0;
    // ServicesToothPicker() gives access to the picker itself, so assigning to it swaps the dialog
    // for this function. Returning true accepts the choice, after which the filter holds the key
    // 11 as text.
    ServicesToothPicker() = [&](double& objNo, QString& name) {
        ++asked;
        objNo = 11;
        name = "Зуб 11";
        return true;
    };
    // The profile is a global, so it is changed for this one click and restored before anything is
    // checked.
    ProfileCode = "KARVDENT";
    f->findChild<QToolButton*>("ObjSelBtn")->click();
    ProfileCode = profile;
    ServicesToothPicker() = saved;
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(f->ObjF.Box->isChecked());
    EXPECT_EQ(f->ObjF.Key, "11");
    EXPECT_EQ(f->ObjF.Name->text(), "Зуб 11");
    // The fixture's lines name no object, so this filter is taken off before the service summary
    // is used.
    f->ObjF.Box->setChecked(false);

    // Stepping through the service summary ticks the service filter and leaves its key.
    f->JobF.Key = "2";
    f->ShowPage(TOjbPage::Services);
    f->StepService(1);
    EXPECT_TRUE(f->JobF.Box->isChecked());
    EXPECT_EQ(f->JobF.Key, "2");
}

// Activation opens the main window's navigator when it is hidden.
TEST_P(OjbsFormTest, ActivationOpensTheHiddenNavigator)
{
    auto f = Open();
    int opened = 0;
    // The first hook tells whether the navigator is open, the second opens it. It counts as hidden
    // until opened once, so of the two activations below only the first may open it. Both hooks
    // refer to a local variable and are therefore removed before the test ends.
    SetNavigatorHooks({[&opened] { return opened > 0; }, [&opened] { ++opened; }});
    f->show();
    QApplication::setActiveWindow(f.get());
    for (int i = 0; i < 2; ++i) {
        QEvent activation(QEvent::ActivationChange);
        QApplication::sendEvent(f.get(), &activation);
    }
    SetNavigatorHooks({});
    EXPECT_EQ(opened, 1);
}

TEST_P(OjbsFormTest, PlusShowsFreeAndHiddenLinesForTheRightOnly)
{
    SetRights({100000});
    auto f = Open();
    OnDay(*f);
    f->ShowPage(TOjbPage::Detail);
    EXPECT_TRUE(f->BlackCB->isChecked());
    EXPECT_EQ(f->Dm().Detail().RecordCount(), 8);
    f->BlackCB->setChecked(false);
    EXPECT_EQ(f->Dm().Detail().RecordCount(), 6);
}

TEST_P(OjbsFormTest, VerificationNeedsItsRightAndSelectedRows)
{
    TScriptedDialogs dialogs;
    auto f = Open();
    OnDay(*f);
    f->ShowPage(TOjbPage::Detail);
    SelectRows(*f, {0, 1});
    // Rows are already selected here, so the missing right is what causes the refusal, and the
    // count after it shows that nothing was written.
    EXPECT_FALSE(f->SetCheckMarks(1)); // no right 100050
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_CHECK = 1"), 0);
    SetRights({100050});
    f->show();
    EXPECT_TRUE(f->VerifyBtn->isEnabled());
    // Right 100050 alone enables verification but not its removal.
    EXPECT_FALSE(f->UnverifyBtn->isEnabled());
    SelectRows(*f, {0, 1});
    EXPECT_TRUE(f->SetCheckMarks(1));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_CHECK = 1 and OJB_NO in (1, 2)"), 2);
    TQuery& q = f->Dm().Detail();
    ASSERT_TRUE(q.Locate(QStringLiteral("OJB_NO"), 1));
    // The form's own list must show the mark as well, so writing to the table is not enough: the
    // detail query has to be refreshed too.
    EXPECT_EQ(q.FieldByName(QStringLiteral("CalcCheck")).AsString(), QStringLiteral("#"));
    f->OjbGrid->clearSelection();
    EXPECT_FALSE(f->SetCheckMarks(1)); // nothing selected: says so
    EXPECT_FALSE(dialogs.Shown().empty());
}

TEST_P(OjbsFormTest, DeleteShowsOneRefusalPerCourseLine)
{
    SetRights({100000});
    TScriptedDialogs dialogs;
    auto f = Open();
    OnDay(*f);
    f->ShowPage(TOjbPage::Detail);
    // Rows in date order: 1, 2, 4, 5, 6, 7 (free), 9, 3.
    SelectRows(*f, {0, 5, 4});
    dialogs.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(f->DeleteLines());
    const QStringList shown = dialogs.ShownTexts();
    ASSERT_EQ(shown.size(), 3); // the question and two refusals
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Услуга 1 ")));
    EXPECT_TRUE(shown[2].startsWith(QStringLiteral("Услуга 6 ")));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 7"), 0);
    EXPECT_EQ(f->Dm().Detail().RecordCount(), 7);
    // Editing a course line is refused with its course named.
    ASSERT_TRUE(f->Dm().Detail().Locate(QStringLiteral("OJB_NO"), 2));
    EXPECT_FALSE(f->EditLine());
    EXPECT_TRUE(dialogs.ShownTexts().last().endsWith(QStringLiteral("возможно из счета 500.")));
}

TEST_P(OjbsFormTest, ExcelExportFillsThePagesShippedWorkbookFromRow5)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"OPTIONS"}));
    TScriptedDialogs dialogs;
    TShippedBooks books(Db());
    auto f = Open();
    OnDay(*f);
    // Four pages have a workbook of their own; the groups page is filled into the general one.
    const struct
    {
        TOjbPage Page;
        const char* Workbook;
    } cases[] = {
        {TOjbPage::Detail, "Статистика по услугам - детальный перечень.xls"},
        {TOjbPage::Services, "Статистика по услугам - сводка по услугам.xls"},
        {TOjbPage::Specialists, "Статистика по услугам - сводка по специалистам.xls"},
        {TOjbPage::Clients, "Статистика по услугам - сводка по клиентам.xls"},
        {TOjbPage::Groups, "Отчет Excel.xls"},
    };
    for (const auto& c : cases) {
        f->ShowPage(c.Page);
        // Rows are required first, since comparing an empty grid with the workbook would prove
        // little.
        ASSERT_GT(f->Grid(c.Page)->model()->rowCount(), 0) << c.Workbook;
        books.ExpectFilled(
            dialogs, [&] { f->ExportExcel(); }, *f->Grid(c.Page), QString::fromUtf8(c.Workbook));
    }
    // Without its workbook in the templates folder the export says so and asks for no file.
    const QString workbook = QStringLiteral("Статистика по услугам - детальный перечень.xls");
    // The removal is asserted because with the workbook still in place the export would go ahead
    // and the checks below would mean nothing.
    ASSERT_TRUE(QFile::remove(books.Folder() + workbook));
    f->ShowPage(TOjbPage::Detail);
    // Drops what the five exports above have shown, so that the comparison below sees this
    // export's message alone.
    dialogs.Clear();
    // This answer is queued in order to stay unused: if the export asked for a file name it would
    // take it, and AllAnswersUsed would turn true.
    dialogs.QueueFileName(books.Folder() + QStringLiteral("none.xlsx"));
    f->ExportExcel();
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{QStringLiteral("Не найден шаблон \"") + workbook +
                          QStringLiteral("\" в папке шаблонов ") + books.Folder() +
                          QStringLiteral(". Экспорт в MS Excel не выполнен.")});
    EXPECT_FALSE(dialogs.AllAnswersUsed());
    EXPECT_FALSE(QFileInfo::exists(books.Folder() + QStringLiteral("none.xlsx")));
}

TEST_P(OjbsFormTest, PrintsTheLinesInTheirCurrencyAndTheTotalsConverted)
{
    // Organization 5 becomes the program's own, which is why its name is expected in the printed
    // text.
    Exec("insert into PREFERENCES (PRE_NO, PRE_OUR_ORG_NO) values (100, 5)");
    auto f = Open();
    OnDay(*f);
    f->CurrencyDBC->setCurrentIndex(f->CurrencyDBC->findData(101.0));
    f->ShowPage(TOjbPage::Detail);
    const QString text = f->PrintReport(TOjbPage::Detail).Build().ToText();
    EXPECT_TRUE(text.contains(QStringLiteral("Страховая")));
    EXPECT_TRUE(text.contains(QStringLiteral("Выполненные с: 10.03.2026 по: 10.03.2026")));
    // Line 3 in its own dollars, line 9 in its euros; the totals in dollars of all lines.
    EXPECT_TRUE(text.contains(QStringLiteral("EUR")));
    // The total is 1760 roubles at 90 per dollar, 19.555..., printed as 19.56. The amount in words
    // below starts with the whole part, nineteen.
    EXPECT_TRUE(text.contains(QStringLiteral("Сумма: 19.56 USD"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(Девятнадцать"))) << text.toStdString();
    // Without the breakdown the diagnosis code column prints empty.
    f->ShowPage(TOjbPage::Services);
    const QString svo = f->PrintReport(TOjbPage::Services).Build().ToText();
    EXPECT_TRUE(svo.contains(QStringLiteral("СВОДНЫЙ ОТЧЕТ ПО УСЛУГАМ")));
    EXPECT_FALSE(svo.contains(QStringLiteral("K02")));
    f->SvoDiaCB->setChecked(true);
    f->InitRefreshAll();
    const QString dia = f->PrintReport(TOjbPage::Services).Build().ToText();
    EXPECT_TRUE(dia.contains(QStringLiteral("K02")));
    for (TOjbPage p : {TOjbPage::Groups, TOjbPage::Specialists, TOjbPage::Clients}) {
        f->ShowPage(p);
        EXPECT_TRUE(f->PrintReport(p).Build().ToText().contains(QStringLiteral("УЕТ:")));
    }
}

// The services' summary keeps its name column filling the grid when the breakdown by diagnoses
// hands the grid the other list (of the same columns) and back.
TEST_P(OjbsFormTest, TheServicesNameFillsTheGridWithAndWithoutDiagnoses)
{
    auto f = Open();
    f->resize(1200, 700);
    f->show();
    OnDay(*f);
    f->ShowPage(TOjbPage::Services);
    // The sequence covers the change to the diagnosis list, the way back and a second change, so a
    // width that is set up only once would be noticed.
    for (const bool dia : {true, false, true}) {
        SCOPED_TRACE(dia);
        f->SvoDiaCB->setChecked(dia);
        f->InitRefreshAll();
        // Layout and resize work may wait in the event queue; it is run before the widths are
        // measured.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QTableView* grid = f->OjbSvoGrid;
        const int name = GridFieldColumn(grid, QStringLiteral("JOB_NAME"));
        ASSERT_GE(name, 0);
        const int viewport = grid->viewport()->width();
        EXPECT_LE(grid->horizontalHeader()->length(), viewport);
        // The columns together must fit the viewport and leave at most 40 pixels free. At a
        // viewport of 1150 that means a total of 1110 to 1150, with the name column wider than
        // 383.
        EXPECT_GE(grid->horizontalHeader()->length(), viewport - 40);
        EXPECT_GT(grid->columnWidth(name), viewport / 3);
    }
}

TEST_P(OjbsFormTest, EachPagesPreviewIsTitledByItsReport)
{
    auto f = Open();
    OnDay(*f);
    const std::pair<TOjbPage, const char*> titles[] = {
        {TOjbPage::Detail, "Общий учет услуг: детальный перечень"},
        {TOjbPage::Services, "Общий учет услуг: сводка по услугам"},
        {TOjbPage::Groups, "Общий учет услуг: сводка по группам"},
        {TOjbPage::Specialists, "Общий учет услуг: сводка по специалистам"},
        {TOjbPage::Clients, "Общий учет услуг: сводка по клиентам"}};
    for (const auto& [page, title] : titles) {
        f->ShowPage(page);
        // The preview is created but not shown, since its title is set without opening the window.
        EXPECT_EQ(f->PrintReport(page).Build().CreatePreview()->windowTitle(),
                  QString::fromUtf8(title));
    }
}

TEST_P(OjbsFormTest, LinesOfNoCourseGoToTheLineEditor)
{
    SetRights({100000});
    TScriptedDialogs dialogs;
    auto f = Open();
    OnDay(*f);
    f->ShowPage(TOjbPage::Detail);
    // No tariff to put on a new line.
    EXPECT_FALSE(f->InsertLine());
    EXPECT_EQ(dialogs.ShownTexts().last(), GetMes(678));
    QList<double> opened;
    // Records the keys passed to the line editor: an existing line is opened by its number, a new
    // one by 0, which gives 7 and then 0.
    const TRecordOpener previous = RegisterRecordOpener(RecordForm::OrdJob, [&](double key) {
        opened << key;
        return true;
    });
    ASSERT_TRUE(f->Dm().Detail().Locate(QStringLiteral("OJB_NO"), 7));
    EXPECT_TRUE(f->EditLine());
    Exec("insert into TARIFFS (TRF_NO, TRF_CODE, TRF_NAME) values (1, 'T1', 'Основной')");
    // A second form is opened once the tariff row exists, and its client filter is set to 31 to
    // supply the new line's client.
    auto g = Open();
    g->PatF.Key = QStringLiteral("31");
    g->PatF.Box->setChecked(true);
    EXPECT_TRUE(g->InsertLine());
    RegisterRecordOpener(RecordForm::OrdJob, previous);
    EXPECT_EQ(opened, QList<double>({7, 0}));
    // The defaults of the new line: the client filter's key, the tariff and the base currency.
    EXPECT_EQ(g->Dm().PatNo, 31);
    EXPECT_EQ(g->Dm().TrfNo, 1);
    EXPECT_EQ(g->Dm().CurNo, 100);
}

// GoogleTest joins parameterized tests to their instantiation by suite name at start-up, so a test
// defined below such a line still runs.
KV_INSTANTIATE_ENGINES(OjbsFormTest);

TEST_P(OjbsFormTest, HelpEdgeStripAndThePagesNeverShown)
{
    TScriptedDialogs dialogs;
    auto f = Open();
    // Five pages are shown; the days, chart and advertising pages exist hidden and empty.
    ASSERT_EQ(f->OjbsPC->count(), 8);
    // Tabs 0 to 4 are visible and 5 to 7 hidden. The hidden ones still take up indexes, so
    // tabText(5) and tabText(7) below reach them.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f->OjbsPC->isTabVisible(i), i < 5) << i;
    for (const char* name : {"DaysTS", "ChartTS", "AdsTS"}) {
        QWidget* page = f->OjbsPC->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(page, nullptr) << name;
        EXPECT_TRUE(page->children().isEmpty()) << name;
    }
    EXPECT_EQ(f->OjbsPC->tabText(5), QStringLiteral("Сводка по дням"));
    EXPECT_EQ(f->OjbsPC->tabText(7), QStringLiteral("Сводка по рекламным источникам"));

    f->HelpBtn->click();
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{QStringLiteral("Справка в этой версии программы недоступна.")});

    // A widget has focus only in an active window, so the form is shown and activated first. Focus
    // is then put on the grid, so that its move to the start date can only come from the pointer
    // entering the strip.
    f->show();
    QApplication::setActiveWindow(f.get());
    f->OjbGrid->setFocus();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(f->FocusStrip, &enter);
    EXPECT_TRUE(f->FromE->hasFocus());
}
