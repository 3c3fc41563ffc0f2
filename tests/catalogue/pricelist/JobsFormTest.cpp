// The price-list window on a fixture database: groups walked down and up, the item list following
// the group, memberships, group editor, the import dialog and the read-only right.

#include "catalogue/pricelist/JobsForm.h"
#include "JobsFixture.h"
#include "TestUi.h"
#include "XlsxWriter.h"
#include "catalogue/Catalogue.h"
#include "catalogue/pricelist/JobForm.h"
#include "core/lib/Messages.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/UserRights.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/RequiredFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Drives the price-list window and its dialogs the way a user would, then checks both what the
// window shows and what reached the database. SetUp builds a small price list that the tests rely
// on by its exact counts. Modal dialogs are handled by functions queued in Runner and message
// boxes by answers queued in Dialogs_, so both must be queued before the call that opens them and
// in the order they will appear. Moving the current row of the group query or the item query is
// what makes the dependent lists and captions follow, hence the many Locate calls before a
// command.
class JobsFormTest : public TJobsTest
{
protected:
    // The base part creates the database. A fatal failure there only returns from that function,
    // so it has to be tested here before the inserts run against a fixture that was never set up.
    void SetUp() override
    {
        TJobsTest::SetUp();
        if (HasFatalFailure())
            return;
        // Two groups lie at the top level and Кариес lies under ТЕРАПИЯ. Together with the items
        // below this gives 3 items, 4 price rows and 2 memberships, numbers that later tests
        // compare against; adding anything here means changing them.
        Therapy = InsertJobGroup(*Db(), 0, QStringLiteral("01"), QStringLiteral("ТЕРАПИЯ"));
        Caries = InsertJobGroup(*Db(), Therapy, QStringLiteral("0101"), QStringLiteral("Кариес"));
        Surgery = InsertJobGroup(*Db(), 0, QStringLiteral("02"), QStringLiteral("ХИРУРГИЯ"));
        Filling = AddJob(QStringLiteral("0101"), QStringLiteral("Пломба световая"),
                         JobKind::Service, {{1, 1500, 100}, {2, 20, 101}});
        // The header row gets a price but no group, so it appears in the full list and never in a
        // list limited to one group.
        AddJob(QStringLiteral("0100"), QStringLiteral("=== ТЕРАПИЯ ==="), JobKind::Header,
               {{1, 0, 100}});
        Removal = AddJob(QStringLiteral("0201"), QStringLiteral("Удаление зуба"), JobKind::Service,
                         {{1, 2000, 100}});
        AddJobToGroup(*Db(), Caries, Filling);
        AddJobToGroup(*Db(), Surgery, Removal);
    }
    // The checker is kept outside the fixture, so one installed by a test would still restrict the
    // windows of the next test if it were not cleared here.
    void TearDown() override
    {
        SetUserFunctionChecker({});
        TJobsTest::TearDown();
    }
    // Walks the whole query to collect one field and then returns to the row it started from.
    // Without that last step a mere check would change the current row, and with it the group or
    // item the next command works on.
    QStringList Column(TQuery* q, const char* field)
    {
        QStringList out;
        const int keep = q->RecNo();
        for (q->First(); !q->Eof(); q->Next())
            out << q->FieldByName(QLatin1String(field)).AsString();
        q->SetRecNo(keep);
        return out;
    }

    // Row numbers are assigned on insert and differ from the codes, so the tests find rows by
    // these values.
    qint64 Therapy = 0, Caries = 0, Surgery = 0, Filling = 0, Removal = 0;
    TScriptedModalRunner Runner;
};

