// The clients list window and the client data module: search as you type, the card reader, the
// order, the current row across refreshes, the saldo total, opening, creating and deleting
// clients through the card, and the rights of the area.
#include "PatCardFixture.h"
#include "PatientsFixture.h"
#include "TestUi.h"

#include "clients/list/Patients.h"
#include "clients/list/PatientsData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/IniFile.h"
#include "core/report/PrintLib.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "schema/ProgramIndexes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Holds the given rights for the test's duration.
struct TRights
{
    explicit TRights(QList<int> rights)
    {
        SetUserFunctionChecker([rights](int f) { return rights.contains(f); });
    }
    ~TRights() { SetUserFunctionChecker(nullptr); }
};

// Types the text key by key as a keyboard (or a card reader) would, Cyrillic included.
void TypeKeys(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c == u',' ? Qt::Key_Comma : Qt::Key_A, Qt::NoModifier,
                        QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, c == u',' ? Qt::Key_Comma : Qt::Key_A, Qt::NoModifier,
                          QString(c));
        QApplication::sendEvent(w, &release);
    }
}

} // namespace

class PatientsFormTest : public TPatientsTest
{
protected:
    void SetUp() override
    {
        TPatientsTest::SetUp();
        if (HasFailure())
            return;
        AddPerson(5, "N/A");
        AddPerson(11, "ИВАНОВ Иван",
                  {{QStringLiteral("PER_SALDO_RUB"), -150.5},
                   {QStringLiteral("PER_PHONE1"), QStringLiteral("111-22")}});
        AddPerson(12, "ИВАНОВА Мария", {{QStringLiteral("PER_SALDO_RUB"), 200.25}});
        AddPerson(13, "Петров Сергей", {{QStringLiteral("PER_SALDO_RUB"), 10.0}});
        AddPerson(123, "Карточкин Олег");
    }

    std::unique_ptr<TPatientsForm> Open()
    {
        auto form = std::make_unique<TPatientsForm>();
        form->InitRefreshPats();
        return form;
    }
    QList<int> Listed(TPatientsForm& f) { return Keys(f.Data().TabQuery()); }
    double Current(TPatientsForm& f)
    {
        return f.Data().TabQuery().FieldByName(QStringLiteral("PER_NO")).AsFloat();
    }
};

TEST_P(PatientsFormTest, SearchAsYouTypeKeepsTheCurrentClientAndTotalsTheSaldo)
{
    auto f = Open();
    EXPECT_EQ(Listed(*f), (QList<int>{11, 12, 123, 13}));
    EXPECT_EQ(f->SaldoL->text(), QStringLiteral("Сальдо всего:    59.75"));
    EXPECT_TRUE(f->CaptionL->text().endsWith(QStringLiteral(" - 4")));

    ASSERT_TRUE(f->Data().TabQuery().Locate(QStringLiteral("PER_NO"), 12));
    TypeKeys(f->SearchE, QStringLiteral("ива"));
    EXPECT_EQ(Listed(*f), (QList<int>{11, 12}));
    EXPECT_EQ(Current(*f), 12); // still current after every refresh
    // The total follows once typing pauses.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return f->SaldoL->text() == QStringLiteral("Сальдо всего:    49.75"); }, 3000))
        << f->SaldoL->text().toStdString();

    // A refresh that drops the current client makes the first row current.
    TypeKeys(f->SearchE, QStringLiteral("нов и"));
    EXPECT_EQ(Listed(*f), (QList<int>{11}));
    EXPECT_EQ(Current(*f), 11);

    // Включая N/A shows the system person.
    f->SearchE->clear();
    f->IncludeNACB->setChecked(true);
    EXPECT_TRUE(Listed(*f).contains(5));
}

