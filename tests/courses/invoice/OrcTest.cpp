/*
 * Opens the course window on course 500, or on a new course, and checks its captions, switches,
 * panels and what it stores. The window is modal, so a test first queues a callback on Runner and
 * then calls OpenRecordWindow; the callback gets the dialog, works its controls and ends it, and
 * the stored row is read only after the call returns. Profile, user and hand-over are global:
 * SetUp and the tests set them, TearDown puts them back. A first test without a database covers
 * the title rules and the number of cards.
 */
#include "CoursesFixture.h"

#include "clients/card/PatCardCourses.h"
#include "core/shell/ModuleNames.h"
#include "core/lib/LibPickers.h"
#include "core/shell/MainState.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/RichEditor.h"
#include "courses/Courses.h"
#include "courses/invoice/Orc.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>

TEST(OrcRules, TitlePrefixByProfileAndTypeTitles)
{
    // The last two rows are the fallback: a profile that is unknown or empty gets an empty prefix,
    // which the caption has to cope with.
    const struct
    {
        const char* Profile;
        const char* Prefix;
    } cases[] = {{"KARVSTAFF", "Счет - наряд"}, {"KARVSALE", "Счет"}, {"KARVWARE", "Счет"},
                 {"KARVHOME", "Счет"},          {"KARVFOOD", "Счет"}, {"KARVELIN", "Счет"},
                 {"KARVDENT", "Счет"},          {"KARVOTHER", ""},    {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(OrcTitlePrefix(QLatin1String(c.Profile)), QString::fromUtf8(c.Prefix))
            << c.Profile;
    EXPECT_EQ(OrcTypeTitle(104, 500), QStringLiteral("Наряд № 500"));
    EXPECT_EQ(OrcTypeTitle(103, 500), QStringLiteral("Счет № 500"));
    // A type of 0 takes the invoice wording, as 103 does.
    EXPECT_EQ(OrcTypeTitle(0, 7), QStringLiteral("Счет № 7"));
    EXPECT_EQ(OrcCardsShown(480), 9);
    // A low view gives 0 cards, so code that divides by this number has to deal with that case.
    EXPECT_EQ(OrcCardsShown(95), 0);
    EXPECT_EQ(OrcCardsShown(0), 0);
}

class OrcWindowTest : public TCourseTest
{
protected:
    // The base SetUp has to come first: course 500 and tables such as ORDERS and PAYMETHODS, which
    // are not in the list here, are used right after it.
    void SetUp() override
    {
        TCourseTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"USERS", "NOTES", "ORDPAS", "ORGANIZATIONS", "RECEPTIONS", "POSPER", "COUNTRY",
             "STATUS", "SETTLEMENTS", "STREETS", "TERRITORY", "PARAMETERS", "PARLIS", "CONTRACTS",
             "VISITS", "VISTYPES", "PATSALDO", "DOCTEMPLETS", "TEMPGROUPS"}));
        Exec("insert into USERS (USE_NO, USE_NAME, USE_PER_NO, USE_ORD_NO_RUN) values "
             "(1, 'DOC', 62, 0)");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, 'Наличные')");
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (9, 'ООО Ромашка')");
        // The organisation supplies the second half of the caption, and type 103 makes the course
        // start as an invoice, so that switching to a work order is a real change.
        Exec("update ORDERS set ORD_ORG_NO = 9, ORD_TYPE = 103 where ORD_NO = 500");
        MainState().UserNo = 1;
        MainState().UserPerNo = 62;
        // Kept before the next line overwrites it; TearDown restores it from here.
        FProfile = ProfileCode;
        ProfileCode = QStringLiteral("KARVSTAFF");
        RegisterCoursesWindows();
    }
    // Runs after a failed test as well, so a profile, user or hand-over left by one test cannot
    // reach the next.
    void TearDown() override
    {
        ProfileCode = FProfile;
        CardCourseHandOver() = TCardCourseHandOver();
        MainState().UserNo = MainState().UserPerNo = 0;
        TCourseTest::TearDown();
    }
    // Gives null for a dialog of another class.
    static TOrcForm* Form(QDialog* d) { return qobject_cast<TOrcForm*>(d); }
    // Reads the stored title, not the one in the edit box, so it shows what OK has written.
    QString Title() { return Str("select ORD_TITLE from ORDERS where ORD_NO = 500"); }
    TScriptedModalRunner Runner;
    QString FProfile;
};