TEST_P(JobsFormTest, GroupsAreWalkedAndTheItemsFollow)
{
    TJobsForm form;
    // The tariff is chosen before the window is shown, so the first list already holds the prices
    // of tariff 1.
    form.TarCB->setCurrentIndex(form.TarCB->findData(1));
    form.show();
    EXPECT_EQ(Column(form.TabJliQuery, "JLI_NAME"),
              (QStringList{QStringLiteral("ТЕРАПИЯ"), QStringLiteral("ХИРУРГИЯ")}));
    EXPECT_EQ(form.PathL->text(), QStringLiteral(" > ТЕРАПИЯ"));
    EXPECT_EQ(
        Column(form.TabQuery, "JOB_DENOTE"),
        (QStringList{QStringLiteral("0100"), QStringLiteral("0101"), QStringLiteral("0201")}));
    // The header row counts too: while the headers box is clear, the list mixes both kinds and the
    // caption gives their sum.
    EXPECT_EQ(form.JobsCaptionL->text(), QStringLiteral("Услуги - 3"));
    SaveShot(form, "prices-list");

    // Entering a group replaces the list with its children and puts the "[..]" row in front as the
    // way back.
    form.WalkGroup(); // into ТЕРАПИЯ
    EXPECT_EQ(Column(form.TabJliQuery, "JLI_NAME"),
              (QStringList{QStringLiteral("[..]"), QStringLiteral("Кариес")}));
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), Caries));
    EXPECT_EQ(form.PathL->text(), QStringLiteral(" > ТЕРАПИЯ > Кариес"));

    form.ByGroupChk->setChecked(true); // the items follow the group row
    EXPECT_EQ(Column(form.TabQuery, "JOB_DENOTE"), QStringList{QStringLiteral("0101")});
    // This third query runs the other way round and lists the groups that the current item belongs
    // to.
    EXPECT_EQ(Column(form.TabJblQuery, "JLI_NAME"), QStringList{QStringLiteral("Кариес")});
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), JliUpRowNo));
    EXPECT_TRUE(Column(form.TabQuery, "JOB_DENOTE").isEmpty()); // "[..]" has no items
    SaveShot(form, "prices-groups");

    // On the "[..]" row the same command goes up a level, and the group just left becomes the
    // current row again.
    form.WalkGroup(); // up through "[..]": back on ТЕРАПИЯ
    EXPECT_EQ(form.Nav.Level, 0);
    EXPECT_EQ(form.CurrentGroup(), Therapy);
    EXPECT_EQ(form.PathL->text(), QStringLiteral(" > ТЕРАПИЯ"));

    // The kinds and the converted price.
    form.ByGroupChk->setChecked(false);
    // Ticking the box narrows the list to headers alone, and the caption changes its word along
    // with the count.
    form.HeadersChk->setChecked(true);
    EXPECT_EQ(Column(form.TabQuery, "JOB_DENOTE"), QStringList{QStringLiteral("0100")});
    EXPECT_EQ(form.JobsCaptionL->text(), QStringLiteral("Заголовки - 1"));
    form.HeadersChk->setChecked(false);
    form.TarCB->setCurrentIndex(form.TarCB->findData(2));
    // Qt emits activated only when the user picks an entry, so after setCurrentIndex the signal
    // has to be sent by hand for the list to be read again.
    Q_EMIT form.TarCB->activated(form.TarCB->currentIndex());
    // Only Пломба световая has a price in tariff 2, which leaves one row: items without a price in
    // the chosen tariff are not listed. Its stored 20 is shown as 1800 after conversion.
    EXPECT_EQ(Column(form.TabQuery, "JPR_COST_CUR"), QStringList{QStringLiteral("1800")});
}

TEST_P(JobsFormTest, TariffAddedElsewhereIsOfferedWhenTheListOpens)
{
    TJobsForm form;
    form.TarCB->setCurrentIndex(form.TarCB->findData(1));
    form.show();
    const int before = form.TarCB->count();
    // The row is written behind the window's back, so the box cannot know about it until it reads
    // the tariffs again.
    Exec("insert into TARIFFS (TRF_NO, TRF_NAME, TRF_CODE) values (77, 'Новый тариф', 'N')");
    EXPECT_EQ(form.TarCB->findData(77), -1);
    // Opening the popup is what triggers the reading; hiding it right away leaves the choice
    // untouched.
    form.TarCB->showPopup();
    form.TarCB->hidePopup();
    EXPECT_EQ(form.TarCB->count(), before + 1);
    EXPECT_GE(form.TarCB->findData(77), 0);
    // The check uses the entry's data and not its index, since a reload may shift the positions.
    EXPECT_EQ(form.TarCB->currentData().toLongLong(), 1); // the chosen tariff stays chosen
}