TEST_P(PatientsFormTest, CardReaderSwitchesToTheCardModeAndShowsTheClient)
{
    auto f = Open();
    TypeKeys(f->PatG, QStringLiteral("ж123,"));
    EXPECT_EQ(f->Mode(), TPatSearchMode::SmartCard);
    EXPECT_EQ(f->SearchE->text(), QStringLiteral("123"));
    EXPECT_EQ(Listed(*f), (QList<int>{123}));
    // In the card mode typing does not refresh; F10 does.
    TypeKeys(f->SearchE, QStringLiteral("x"));
    EXPECT_EQ(Listed(*f), (QList<int>{123}));
    QTest::keyClick(f->SearchE, Qt::Key_F10);
    // "123x" is not a number: nobody is listed, and the window says why.
    EXPECT_EQ(Listed(*f), (QList<int>{}));
    EXPECT_EQ(f->NumberNoteL->text(), QStringLiteral("\"123x\" не является целым числом."));
    // The buffer is emptied only by the next "ж".
    TypeKeys(f->PatG, QStringLiteral("ж11,"));
    EXPECT_EQ(Listed(*f), (QList<int>{11}));
}

// A number typed that is not one, in the PIN mode or into "Номер счета:", lists nobody and says
// so above the list; a number again lists and the note goes.
TEST_P(PatientsFormTest, TextThatIsNotANumberListsNothingAndSaysSo)
{
    ExecSqlText(QStringLiteral("insert into ORDERS (ORD_NO, ORD_PAT_NO) values (700, 12)"));
    auto f = Open();
    f->resize(1300, 620);
    f->show();
    EXPECT_TRUE(f->NumberNoteL->isHidden());
    f->SetMode(TPatSearchMode::Pin);
    TypeKeys(f->SearchE, QStringLiteral("12"));
    EXPECT_EQ(Listed(*f), (QList<int>{12}));
    EXPECT_TRUE(f->NumberNoteL->isHidden());
    TypeKeys(f->SearchE, QStringLiteral("б"));
    EXPECT_EQ(Listed(*f), (QList<int>{}));
    EXPECT_TRUE(f->NumberNoteL->isVisible());
    EXPECT_EQ(f->NumberNoteL->text(), QStringLiteral("\"12б\" не является целым числом."));
    f->ShowSaldoTotal();
    EXPECT_TRUE(f->CaptionL->text().endsWith(QStringLiteral(" - 0")))
        << f->CaptionL->text().toStdString();
    SaveShot(*f, "clients-pin-not-a-number");
    f->SearchE->setText(QStringLiteral("13"));
    EXPECT_EQ(Listed(*f), (QList<int>{13}));
    EXPECT_TRUE(f->NumberNoteL->isHidden());

    // The account number of the filter panel.
    f->SearchE->clear();
    f->AccNumberCB->setChecked(true);
    f->AccNumberE->setText(QStringLiteral("700"));
    EXPECT_EQ(Listed(*f), (QList<int>{12}));
    f->AccNumberE->setText(QStringLiteral("70O"));
    EXPECT_EQ(Listed(*f), (QList<int>{}));
    EXPECT_EQ(f->NumberNoteL->text(),
              QStringLiteral("Номер счета: \"70O\" не является целым числом."));
    f->AccNumberE->clear();
    EXPECT_TRUE(f->NumberNoteL->isHidden());
}

// The search bar's help button says there is no help file; the mouse over the narrow strip puts
// the focus into the search text.
TEST_P(PatientsFormTest, HelpButtonAndTheNarrowStrip)
{
    auto f = Open();
    f->show();
    QApplication::setActiveWindow(f.get());
    f->PatG->setFocus();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(f->NavStrip, &enter);
    EXPECT_TRUE(f->SearchE->hasFocus());
    EXPECT_LT(f->NavStrip->width(), 30);
    // Outside the main window there is no navigator to show or hide.
    EXPECT_FALSE(f->NavBtn->isEnabled());
    f->HelpBtn->click();
    EXPECT_EQ(Dialogs_.ShownTexts(),
              QStringList{QStringLiteral("Справочная система в этой версии недоступна.")});
}