TEST_P(OrcWindowTest, TitleByProfileAndOrganisationAndTheTypeSwitchFillsOnlyAnEmptyTitle)
{
    // Queued before the window is opened, because OpenRecordWindow returns only when the dialog
    // has ended.
    Runner.Queue([](QDialog* d) {
        TOrcForm* f = Form(d);
        // The ASSERT macros return without a value and so cannot be used in a callback that
        // returns int; a check followed by an explicit return takes their place.
        EXPECT_NE(f, nullptr);
        if (!f)
            return 2;
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Счет - наряд - ООО Ромашка"));
        EXPECT_TRUE(f->InvoiceRB->isChecked());
        // No card entries and no end date in this window.
        EXPECT_FALSE(f->LeftPC->isTabVisible(f->LeftPC->indexOf(f->NoteTS)));
        EXPECT_FALSE(f->FiniBtn->isVisibleTo(f));
        // The services are shown in both views.
        EXPECT_EQ(f->CardsV->model()->rowCount(), f->JobG->model()->rowCount());
        // Without this, two empty views would pass as equal.
        EXPECT_GT(f->CardsV->model()->rowCount(), 0);
        // click() acts like the user and emits clicked, which setChecked() would not do.
        f->WorkOrderRB->click();
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("Наряд № 500"));
        EXPECT_EQ(f->TitlePrefix(), QStringLiteral("Наряд № 500"));
        // The caption keeps its text.
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Счет - наряд - ООО Ромашка"));
        // OK is what stores the course: the record is expected to be saved although the callback
        // returns 0.
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Orc, 500));
    EXPECT_EQ(Title(), QStringLiteral("Наряд № 500"));
    EXPECT_EQ(Number("select ORD_TYPE from ORDERS where ORD_NO = 500"), 104);

    // A title of its own stays when the type is switched back.
    Exec("update ORDERS set ORD_TITLE = 'Мой счет' where ORD_NO = 500");
    // The first pass stored type 104, so the window now opens as a work order. Going back to an
    // invoice changes the type to 103 but leaves the title, because it is no longer empty.
    Runner.Queue([](QDialog* d) {
        TOrcForm* f = Form(d);
        EXPECT_TRUE(f->WorkOrderRB->isChecked());
        f->InvoiceRB->click();
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("Мой счет"));
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Orc, 500));
    EXPECT_EQ(Title(), QStringLiteral("Мой счет"));
    EXPECT_EQ(Number("select ORD_TYPE from ORDERS where ORD_NO = 500"), 103);
}