TEST_P(JobsFormTest, MoveItemsBetweenGroupsAndMoveAGroup)
{
    TJobsForm form;
    form.TarCB->setCurrentIndex(form.TarCB->findData(1));
    form.show();
    // Cut Удаление from ХИРУРГИЯ and include it into ТЕРАПИЯ.
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), Surgery));
    form.ByGroupChk->setChecked(true);
    ASSERT_EQ(form.CurrentJob(), Removal);
    // CutJobs asks before it returns, so the answer must be waiting already.
    Dialogs_.QueueAnswer(QMessageBox::Yes); // "Исключить выделенные услуги из группы <ХИРУРГИЯ> ?"
    form.CutJobs();
    // The cut removes the membership at once and does not wait for the include; an item that is
    // never pasted simply stays outside the group.
    EXPECT_TRUE(Column(form.TabQuery, "JOB_DENOTE").isEmpty());
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), Therapy));
    form.IncludeJobs();
    EXPECT_EQ(Column(form.TabQuery, "JOB_DENOTE"), QStringList{QStringLiteral("0201")});
    // The cut items are still held after the first include, which is why the command can be
    // repeated and meets its own earlier result.
    form.IncludeJobs(); // again: a warning, nothing doubled
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Услуга <%1> в группе <ТЕРАПИЯ> уже существует").arg(Removal));
    // The count is back at 2: one membership was cut from ХИРУРГИЯ and one was added to ТЕРАПИЯ,
    // with nothing from the repeated include.
    EXPECT_EQ(Count("select COUNT(*) from JOBLIS"), 2);

    // ХИРУРГИЯ moves under ТЕРАПИЯ; ТЕРАПИЯ cannot move under itself.
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), Surgery));
    form.TakeGroup();
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), Therapy));
    // PasteGroup uses the level being shown as its target and not the current row, so the test has
    // to step into ТЕРАПИЯ first.
    form.WalkGroup();
    form.PasteGroup();
    EXPECT_EQ(Column(form.TabJliQuery, "JLI_NAME"),
              (QStringList{QStringLiteral("[..]"), QStringLiteral("Кариес"),
                           QStringLiteral("ХИРУРГИЯ")}));
    EXPECT_EQ(SelectInt(QStringLiteral("select JLI_CHILDS from JOBLISTS where JLI_NO = :G"),
                        {{QStringLiteral("G"), Therapy}}),
              2);
    // The field is set directly because ТЕРАПИЯ has no row in the list while its own inside is
    // shown, so it could not be taken there with TakeGroup. The target is still ТЕРАПИЯ, which
    // makes this a move of a group into itself.
    form.MoveGroup = Therapy;
    form.PasteGroup();
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Группу нельзя перенести в саму себя или в ее подгруппу."));

    // A new group below the shown level, through the group editor.
    Runner.Queue([](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("JLI_CODEE"))->setText(QStringLiteral("0103"));
        d->findChild<QLineEdit*>(QStringLiteral("JLI_NAMEE"))->setText(QStringLiteral("Эндо"));
        d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        return QDialog::Accepted;
    });
    form.NewGroup();
    // After saving, the list is read again and stands on the new group. The parent's counter goes
    // from 2 to 3, as the editor's insert has to maintain it just like a move does.
    EXPECT_EQ(form.CurrentGroupName(), QStringLiteral("Эндо"));
    EXPECT_EQ(SelectInt(QStringLiteral("select JLI_CHILDS from JOBLISTS where JLI_NO = :G"),
                        {{QStringLiteral("G"), Therapy}}),
              3);
}

TEST_P(JobsFormTest, DeleteAskedAndRefused)
{
    TJobsForm form;
    form.TarCB->setCurrentIndex(form.TarCB->findData(1));
    form.show();
    ASSERT_TRUE(form.TabQuery->Locate(QStringLiteral("JOB_NO"), Removal));
    // One course line is enough to block the delete. No answer is queued for this first attempt
    // because the refusal comes before any question.
    ExecSqlText(QStringLiteral("insert into ORDJOB (OJB_NO, OJB_JOB_NO) values (1, :J)"),
                {{QStringLiteral("J"), Removal}});
    form.DeleteJob();
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Удаление невозможно. Указанная УСЛУГА используется в СЧЕТЕ"));
    ASSERT_TRUE(form.TabQuery->Locate(QStringLiteral("JOB_NO"), Filling));
    Dialogs_.QueueAnswer(QMessageBox::No);
    form.DeleteJob();
    // Answering No must leave all three items of the fixture in place.
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 3);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.DeleteJob();
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 2);
    // The remaining membership is that of Удаление зуба; the one in Кариес went with its item.
    EXPECT_EQ(Count("select COUNT(*) from JOBLIS"), 1);
    EXPECT_EQ(Column(form.TabQuery, "JOB_DENOTE"),
              (QStringList{QStringLiteral("0100"), QStringLiteral("0201")}));
}