// The caption by the profile code, the account filters row with it; KARVSPORT names the window
// and leaves the rest as it was.
TEST_P(PatientsFormTest, EditionWordsFollowTheProfileCode)
{
    const QString saved = ProfileCode;
    struct TCase
    {
        const char* Code;
        const char* Caption;
        bool AccountRow;
    };
    auto f = Open();
    for (const TCase& c :
         {TCase{"KARVELIN", "Пациенты", true}, TCase{"KARVSTAFF", "Персоны - контрагенты", false},
          TCase{"KARVSPORT", "Спортсмены", false}, TCase{"KARVDENT", "Пациенты", true},
          TCase{"KARVSPORT", "Спортсмены", true}, TCase{"KARVFOOD", "Персоны", false}}) {
        ProfileCode = QLatin1String(c.Code);
        f->ApplyRightsAndEdition();
        EXPECT_EQ(f->windowTitle(), QString::fromUtf8(c.Caption)) << c.Code;
        EXPECT_TRUE(f->CaptionL->text().startsWith(QString::fromUtf8(c.Caption))) << c.Code;
        EXPECT_EQ(!f->AccountRow->isHidden(), c.AccountRow) << c.Code;
    }
    ProfileCode = saved;
}

// Activating the window opens the navigator when the user's option asks for it.
TEST_P(PatientsFormTest, ActivationOpensTheNavigatorByTheOption)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"OPTIONS"}));
    auto f = Open();
    f->show();
    int opened = 0;
    SetNavigatorHooks({[&opened] { return opened > 0; }, [&opened] { ++opened; }});
    const auto activate = [&f] {
        QApplication::setActiveWindow(f.get());
        QEvent activation(QEvent::ActivationChange);
        QApplication::sendEvent(f.get(), &activation);
    };
    activate(); // no option: nothing
    EXPECT_EQ(opened, 0);
    Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_SHOW_NAV) values (1, :U, 1)",
         {{QStringLiteral("U"), MainState().UserNo}});
    activate();
    EXPECT_EQ(opened, 1);
    activate(); // already open
    SetNavigatorHooks({});
    EXPECT_EQ(opened, 1);
}

TEST_P(PatientsFormTest, TitleClickSortsAndTogglesTheDirection)
{
    auto f = Open();
    const int pin = f->Data().TabQuery().FindFieldIndex(QStringLiteral("PER_NO"));
    f->SortByColumn(pin);
    EXPECT_EQ(Listed(*f), (QList<int>{123, 13, 12, 11}));
    f->SortByColumn(pin);
    EXPECT_EQ(Listed(*f), (QList<int>{11, 12, 13, 123}));
}

TEST_P(PatientsFormTest, NewAndOpenGoThroughTheCard)
{
    auto f = Open();
    f->SearchE->setText(QStringLiteral("Новиков"));
    Dialogs_.QueueAnswer(QMessageBox::Yes); // the reminder
    Runner.Queue([](QDialog* d) {
        EXPECT_EQ(CardText(d, QStringLiteral("PerLastNameDBE")), QStringLiteral("Новиков"));
        CardType(d, {{QStringLiteral("PerFirstNameDBE"), QStringLiteral("Пётр")}});
        PressOk(d);
        return 0;
    });
    ASSERT_TRUE(f->NewClient()) << Dialogs_.ShownTexts().join(u'|').toStdString() << Runner.Shown()
                                << Dialogs_.AllAnswersUsed();
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_FULL_NAME = 'Новиков Пётр' and "
                    "PER_CLIENT = 'Пациент'"),
              1);
    EXPECT_EQ(LastCardFullName, QStringLiteral("Новиков Пётр"));
    EXPECT_EQ(f->Data().TabQuery().FieldByName(QStringLiteral("PER_FULL_NAME")).AsString(),
              QStringLiteral("Новиков Пётр"));

    // Answering No to the reminder opens nothing.
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(f->NewClient());
    EXPECT_EQ(Runner.Shown(), 1);

    f->SearchE->clear();
    ASSERT_TRUE(f->Data().TabQuery().Locate(QStringLiteral("PER_NO"), 13));
    Runner.Queue(CardTypeAndOk({{QStringLiteral("PerLastNameDBE"), QStringLiteral("Петров")},
                                {QStringLiteral("PerFirstNameDBE"), QStringLiteral("Сергей")},
                                {QStringLiteral("PerSecNameDBE"), QStringLiteral("Ильич")}}));
    ASSERT_TRUE(f->OpenClient());
    EXPECT_EQ(Current(*f), 13);
    EXPECT_EQ(f->Data().TabQuery().FieldByName(QStringLiteral("PER_FULL_NAME")).AsString(),
              QStringLiteral("Петров Сергей Ильич"));

    // System persons never open.
    f->IncludeNACB->setChecked(true);
    ASSERT_TRUE(f->Data().TabQuery().Locate(QStringLiteral("PER_NO"), 5));
    EXPECT_FALSE(f->OpenClient());
    EXPECT_EQ(Runner.Shown(), 2);
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(PatientsFormTest, ReadOnlyRightGatesEveryWrite)
{
    TRights rights({ClientsReadOnlyRight});
    auto f = Open();
    f->ApplyRightsAndEdition();
    EXPECT_FALSE(f->NewBtn->isEnabled());
    EXPECT_FALSE(f->DelBtn->isEnabled());
    EXPECT_FALSE(f->NewItem->isEnabled());
    EXPECT_EQ(f->OpenItem->text(), QStringLiteral("&Просмотреть"));
    EXPECT_FALSE(f->NewClient());
    EXPECT_FALSE(f->DeleteClient());
    // The data module refuses too, whoever calls it.
    ASSERT_TRUE(f->Data().TabQuery().Locate(QStringLiteral("PER_NO"), 13));
    EXPECT_FALSE(f->Data().DeleteClient());
    // The card opens for viewing; storing a change is refused.
    Runner.Queue([](QDialog* d) {
        CardType(d, {{QStringLiteral("PerLastNameDBE"), QStringLiteral("Другой")}});
        PressOk(d);
        return 2;
    });
    EXPECT_FALSE(f->OpenClient());
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 13 and PER_FULL_NAME = "
                    "'Петров Сергей'"),
              1);
}