TEST_P(OrcWindowTest, NewCourseIsAnInvoiceWithoutTitleAndOtherProfilesHaveNoPrefix)
{
    ProfileCode = QStringLiteral("KARVOTHER");
    // The hand-over carries the client, the doctor and the start of a course that has no row yet;
    // opening number 0 then creates the course from it.
    TCardCourseHandOver h;
    h.Set = true;
    h.PerNo = 61;
    h.DocNo = 62;
    h.Start = QDateTime(QDate::currentDate(), QTime(9, 30));
    CardCourseHandOver() = h;
    Runner.Queue([](QDialog* d) {
        TOrcForm* f = Form(d);
        EXPECT_EQ(f->Dm().OrdNumber(QStringLiteral("ORD_TYPE")), 103);
        EXPECT_TRUE(f->TitleE->text().isEmpty());
        EXPECT_TRUE(f->InvoiceRB->isChecked());
        // No prefix for the profile and no organisation: no dash between two empty parts.
        EXPECT_EQ(f->windowTitle(), QString());
        f->CancelBtn->click();
        return 0;
    });
    OpenRecordWindow(RecordForm::Orc, 0);
    // Shows that the dialog did open. Otherwise the checks in the callback would never have run
    // and the test would pass without them.
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(OrcWindowTest, AProgrammesCourseTakesServicesOnlyByTheProgramme)
{
    // The same course is opened twice, first with programme 80 and then with none. The controls
    // for free choice and the programme button must swap: one side is enabled exactly when the
    // other is not.
    for (const bool programme : {true, false}) {
        Exec(programme ? "update ORDERS set ORD_ENC_NO = 80 where ORD_NO = 500"
                       : "update ORDERS set ORD_ENC_NO = NULL where ORD_NO = 500");
        Runner.Queue([programme](QDialog* d) {
            TOrcForm* f = Form(d);
            // The list type is spelled out because the members point to different widget classes,
            // from which no common type could be deduced.
            for (QWidget* w : std::initializer_list<QWidget*>{
                     f->KoE, f->TrfCB, f->PmtCB, f->JobsSetBtn, f->JobAddBtn, f->JobUpdBtn})
                EXPECT_EQ(w->isEnabled(), !programme) << w->objectName().toStdString();
            EXPECT_EQ(f->EncJobsBtn->isEnabled(), programme);
            f->OKBtn->click();
            return 0;
        });
        OpenRecordWindow(RecordForm::Orc, 500);
        EXPECT_TRUE(Runner.AllUsed());
    }
}

TEST_P(OrcWindowTest, TheTemplateReplacesTheTextOnlyOnYes)
{
    // Three clicks use three picker answers but only two message box answers: the picker comes
    // first, and after a cancelled one there is nothing to confirm.
    TScriptedPickers pickers;
    const QByteArray rtf = "{\\rtf1\\ansi \\u1055?\\u1072?\\u1094?: \\{PER.PER_FULL_NAME?\\}\\par}";
    pickers.QueueOk({{QStringLiteral("PRV_VALLONG"), rtf}});
    pickers.QueueOk({{QStringLiteral("PRV_VALLONG"), rtf}});
    pickers.QueueCancel();
    Dialogs_.QueueAnswer(QMessageBox::No);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Exec("update ORDERS set ORD_TITLE = 'x' where ORD_NO = 500");
    Runner.Queue([](QDialog* d) {
        TOrcForm* f = Form(d);
        f->TextM->setPlainText(QStringLiteral("Своё"));
        f->TemplateBtn->click(); // No
        EXPECT_EQ(f->TextM->toPlainText(), QStringLiteral("Своё"));
        f->TemplateBtn->click(); // Yes
        EXPECT_EQ(f->TextM->toPlainText(), QStringLiteral("Пац: Иванов Иван Иванович"));
        f->TemplateBtn->click(); // the picker cancelled
        EXPECT_EQ(f->TextM->toPlainText(), QStringLiteral("Пац: Иванов Иван Иванович"));
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Orc, 500));
    EXPECT_TRUE(pickers.AllUsed());
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    // Has to be fatal, as the next line takes element 0.
    ASSERT_FALSE(pickers.Requests().isEmpty());
    EXPECT_EQ(pickers.Requests()[0].Picker, TLibPicker::Pas);
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 500 and ORD_TEXT is not null"), 1);
}

TEST_P(OrcWindowTest, ItsOwnCaptionsTheStandardsPanelAndTheCharacterFormats)
{
    // The order matters: the first pass needs a course without standards, and the row inserted for
    // the second one stays.
    for (const bool withStandards : {false, true}) {
        if (withStandards)
            Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_OBJ_NO) values (1, 500, "
                 "301, 11)");
        Runner.Queue([withStandards, this](QDialog* d) {
            TOrcForm* f = Form(d);
            // The labels are looked up by object name, so a renamed label has to be renamed here
            // too.
            auto caption = [f](const char* name) {
                return f->findChild<QLabel*>(QLatin1String(name))->text();
            };
            EXPECT_EQ(caption("PaidCapL"), QStringLiteral("Оплачен:"));
            EXPECT_EQ(caption("CabCapL"), QStringLiteral("Помещение:"));
            EXPECT_EQ(caption("CurCapL"), QStringLiteral("Валюта цены :"));
            EXPECT_EQ(caption("TotalPriceCapL"), QStringLiteral("Итого:"));
            EXPECT_EQ(caption("TotalPayCapL"), QStringLiteral("Итого к оплате (с КО):"));
            EXPECT_EQ(caption("StfsPriceCapL"),
                      QStringLiteral("Итого товарно-материальные запасы (по себестоимости): "));
            // The standards' grid under its own titles.
            QStringList titles;
            // Walks the columns as the user sees them: logicalIndex turns a position on the screen
            // into a model column, and hidden columns are skipped.
            for (int v = 0; v < f->DiaG->model()->columnCount(); ++v)
                if (const int c = f->DiaG->horizontalHeader()->logicalIndex(v);
                    !f->DiaG->isColumnHidden(c))
                    titles << f->DiaG->model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_EQ(titles, (QStringList{QStringLiteral("Дата"), QStringLiteral("Код"),
                                           QStringLiteral("Наименование"), QStringLiteral("1"),
                                           QStringLiteral("2"), QStringLiteral("Спец"),
                                           QStringLiteral("Об")}));
            // "Вид 1" shows as many cards as OrcCardsShown gives for its height, sharing it.
            f->JobViewsTC->setCurrentWidget(f->CardsV);
            // Adds the frame to 480 so that the viewport itself gets that height. With 9 cards for
            // 480 the height of one is 480 / 9 = 53 in whole numbers; the real height is read back
            // in case the layout changed it.
            f->CardsV->resize(400, 480 + f->CardsV->height() - f->CardsV->viewport()->height());
            const int height = f->CardsV->viewport()->height();
            EXPECT_EQ(f->CardsV->visualRect(f->CardsV->model()->index(0, 0)).height(),
                      height / OrcCardsShown(height));
            // "Стандарты" opens only for a course that has them; its button closes it, the mode
            // box shows it again.
            EXPECT_EQ(f->StandardsP->isVisibleTo(f), withStandards);
            EXPECT_EQ(qobject_cast<QGroupBox*>(f->StandardsP)->title(),
                      QStringLiteral("Стандарты"));
            EXPECT_EQ(f->Action(QStringLiteral("DiaInsItem"))->text(),
                      QStringLiteral("&Добавить стандарт"));
            if (withStandards) {
                f->CloseStandardsBtn->click();
                EXPECT_FALSE(f->StandardsP->isVisibleTo(f));
                f->JobsByDiaCB->click();
                EXPECT_TRUE(f->StandardsP->isVisibleTo(f));
                EXPECT_TRUE(f->JobsByDiaCB->text().startsWith(QStringLiteral("По стандарту: K02")));
                // The arrows stay usable with the panel closed: they sit with the services.
                f->CloseStandardsBtn->click();
                EXPECT_TRUE(f->DiaNextBtn->isVisibleTo(f));
                f->DiaNextBtn->click();
                EXPECT_TRUE(f->StandardsP->isVisibleTo(f));
            }
            // The character formats of the text page act on the text.
            EXPECT_NE(f->Rich, nullptr);
            if (!f->Rich)
                return 2;
            for (const char* shown : {"BoldBtn", "ItalicBtn", "UnderlineBtn", "ColorBtn", "FontBtn",
                                      "TextBackBtn", "ParaBackBtn", "IndentLeftBtn"})
                EXPECT_TRUE(f->Rich->Command(QLatin1String(shown))->isVisible()) << shown;
            f->TextM->setPlainText(QStringLiteral("Итого"));
            f->TextM->selectAll();
            f->Rich->Command(QStringLiteral("ItalicBtn"))->trigger();
            EXPECT_TRUE(f->TextM->textCursor().charFormat().fontItalic());
            // The code entry without a tariff.
            Dm->SetOrdValue(QStringLiteral("ORD_TRF_NO"), QVariant());
            // With a code entered, the missing tariff is what stops the adding, not an empty grid.
            f->CodeG->setItem(0, 0, new QTableWidgetItem(QStringLiteral("A")));
            // Drops earlier messages so that text 0 belongs to the click that follows; value(0)
            // gives an empty string if none was shown.
            Dialogs_.Clear();
            EXPECT_FALSE(f->AddByCodesClick());
            EXPECT_EQ(Dialogs_.ShownTexts().value(0),
                      QStringLiteral("Сначала укажите тариф оплаты. Чтобы тариф заполнялся "
                                     "автоматически в новом счете, он должен быть указан в карте "
                                     "Клиента."));
            return 2;
        });
        OpenRecordWindow(RecordForm::Orc, 500);
    }
}

KV_INSTANTIATE_ENGINES(OrcWindowTest);