TEST_P(JobsFormTest, ImportDialog)
{
    // The directory and the workbook in it are removed when this object goes out of scope, so it
    // has to outlive the import.
    QTemporaryDir dir;
    QStringList shared;
    const QString book = dir.filePath(QStringLiteral("price.xlsx"));
    ASSERT_TRUE(WriteXlsx(
        book,
        {PriceSheet(
            shared, QStringLiteral("1"),
            {{3, {QStringLiteral("03001"), QStringLiteral("Ортопедия")}},
             {4, {QStringLiteral("1"), QStringLiteral("Коронка"), QStringLiteral("9000")}}})},
        shared));
    TJobsForm form;
    form.show();
    // The function runs while form.Import() is waiting for the dialog. It presses the button three
    // times: the first two presses are refused and leave the dialog open with its fields intact,
    // and the third does the work.
    Runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TImpJobsForm*>(d);
        f->FileE->setText(book);
        f->ImportBtnClick(); // no tariff chosen
        f->TarCB->setCurrentIndex(f->TarCB->findData(1));
        f->LastE->setText(QStringLiteral("десять"));
        f->ImportBtnClick(); // not a number
        f->LastE->setText(QStringLiteral("10"));
        // The answer is queued only now because the two refused attempts stop before the
        // confirmation; shown[0] and shown[1] below are therefore the refusals.
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->ImportBtnClick();
        // The count covers the rows of the range, blank ones included: the range starts at row 3,
        // and 10 − 3 + 1 = 8, though only rows 3 and 4 hold data.
        EXPECT_EQ(f->RowL->text(), QStringLiteral("Обработано 8 записей"));
        SaveShot(*f, "prices-import");
        return QDialog::Rejected;
    });
    form.Import();
    const QStringList shown = Dialogs_.ShownTexts();
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("Тариф не задан."));
    EXPECT_EQ(shown[1], QStringLiteral("Номера строк должны быть целыми числами."));
    EXPECT_EQ(Count("select COUNT(*) from JOBS where JOB_NAME = 'Коронка'"), 1);
    // The main window's group list already contains the imported group although the dialog ended
    // as rejected, so the refresh does not hang on an accepted result. The name was written in
    // capitals.
    EXPECT_TRUE(Column(form.TabJliQuery, "JLI_NAME").contains(QStringLiteral("ОРТОПЕДИЯ")));
}

// While the import works on a row, "Импорт строки: " and the row stand beside the progress: a
// question about a group that exists already is asked with its row shown.
TEST_P(JobsFormTest, ImportShowsTheRowInWork)
{
    // Lets a test look at the dialog at the very moment a question is asked; afterwards the row
    // text is overwritten by the closing summary. The hook runs before the scripted answer is
    // returned, so the import is still standing on the row in question.
    struct TWatchingDialogs : TScriptedDialogs
    {
        // May stay empty, in which case questions are simply answered from the queue.
        std::function<void()> Asked;
        QMessageBox::StandardButton Question(const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton,
                                             QMessageBox::Icon icon) override
        {
            if (Asked)
                Asked();
            return TScriptedDialogs::Question(text, buttons, defaultButton, icon);
        }
    };
    QTemporaryDir dir;
    QStringList shared;
    const QString book = dir.filePath(QStringLiteral("price.xlsx"));
    ASSERT_TRUE(WriteXlsx(
        book,
        {PriceSheet(shared, QStringLiteral("1"),
                    {{3, {QStringLiteral("1"), QStringLiteral("Осмотр"), QStringLiteral("100")}},
                     {4, {QStringLiteral("03001"), QStringLiteral("Терапия")}},
                     {5, {QStringLiteral("2"), QStringLiteral("Пломба"), QStringLiteral("900")}}})},
        shared));
    TImpJobsForm f(0);
    f.FileE->setText(book);
    f.LastE->setText(QStringLiteral("5"));
    f.TarCB->setCurrentIndex(f.TarCB->findData(1));
    // Created after the fixture's own Dialogs_, this object receives the questions of the import,
    // so the answers below are queued on it and not on Dialogs_.
    TWatchingDialogs dialogs;
    QStringList lines;
    QList<int> progress;
    // The hook refers to local variables and to the dialog, so it is valid only within this test
    // body.
    dialogs.Asked = [&] {
        lines << f.RowL->text();
        progress << f.Progress->value();
    };
    dialogs.QueueAnswer(QMessageBox::Yes); // "Загрузить данные ..."
    dialogs.QueueAnswer(QMessageBox::Yes); // the group "ТЕРАПИЯ" exists: one more
    f.ImportBtnClick();
    // The first question comes before any row is read, hence the empty text; the second comes at
    // sheet row 4, the row that holds the group.
    EXPECT_EQ(lines, (QStringList{QString(), QStringLiteral("Импорт строки: 4")}));
    // value(1) yields 0 when the second question was never asked, so the check fails cleanly where
    // plain indexing would run past the end of the list.
    EXPECT_EQ(progress.value(1), 4);
    // The bar runs in sheet row numbers up to the last row, 5, while the summary counts rows: 5 −
    // 3 + 1 = 3.
    EXPECT_EQ(f.Progress->maximum(), 5);
    EXPECT_EQ(f.RowL->text(), QStringLiteral("Обработано 3 записей"));
    // This item comes after the group row, so its presence shows that the import went on once the
    // question was answered with Yes.
    EXPECT_EQ(Count("select COUNT(*) from JOBS where JOB_NAME = 'Пломба'"), 1);
}