TEST_P(PatientsFormTest, DeleteRefreshesTheListWithItsOwnColumns)
{
    auto f = Open();
    const auto titles = [&f] {
        QStringList shown;
        QHeaderView* header = f->PatG->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int c = header->logicalIndex(visual);
            if (!header->isSectionHidden(c))
                shown << f->PatG->model()->headerData(c, Qt::Horizontal).toString();
        }
        return shown;
    };
    const QStringList before = titles();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(before.contains(QStringLiteral("PER_NO")));
    ASSERT_TRUE(f->Data().TabQuery().Locate(QStringLiteral("PER_NO"), 13));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(f->DeleteClient());
    EXPECT_FALSE(Listed(*f).contains(13));
    EXPECT_EQ(titles(), before);
}

// The "+" box governs the "ФО:" box too: payment method 121 is named only while the box lists its
// rows, never to a user without right 100000; a chosen 121 leaves the box without a method when
// the box is cleared.
TEST_P(PatientsFormTest, ThePayMethodBoxNames121OnlyWithThePlusBox)
{
    Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (1, 'Наличные'), (121, 'Скрытая')");
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right);
        TRights rights(right ? QList<int>{PayMethod121Right} : QList<int>{});
        auto f = Open();
        f->ApplyRightsAndEdition();
        EXPECT_GE(f->PmtBox->findData(1.0), 0);
        EXPECT_EQ(f->PmtBox->findData(121.0) >= 0, right);
        if (!right)
            continue;
        f->PmtBox->setCurrentIndex(f->PmtBox->findData(121.0));
        f->BlackCB->click();
        EXPECT_LT(f->PmtBox->findData(121.0), 0);
        EXPECT_EQ(f->PmtBox->currentIndex(), -1);
        f->BlackCB->click();
        EXPECT_GE(f->PmtBox->findData(121.0), 0);
        EXPECT_GE(f->PmtBox->findData(1.0), 0);
    }
}