TEST_P(JobsFormTest, CodeToolsWorkOnTheShownGroup)
{
    // The odd code sorts after 0101, which fixes the order in which the two items of the group are
    // numbered.
    const qint64 second =
        AddJob(QStringLiteral("zz"), QStringLiteral("Пломба 2"), JobKind::Service, {{1, 1, 100}});
    AddJobToGroup(*Db(), Caries, second);
    TJobsForm form;
    form.TarCB->setCurrentIndex(form.TarCB->findData(1));
    form.show();
    form.AutoCodes(); // without "По группе"
    EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(
        QStringLiteral("Автоматическая кодировка услуг выполняется только по группам")));
    // The refusal comes before the settings dialog is opened, so nothing needs to be queued in
    // Runner yet.
    EXPECT_EQ(Runner.Shown(), 0);

    form.WalkGroup();
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), Caries));
    form.ByGroupChk->setChecked(true);
    Runner.Queue([](QDialog* d) {
        // The value is the step between codes. With the group code 0101 in front and two digits of
        // numbering from zero, the two items become 0101 + 00 and 0101 + 10.
        d->findChild<QLineEdit*>(QStringLiteral("StrE"))->setText(QStringLiteral("10"));
        return QDialog::Accepted;
    });
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.AutoCodes();
    EXPECT_EQ(Column(form.TabQuery, "JOB_DENOTE"),
              (QStringList{QStringLiteral("010100"), QStringLiteral("010110")}));

    // An empty padding character is refused before anything changes.
    Runner.Queue([](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("CharE"))->clear();
        return QDialog::Accepted;
    });
    form.AlignCodes();
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Укажите символ, которым дополняются коды."));
    Runner.Queue([](QDialog* d) {
        // Codes of 6 characters are brought to 8 by putting two zeros in front of the fifth
        // character: 010110 becomes 0101 00 10. Appending them at the end would give 01011000
        // instead, so the second item tells the two apart.
        d->findChild<QLineEdit*>(QStringLiteral("LengthE"))->setText(QStringLiteral("8"));
        d->findChild<QLineEdit*>(QStringLiteral("PosE"))->setText(QStringLiteral("5"));
        return QDialog::Accepted;
    });
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.AlignCodes();
    EXPECT_EQ(Column(form.TabQuery, "JOB_DENOTE"),
              (QStringList{QStringLiteral("01010000"), QStringLiteral("01010010")}));
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

TEST_P(JobsFormTest, NewItemWithTwoPricesThroughTheEditors)
{
    TJobsForm form;
    form.TarCB->setCurrentIndex(form.TarCB->findData(1));
    form.show();
    ASSERT_TRUE(form.TabJliQuery->Locate(QStringLiteral("JLI_NO"), Surgery));
    form.ByGroupChk->setChecked(true);

    // Cancelled: the first price row goes with the item.
    Runner.Queue([](QDialog* d) {
        d->reject();
        return QDialog::Rejected;
    });
    form.NewJob();
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 3);
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES"), 4);

    // This function handles the item editor. The price editor opens from inside it, so the
    // function for that window has to be the second in the queue.
    Runner.Queue([this](QDialog* d) {
        auto* f = qobject_cast<TJobForm*>(d);
        EXPECT_EQ(f->TabJprQuery->RecordCount(), 1); // the zero price in the window's tariff
        EXPECT_EQ(f->CodeE->maxLength(), 16);        // the code's column
        // The two fields the refusal names have underlined captions.
        for (QWidget* required : {static_cast<QWidget*>(f->NameE), static_cast<QWidget*>(f->CodeE)})
            EXPECT_TRUE(FieldCaption(required) && FieldCaption(required)->font().underline());
        // Pressing OK with the name and code still empty is refused, and the editor stays open for
        // the corrections that follow.
        f->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        EXPECT_EQ(Dialogs_.ShownTexts().last(), GetMes(1309));
        f->NameE->setText(QStringLiteral("Шов"));
        f->CodeE->setText(QStringLiteral("0202"));
        // setText does not emit textEdited, which Qt reserves for typing by the user, so the
        // editor is told about the change explicitly.
        Q_EMIT f->NameE->textEdited(f->NameE->text());
        // The click does not return until the price editor is closed; the next queued function
        // runs within it, and only then are there two prices.
        f->findChild<QPushButton*>(QStringLiteral("InsPrcBtn"))->click();
        EXPECT_EQ(f->TabJprQuery->RecordCount(), 2);
        SaveShot(*f, "prices-item-editor");
        f->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        return f->result();
    });
    Runner.Queue([this](QDialog* d) {
        auto* p = qobject_cast<TJobPrcForm*>(d);
        p->TrfCB->setCurrentIndex(p->TrfCB->findData(2));
        p->CostE->setText(QStringLiteral("250"));
        // A new price has no accrual to show as a percent yet.
        for (QLineEdit* percent : p->PercentE)
            EXPECT_EQ(percent->text(), QString());
        // Leaving the field is imitated by hand so that the new cost is taken over before a
        // percentage of it is worked out.
        Q_EMIT p->CostE->editingFinished();
        p->PercentE[0]->setText(QStringLiteral("10"));
        // Typing a percentage fills in the sum beside it: 10 % of 250 is 25, the amount that is
        // later expected in JPR_COST_DOC.
        Q_EMIT p->PercentE[0]->textEdited(p->PercentE[0]->text());
        EXPECT_EQ(p->SumE[0]->text(), QStringLiteral("25"));
        SaveShot(*p, "prices-price-editor");
        p->OKBtn->click();
        return p->result();
    });
    form.NewJob();
    EXPECT_TRUE(Runner.AllUsed());
    const qint64 job = SelectInt(QStringLiteral("select JOB_NO from JOBS where JOB_NAME = 'Шов'"));
    ASSERT_GT(job, 0);
    // The list was read again after saving and stands on the new item.
    EXPECT_EQ(form.CurrentJob(), job);
    const QVariantMap p{{QStringLiteral("J"), job}};
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES where JPR_JOB_NO = :J", p), 2);
    EXPECT_EQ(SelectFloat(QStringLiteral("select JPR_COST_DOC from JOBPRICES where JPR_JOB_NO = :J "
                                         "and JPR_TRF_NO = 2"),
                          p),
              25);
    // Count returns the first column of the first row, here the group number and not a number of
    // rows. The item joined ХИРУРГИЯ because that group was current when the command was given.
    EXPECT_EQ(Count("select JIL_JLI_NO from JOBLIS where JIL_JOB_NO = :J", p), Surgery);
    // The code last used is remembered by the window once an item has been saved.
    EXPECT_EQ(form.Memory.LastJobCode, QStringLiteral("0202"));
}

TEST_P(JobsFormTest, PrintShowsThePreview)
{
    TJobsForm form;
    form.show();
    // The preview is a modal dialog too; queueing a bare result closes it at once, and the
    // recorded name tells which window it was.
    Runner.QueueResult(QDialog::Rejected);
    form.Print(true);
    EXPECT_EQ(Runner.ShownNames(), QStringList{QStringLiteral("ReportPreview")});
}

TEST_P(JobsFormTest, GroupPicker)
{
    // Both variables are passed in with a previous choice and are overwritten only when a group is
    // picked.
    qint64 key = 77;
    QString name = QStringLiteral("прежняя");
    Runner.QueueResult(QDialog::Rejected);
    EXPECT_FALSE(PickJobGroup(key, name));
    EXPECT_EQ(key, 77); // a cancel keeps the previous value
    EXPECT_EQ(name, QStringLiteral("прежняя"));

    Runner.Queue([this](QDialog* d) {
        auto* f = qobject_cast<TJliSelForm*>(d);
        // At the top level there is nothing to go up to, so the list has no "[..]" row there.
        EXPECT_FALSE(f->Query->Locate(QStringLiteral("JLI_NO"), JliUpRowNo)); // none at the top
        EXPECT_TRUE(f->Query->Locate(QStringLiteral("JLI_NO"), Therapy));
        f->Walk();
        EXPECT_EQ(f->PathL->text(), QStringLiteral(" > ТЕРАПИЯ > [..]"));
        // The refused press leaves the result at 0, so the same dialog can go on to a valid
        // choice.
        f->OKBtn->click(); // "[..]" is no group
        EXPECT_EQ(Dialogs_.ShownTexts().last(), QStringLiteral("Выберите группу."));
        EXPECT_EQ(f->result(), 0);
        EXPECT_TRUE(f->Query->Locate(QStringLiteral("JLI_NO"), Caries));
        f->OKBtn->click();
        return f->result();
    });
    EXPECT_TRUE(PickJobGroup(key, name));
    EXPECT_EQ(key, Caries);
    EXPECT_EQ(name, QStringLiteral("Кариес"));
}