TEST_P(PatientsFormTest, PhoneRightHidesPhonesAndTheirSearchModes)
{
    {
        auto f = Open();
        ASSERT_TRUE(f->Data().TabQuery().Locate(QStringLiteral("PER_NO"), 11));
        EXPECT_EQ(f->Data().TabQuery().FieldByName(QStringLiteral("PER_PHONE1")).AsString(),
                  QStringLiteral("111-22"));
        EXPECT_GE(f->SearchModeCB->findData(int(TPatSearchMode::Phone1)), 0);
    }
    TRights rights({PhonesHiddenRight});
    auto f = Open();
    f->ApplyRightsAndEdition();
    f->InitRefreshPats();
    ASSERT_TRUE(f->Data().TabQuery().Locate(QStringLiteral("PER_NO"), 11));
    EXPECT_TRUE(f->Data().TabQuery().FieldByName(QStringLiteral("PER_PHONE1")).IsNull());
    EXPECT_EQ(f->Data().TabQuery().FieldByName(QStringLiteral("PER_FULL_NAME")).AsString(),
              QStringLiteral("ИВАНОВ Иван"));
    // Nor does the export write any phone.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.txt"));
    Dialogs_.QueueFileName(file);
    f->ExportBtn->click();
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(text.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The list's title, four clients, then the line of the column captions.
    ASSERT_EQ(lines.size(), 6) << lines.join(u'|').toStdString();
    EXPECT_TRUE(
        lines[5].startsWith(QStringLiteral("\tPIN\tОрганизация\tДата рожд\tАдрес\tТелефон")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("ИВАНОВ Иван\t11\t")));
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("111-22")));
    EXPECT_LT(f->SearchModeCB->findData(int(TPatSearchMode::Phone1)), 0);
    EXPECT_LT(f->SearchModeCB->findData(int(TPatSearchMode::Phone2)), 0);
    EXPECT_GE(f->SearchModeCB->findData(int(TPatSearchMode::Email)), 0);
}

TEST_P(PatientsFormTest, FilterValueTicksItsBoxAndDayButtonsMoveThePeriod)
{
    Exec("update PERSONS set PER_BIRTH = :D where PER_NO = 12",
         {{QStringLiteral("D"), QDate(1990, 7, 14)}});
    auto f = Open();
    f->DateFromE->setDate(QDate(2025, 7, 13));
    f->DayForwardBtn->click(); // 14.07 to 14.07, and the box ticked
    EXPECT_TRUE(f->DateCB->isChecked());
    EXPECT_EQ(f->DateToE->date(), QDate(2025, 7, 14));
    EXPECT_EQ(Listed(*f), (QList<int>{12}));
    f->DayBackBtn->click();
    EXPECT_EQ(Listed(*f), (QList<int>{}));

    // Advertising: both keys start at the first row; choosing a group lists its sources.
    Exec("insert into ADVGROUPS (ADG_NO, ADG_NAME) values (1, 'Интернет')");
    Exec("insert into ADVGROUPS (ADG_NO, ADG_NAME) values (2, 'Газеты')");
    Exec("insert into ADVSOURCES (ADS_NO, ADS_ADG_NO, ADS_NAME) values (7, 2, 'Вечерка')");
    Exec("update PERSONS set PER_ADG_NO = 2, PER_ADS_NO = 7 where PER_NO = 13");
    auto g = Open();
    g->ApplyRightsAndEdition();
    EXPECT_EQ(g->AdvGroupBox->count(), 2);
    EXPECT_EQ(g->AdvSourceBox->count(), 0);
    g->AdvGroupBox->setCurrentIndex(1);
    Q_EMIT g->AdvGroupBox->activated(1);
    EXPECT_TRUE(g->AdvGroupCB->isChecked());
    EXPECT_EQ(g->AdvSourceBox->currentText(), QStringLiteral("Вечерка"));
    EXPECT_EQ(Listed(*g), (QList<int>{13}));

    f->SetKeyFilter(QStringLiteral("OrgCB"), 0, QString()); // a ticked box with key 0
    EXPECT_TRUE(f->KeyRows.front().Box->isChecked());
}

// --- the client data module ---------------------------------------------------------------------