TEST_P(JobsFormTest, GroupPriceDialog)
{
    TJobsForm form;
    form.TarCB->setCurrentIndex(form.TarCB->findData(1));
    form.show();
    // Equal tariffs are refused; then tariff 2 = 1.5 × tariff 1.
    Runner.Queue([this](QDialog* d) {
        auto* f = qobject_cast<TCalcJobsForm*>(d);
        f->Trf1CB->setCurrentIndex(f->Trf1CB->findData(1));
        f->Trf2CB->setCurrentIndex(f->Trf2CB->findData(1));
        // The refused run keeps the dialog open, so the second tariff can be corrected and the
        // button pressed again.
        f->RunBtn->click();
        EXPECT_EQ(Dialogs_.ShownTexts().last(), QStringLiteral("Тариф 1 и Тариф 2 совпадают. "
                                                               "Укажите тариф 2, отличный от "
                                                               "Тарифа 1."));
        f->Trf2CB->setCurrentIndex(f->Trf2CB->findData(2));
        // The factor is typed with a decimal comma and means one and a half.
        f->KE->setText(QStringLiteral("1,500"));
        f->RunBtn->click();
        return QDialog::Accepted;
    });
    form.CalcPrices(QStringLiteral("Create"));
    // All three items have a price in tariff 1, the header's 0 included, so three prices are
    // written. Only Пломба световая already had one in tariff 2, hence the single replacement in
    // the message.
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES where JPR_TRF_NO = 2"), 3);
    // The message says what was written.
    EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(
        QStringLiteral("Записано цен: 3, из них заменено прежних: 1.")))
        << Dialogs_.ShownTexts().last().toStdString();
    // 2000 in tariff 1 times 1.5 gives 3000.
    EXPECT_EQ(SelectFloat(QStringLiteral("select JPR_COST from JOBPRICES where JPR_TRF_NO = 2 and "
                                         "JPR_JOB_NO = :J"),
                          {{QStringLiteral("J"), Removal}}),
              3000);

    // Delete the tariff-2 prices of the selected item only.
    ASSERT_TRUE(form.TabQuery->Locate(QStringLiteral("JOB_NO"), Removal));
    Runner.Queue([this](QDialog* d) {
        auto* f = qobject_cast<TCalcJobsForm*>(d);
        // In the delete modes the first tariff box names the tariff whose prices are removed,
        // whereas for creating it names the source.
        f->Trf1CB->setCurrentIndex(f->Trf1CB->findData(2));
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->RunBtn->click();
        return QDialog::Accepted;
    });
    form.CalcPrices(QStringLiteral("DeleteSelected"));
    // One of the three tariff 2 prices is gone; those of the items that were not selected stay.
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES where JPR_TRF_NO = 2"), 2);

    // ...and create them again from the window's tariff.
    ASSERT_TRUE(form.TabQuery->Locate(QStringLiteral("JOB_NO"), Removal));
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TCalcJobsForm*>(d);
        // The first box is left alone: it starts with the window's tariff 1, so the new price is
        // 2000 × 0.5 = 1000.
        f->Trf2CB->setCurrentIndex(f->Trf2CB->findData(2));
        f->KE->setText(QStringLiteral("0,5"));
        f->RunBtn->click();
        return QDialog::Accepted;
    });
    form.CalcPrices(QStringLiteral("CreateSelected"));
    EXPECT_EQ(SelectFloat(QStringLiteral("select JPR_COST from JOBPRICES where JPR_TRF_NO = 2 and "
                                         "JPR_JOB_NO = :J"),
                          {{QStringLiteral("J"), Removal}}),
              1000);

    // Deleting every price of a tariff asks first: No deletes nothing.
    Runner.Queue([this](QDialog* d) {
        auto* f = qobject_cast<TCalcJobsForm*>(d);
        f->Trf1CB->setCurrentIndex(f->Trf1CB->findData(2));
        Dialogs_.QueueAnswer(QMessageBox::No);
        f->RunBtn->click();
        // The total is 3 again after the single price was recreated, and a No leaves both the rows
        // and the dialog as they were, so the button can be pressed a second time.
        EXPECT_EQ(Count("select COUNT(*) from JOBPRICES where JPR_TRF_NO = 2"), 3);
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->RunBtn->click();
        return QDialog::Accepted;
    });
    form.CalcPrices(QStringLiteral("Delete"));
    // The question has to name the tariff, and the name is read from the table so that the test
    // does not depend on the fixture's wording.
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(
        QStringLiteral("Удалить все цены по тарифу <") +
        SelectStr(QStringLiteral("select TRF_NAME from TARIFFS where TRF_NO = 2")) +
        QStringLiteral(">?")))
        << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES where JPR_TRF_NO = 2"), 0);
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

TEST_P(JobsFormTest, SalaryNormsFollowTheItem)
{
    // With a single staff group in the table, creating norms for all groups adds exactly one line
    // to the item.
    Exec("insert into PERLISTS (PLI_NO, PLI_CODE, PLI_NAME, PLI_TYPE, PLI_PERC_DOC, "
         "PLI_PERC_MED, PLI_KS, PLI_KP) values (1, '01', 'Врачи', 1, 20, 5, 0.9, 0.95)");
    TJobsForm form;
    form.TarCB->setCurrentIndex(form.TarCB->findData(1));
    form.show();
    ASSERT_TRUE(form.TabQuery->Locate(QStringLiteral("JOB_NO"), Removal));
    // Creating asks two questions in a row, while the delete further down asks only one.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.CreateSalaryAllGroups();
    EXPECT_EQ(form.JslCaptionL->text(), QStringLiteral("Отчисления на зарплату - 1"));
    // Moving to another item and back shows that the norms are read for the current row: the line
    // belongs to Удаление зуба alone.
    ASSERT_TRUE(form.TabQuery->Locate(QStringLiteral("JOB_NO"), Filling));
    EXPECT_EQ(form.JslCaptionL->text(), QStringLiteral("Отчисления на зарплату - 0"));
    ASSERT_TRUE(form.TabQuery->Locate(QStringLiteral("JOB_NO"), Removal));
    EXPECT_EQ(form.JslCaptionL->text(), QStringLiteral("Отчисления на зарплату - 1"));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    form.DeleteSalaryAllGroups();
    EXPECT_EQ(Count("select COUNT(*) from JOBSALS"), 0);
}