class PatsDMTest : public TPatientsTest
{
protected:
    void SetUp() override
    {
        TPatientsTest::SetUp();
        if (HasFailure())
            return;
        AddPerson(20, "Удаляемый Клиент");
        AddPerson(21, "Сосед Клиент");
        DM = std::make_unique<TPatsDM>();
        TQuery& list = DM->TabQuery();
        list.SetSql(QStringLiteral("select PER_NO, PER_FULL_NAME from PERSONS order by PER_NO"));
        list.Open();
        list.Locate(QStringLiteral("PER_NO"), 20);
    }
    void AddDetails()
    {
        Exec("insert into PICTURES (PIC_NO, PIC_PER_NO) values (1, 20)");
        Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_TYPE) values (1, 20, 'J')");
        Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_NUMBER) values (1, 20, '1')");
        Exec("insert into PERLIS (PIL_PLI_NO, PIL_PER_NO) values (7, 20)");
        Exec("insert into PERLIS (PIL_PLI_NO, PIL_PER_NO) values (7, 21)");
    }
    int Left()
    {
        return Count("select count(*) from PERSONS where PER_NO = 20") +
               Count("select count(*) from PICTURES") + Count("select count(*) from NOTES") +
               Count("select count(*) from SERVICE_CARDS") +
               Count("select count(*) from PERLIS where PIL_PER_NO = 20");
    }
    std::unique_ptr<TPatsDM> DM;
};

TEST_P(PatsDMTest, DeleteCascadesInOneTransactionWithItsAuditRow)
{
    AddDetails();
    TRights rights({105007});
    // The operator is the user's person, not his account.
    MainState().UserNo = 3;
    MainState().UserPerNo = 7;
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(DM->DeleteClient());
    EXPECT_EQ(Left(), 0);
    EXPECT_EQ(Count("select count(*) from PERLIS where PIL_PER_NO = 21"), 1);
    EXPECT_EQ(Count("select count(*) from LOG where LOG_ACTION = 'D' and LOG_FUN_NO = 105007 and "
                    "LOG_PAT_NO = 20 and LOG_TAB_NO = 20 and LOG_USER_NO = 7 and LOG_TABLE = "
                    "'КАРТА КЛИЕНТА'"),
              1);
    EXPECT_TRUE(SelectStr(QStringLiteral("select LOG_NOTE from LOG"))
                    .startsWith(GetMes(1679) + QStringLiteral("Удаляемый Клиент > / ")));
    EXPECT_FALSE(Db()->InTransaction());
    MainState().UserNo = 0;
    MainState().UserPerNo = 0;
}

TEST_P(PatsDMTest, DeleteAnsweredNoOrFailingLeavesEverything)
{
    AddDetails();
    TRights rights({105007});
    for (int no : {1, 2}) {
        Dialogs_.QueueAnswer(no == 1 ? QMessageBox::No : QMessageBox::Yes);
        if (no == 2)
            Dialogs_.QueueAnswer(QMessageBox::No);
        EXPECT_FALSE(DM->DeleteClient());
        EXPECT_EQ(Left(), 5);
        EXPECT_EQ(Count("select count(*) from LOG"), 0);
    }
    // A failure inside the cascade undoes the audit row and every delete before it.
    DM->TabQuery().Close();
    Db()->Exec(QStringLiteral("drop table PERLIS"));
    DM->TabQuery().Open();
    DM->TabQuery().Locate(QStringLiteral("PER_NO"), 20);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_THROW(DM->DeleteClient(), EDatabaseError);
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 20"), 1);
    EXPECT_EQ(Count("select count(*) from PICTURES"), 1);
    EXPECT_EQ(Count("select count(*) from LOG"), 0);
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(PatsDMTest, EachReferenceRefusesTheDelete)
{
    struct TRef
    {
        const char* Insert;
        QString Message;
    };
    const std::vector<TRef> refs = {
        {"insert into ORDERS (ORD_NO, ORD_DOC2_NO) values (1, 20)",
         QStringLiteral("Удаление невозможно. На указанную ПЕРСОНУ ссылаются СЧЕТА")},
        {"insert into PATSALDO (PSA_NO, PSA_DOC_NO) values (1, 20)", GetMes(1660)},
        {"insert into ORDDIA (ODI_NO, ODI_PAT_NO) values (1, 20)",
         QStringLiteral("Удаление невозможно. На указанную ПЕРСОНУ ссылаются ДИАГНОЗЫ")},
        {"insert into ORDJOB (OJB_NO, OJB_DOC_NO) values (1, 20)", GetMes(1662)},
        {"insert into ORDSTF (OSF_NO, OSF_DOC_NO) values (1, 20)", GetMes(1663)},
        {"insert into VISITS (VIS_NO, VIS_DOC_NO) values (1, 20)",
         QStringLiteral("Удаление невозможно. На указанную ПЕРСОНУ ссылается ГРАФИК РАБОТЫ")},
        {"insert into ATTACHMENTS (ATT_NO, ATT_PER_NO) values (1, 20)", GetMes(1665)},
        {"insert into SICKLISTS (SIL_NO, SIL_PAT_NO) values (1, 20)", GetMes(1666)},
    };
    for (const TRef& ref : refs) {
        Exec(ref.Insert);
        Dialogs_.Clear();
        EXPECT_FALSE(DM->DeleteClient()) << ref.Insert;
        ASSERT_EQ(Dialogs_.Shown().size(), 1u) << ref.Insert;
        EXPECT_EQ(Dialogs_.Shown().front().Text, ref.Message);
        EXPECT_EQ(Dialogs_.Shown().front().Icon, QMessageBox::Warning);
        const QString table = QString::fromUtf8(ref.Insert).section(u' ', 2, 2);
        ExecSqlText(QStringLiteral("delete from ") + table);
    }
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_NO = 20"), 1);
}

TEST_P(PatsDMTest, EmptyListAsksNothingAndAuditNeedsItsSwitch)
{
    DM->TabQuery().Close();
    DM->TabQuery().SetSql(QStringLiteral("select PER_NO, PER_FULL_NAME from PERSONS where 1=0"));
    DM->TabQuery().Open();
    EXPECT_FALSE(DM->DeleteClient());
    EXPECT_TRUE(Dialogs_.Shown().empty());

    // Without switch 105007 the delete writes no audit row.
    DM->TabQuery().Close();
    DM->TabQuery().SetSql(QStringLiteral("select PER_NO, PER_FULL_NAME from PERSONS"));
    DM->TabQuery().Open();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(DM->DeleteClient());
    EXPECT_EQ(Count("select count(*) from LOG"), 0);
    // The payment audit knows only "I" and "U".
    TRights rights({105020, 105021});
    DM->LogPaymentChange(QStringLiteral("D"));
    EXPECT_EQ(Count("select count(*) from LOG"), 0);
}

TEST_P(PatsDMTest, TheSchemaMakesTheNameIndexes)
{
    EXPECT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    const int indexes =
        Db()->Engine() == TEngine::SQLite
            ? Count("select count(*) from sqlite_master where type = 'index' and name = "
                    "'IND_PER_FULL_NAME_UP'")
            : Count("select count(*) from pg_indexes where schemaname = current_schema() and "
                    "indexname in ('ind_per_full_name_up', 'ind_per_full_name_upc')");
    // On PostgreSQL one in the list's order and one in code point order for the searches.
    EXPECT_EQ(indexes, Db()->Engine() == TEngine::SQLite ? 1 : 2);
    if (Db()->Engine() == TEngine::PostgreSQL) { // the test role may install pg_trgm
        EXPECT_EQ(Count("select count(*) from pg_indexes where schemaname = current_schema() and "
                        "indexname like 'ind_per_%_trgm'"),
                  3);
    }
    EXPECT_FALSE(Db()->InTransaction());
}

TEST(PatsDMSettings, IniKeysAndDefaults)
{
    TPatsDM dm(nullptr);
    TIniFile ini;
    ini.Parse(QStringLiteral("[ПАЦИЕНТЫ]\nОбновлять всегда=1\nВидимость закладки Снимки=0\n"
                             "Заголовок группы Организация=Семья\n"));
    dm.ReadSettings(ini);
    EXPECT_TRUE(dm.AlwaysRefresh);
    EXPECT_FALSE(dm.PicturesTabVisible);
    EXPECT_EQ(dm.OrgGroupCaption, QStringLiteral("Семья"));
    EXPECT_TRUE(dm.ShowCountInCaption);
    EXPECT_FALSE(dm.HistoryTabVisible);
    EXPECT_EQ(dm.ListPrintForm, QStringLiteral("KVList"));
}

KV_INSTANTIATE_ENGINES(PatientsFormTest);
KV_INSTANTIATE_ENGINES(PatsDMTest);