TEST_P(JobsFormTest, TheMainWindowsActionOpensIt)
{
    // The factory is looked up by number in a registry, so the catalogue's windows have to be
    // registered first.
    RegisterCatalogueWindows();
    const TWindowFactory factory = WindowFactory(21);
    ASSERT_TRUE(bool(factory));
    // The window is created without a parent, so nothing else would delete it and the pointer
    // takes ownership.
    std::unique_ptr<QWidget> w(factory(nullptr));
    EXPECT_NE(qobject_cast<TJobsForm*>(w.get()), nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Услуги"));
}

TEST_P(JobsFormTest, ReadOnlyRightHidesTheWritingCommands)
{
    {
        // The first form is built with no checker installed and gives the comparison. isHidden is
        // used since neither form is shown, and isVisible would be false for its children in any
        // case.
        TJobsForm form;
        EXPECT_NE(form.JobsMenu, nullptr);
        EXPECT_FALSE(form.GroupBar->isHidden());
    }
    // The checker is installed before the second form is created, because the menus and bars are
    // decided while it is being built. It grants function 100045 and denies the rest; TearDown
    // takes it away again.
    SetUserFunctionChecker([](int f) { return f == 100045; });
    TJobsForm form;
    EXPECT_EQ(form.JobsMenu, nullptr);
    EXPECT_EQ(form.JliMenu, nullptr);
    EXPECT_TRUE(form.GroupBar->isHidden());
    EXPECT_TRUE(form.ItemBar->isHidden());
}

// The group picker marks the groups that hold subgroups in its "+" column, paints groups in their
// division's colour while "Цвет" is ticked, and "Поиск данных" reads the groups again.
TEST_P(JobsFormTest, GroupPickerMarksSubgroupsAndSearchesAgain)
{
    Runner.Queue([this](QDialog* d) {
        auto* f = qobject_cast<TJliSelForm*>(d);
        // The shown columns in the order the grid shows them.
        QStringList titles;
        // The header is walked by visual position and translated to logical columns, so reordered
        // columns are read as the user sees them and hidden ones are skipped.
        const QHeaderView* header = f->Grid->horizontalHeader();
        for (int v = 0; v < header->count(); ++v)
            if (const int c = header->logicalIndex(v); !header->isSectionHidden(c))
                titles << f->Grid->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(titles, (QStringList{"+", "Наименование", "Код"}));
        EXPECT_TRUE(f->Query->Locate(QStringLiteral("JLI_NO"), Therapy));
        // The mark is a right-pointing triangle, shown for ТЕРАПИЯ because it holds Кариес;
        // ХИРУРГИЯ has no subgroups and its field stays empty.
        EXPECT_EQ(f->Query->FieldByName(QStringLiteral("PLUS_CALC")).AsString(),
                  QString(QChar(0x25B6)));
        EXPECT_TRUE(f->Query->Locate(QStringLiteral("JLI_NO"), Surgery));
        EXPECT_TRUE(f->Query->FieldByName(QStringLiteral("PLUS_CALC")).AsString().isEmpty());
        EXPECT_TRUE(f->ColourCB->isChecked());
        // Only the level being shown is counted, so Кариес is not part of the 2.
        EXPECT_EQ(f->CaptionL->text(), QStringLiteral("Группы - 2"));
        // The insert bypasses the dialog, and the caption reaches 3 only after the search button
        // has read the groups again.
        InsertJobGroup(*Db(), 0, QStringLiteral("03"), QStringLiteral("ОРТОПЕДИЯ"));
        f->SearchBtn->click();
        EXPECT_EQ(f->CaptionL->text(), QStringLiteral("Группы - 3"));
        // 2 is neither Accepted nor Rejected. PickJobGroup reports false for it, so anything but
        // an accepted dialog counts as no choice.
        return 2;
    });
    qint64 key = 0;
    QString name;
    EXPECT_FALSE(PickJobGroup(key, name));
    EXPECT_TRUE(Runner.AllUsed());
}

// Needed here as well, since each parameterised suite has to be instantiated by its own name.
KV_INSTANTIATE_ENGINES(JobsFormTest);

} // namespace
