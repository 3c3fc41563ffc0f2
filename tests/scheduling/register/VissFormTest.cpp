// The visits register headless: its lists and counters, rights, the call-list commands, the
// export, the automatic refresh, the captions by profile, and its prints rendered to text.

#include "scheduling/register/VissForm.h"
#include "../VisFixture.h"
#include "OrphanRows.h"
#include "scheduling/register/VissPrint.h"

#include "core/lib/EditorFill.h"
#include "core/lib/Messages.h"
#include "core/report/PrintLib.h"
#include "core/report/ReportUnits.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Builds times on the current date, because the register lists today's visits when it opens.
QDateTime Today(int h, int m = 0)
{
    return QDateTime(QDate::currentDate(), QTime(h, m));
}

// Fills the tables with two appointments and two call entries for today and catches each report
// that would go to the preview. The form is not made in SetUp: a test first sets its rights,
// profile or extra rows and then calls Open, so the form starts with them.
class VissFormTest : public TVisTest
{
protected:
    void SetUp() override
    {
        TVisTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"STATES", "DIVINDEX", "ORGANIZATIONS", "PREFERENCES", "ADVGROUPS", "ADVSOURCES"}));
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (21, 'Кузнецова')");
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (1, 'Клиника Здоровье')");
        Exec("insert into PREFERENCES (PRE_NO, PRE_OUR_ORG_NO) values (1, 1)");
        // V1 and V2 are of type 100 and appear on the detailed tab, C1 and C2 of type 104 appear
        // in the call list. V2 alone has specialist 21 and room 0.
        V1 = AddVisit(100, 11, Today(9), Today(10));
        V2 = AddVisit(100, 11, Today(11), Today(12), 21, 0);
        C1 = AddVisit(104, 11, Today(12), Today(13));
        C2 = AddVisit(104, 11, Today(13), Today(14));
        // The two values fall on different sides of what the counter accepts: 10 is counted, 25 is
        // not.
        Exec("update VISITS set VIS_OBR = 10 where VIS_NO = :N", {{"N", V1}});
        Exec("update VISITS set VIS_OBR = 25 where VIS_NO = :N", {{"N", V2}});
        // Keeps the text, the caption and the document itself, so a test can check either the
        // wording or the layout. The former hook is kept for TearDown.
        FPrevHook =
            SetReportPreviewHook([this](const TReportDocument& doc, const QString& caption) {
                Printed << doc.ToText();
                Captions << caption;
                Docs.push_back(doc);
            });
    }

    void TearDown() override
    {
        // The form goes first, while the base fixture's set-up that its queries use still stands.
        // The hook follows, because it captures this fixture.
        Form.reset();
        SetReportPreviewHook(FPrevHook);
        TVisTest::TearDown();
    }

    TVissForm& Open()
    {
        Form = std::make_unique<TVissForm>();
        // Without this the automatic refresh could reread the list in the middle of a test; the
        // one test of the timer starts it again itself.
        Form->Timer->stop();
        Form->show();
        return *Form;
    }

    // Counts the list of the active tab: the same query is refilled when the tab changes.
    int Rows() { return Form->RegDM().TabVVQuery().RecordCount(); }
    QString CounterText(const char* name)
    {
        return Form->Counter[QString::fromLatin1(name)]->text().trimmed();
    }

public:
    // Keys of the seeded visits; the database hands keys over as double.
    double V1 = 0, V2 = 0, C1 = 0, C2 = 0;
    std::unique_ptr<TVissForm> Form;
    QStringList Printed, Captions;
    std::vector<TReportDocument> Docs;

private:
    TReportPreviewHook FPrevHook;
};

TEST_P(VissFormTest, ListsTodayByTabWithCountersAndExportTitles)
{
    TVissForm& w = Open();
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(CounterText("TotalL"), QStringLiteral("ВСЕГО: 2"));
    EXPECT_EQ(CounterText("ObrTotalL"), QStringLiteral("1")) << "VIS_OBR 25 is not counted";
    EXPECT_EQ(w.VisGrid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата"));

    // The same query now holds the two call entries instead of the two appointments.
    w.SetActiveTab(TVissTab::CallList);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(w.VibGrid->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Вызов пл."));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("calls.txt"));
    // Given a path, the export writes straight to that file, which can then be read back.
    ASSERT_TRUE(w.ExtBtnClick(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    // The title, the two calls, then the line of the column captions.
    EXPECT_EQ(lines.value(0), QStringLiteral("ВЫЗОВЫ НА ПРИЕМ"));
    EXPECT_TRUE(lines.value(3).startsWith(QStringLiteral("ID\tВызов пл.")))
        << lines.join(u'|').toStdString();

    // The summary by specialists: 20 has three visits, 21 one.
    EXPECT_EQ(w.RegDM().TabSvoQuery().RecordCount(), 2);
    // Four visits are counted although the call list is active and holds two: the summary covers
    // both types.
    EXPECT_EQ(CounterText("SvoCountL"), QStringLiteral("Кол-во:          4"));
    EXPECT_TRUE(w.SvoPanel->text().startsWith(QStringLiteral("Сводка по специалистам - 2")));

    // Title clicks: a calculated column sorts by what it shows; the list stays open.
    w.SetActiveTab(TVissTab::Detailed);
    // Sorts by each column in turn, and a sort that failed would show as a lost row or, after the
    // loop, as a message.
    for (int section = 0; section < w.VisGrid->model()->columnCount(); ++section) {
        w.VisGridTitleClick(section);
        EXPECT_EQ(Rows(), 2) << section;
    }
    EXPECT_TRUE(Dialogs_.Shown().empty());
}

// With the document editor following, a new current row of the list or of the summary fills it:
// the visit's client and the visit, or the summary row's person.
TEST_P(VissFormTest, TheDocumentEditorFollowsTheCurrentRow)
{
    QList<TTemplateContext> filled;
    // The first hook says that the editor is following, the second stores a copy of the shared
    // TemplateContext at each fill.
    SetEditorFillHooks({[] { return true; }, [&] { filled << TemplateContext; }});
    TVissForm& w = Open();
    // The fill comes through the event loop. Those caused by opening the form are let through and
    // cleared, so that only the moves below are counted.
    QCoreApplication::processEvents();
    filled.clear();
    ASSERT_TRUE(w.RegDM().TabVVQuery().Locate(QStringLiteral("VIS_NO"), V2));
    QCoreApplication::processEvents();
    ASSERT_EQ(filled.size(), 1) << "once per move";
    EXPECT_EQ(filled.last().PerNo, 11);
    EXPECT_EQ(filled.last().VisNo, V2);
    TQuery& svo = w.RegDM().TabSvoQuery();
    ASSERT_EQ(svo.RecordCount(), 2);
    // Going to the first and then to the last of two rows makes sure the current row changes,
    // wherever it stood before.
    svo.First();
    svo.Last();
    QCoreApplication::processEvents();
    EXPECT_EQ(filled.last().PerNo, svo.FieldByName(QStringLiteral("PER_NO")).AsFloat());
    // The visit from the earlier fill must not linger when a summary row is current.
    EXPECT_EQ(filled.last().VisNo, 0);
    // The hooks refer to a local list, so they must be gone before the test returns.
    SetEditorFillHooks({});
}

// The filter rows' "... из списка" take the current row's specialist (a second click lets go);
// a click on the summary's name column opens the specialist's card, other columns nothing.
TEST_P(VissFormTest, FilterRowButtonsAndTheSummaryNameColumn)
{
    TVissForm& w = Open();
    // V2 is the one visit of specialist 21, so taking the specialist from this row cuts the list
    // from two rows to one.
    ASSERT_TRUE(w.RegDM().TabVVQuery().Locate(QStringLiteral("VIS_NO"), V2));
    w.DocRowBtn->click();
    EXPECT_TRUE(w.DocCB->isChecked());
    EXPECT_TRUE(w.ByDocBtn->isChecked());
    EXPECT_EQ(w.DocE->text(), QStringLiteral("Кузнецова"));
    EXPECT_EQ(Rows(), 1);
    w.DocRowBtn->click();
    EXPECT_FALSE(w.DocCB->isChecked());
    EXPECT_EQ(Rows(), 2);

    QList<double> opened;
    // Stands in for the specialist's card: it notes the key and opens nothing.
    const TRecordOpener previous = RegisterRecordOpener(RecordForm::Doctor, [&](double key) {
        opened << key;
        return false;
    });
    TQuery& svo = w.RegDM().TabSvoQuery();
    ASSERT_TRUE(svo.Locate(QStringLiteral("PER_NO"), 21));
    // The handler takes a column number, so the number is looked up by field name and does not
    // depend on the column order.
    w.VisSvoGridCellClick(svo.FindFieldIndex(QStringLiteral("VIS_COUNT")));
    EXPECT_TRUE(opened.isEmpty());
    w.VisSvoGridCellClick(svo.FindFieldIndex(QStringLiteral("PER_FULL_NAME")));
    EXPECT_EQ(opened, QList<double>{21});
    // The opener captures a local list; the former one has to be back before that list is
    // destroyed.
    RegisterRecordOpener(RecordForm::Doctor, previous);
}

// A course made in the client card from the visit ("Создать счет") links the visit; the list
// shows its "Счет" once the card is closed, still on the same row.
TEST_P(VissFormTest, TheClientCardsNewCourseShowsInTheVisitsRow)
{
    TVissForm& w = Open();
    TQuery& list = w.RegDM().TabVVQuery();
    ASSERT_TRUE(list.Locate(QStringLiteral("VIS_NO"), V2));
    EXPECT_EQ(list.FieldByName(QStringLiteral("VIS_ORD_NO")).AsFloat(), 0);
    double opened = 0;
    // Plays the client card. It writes the course number straight to the table, so the list can
    // show 777 only if it rereads the row after the card closes.
    const TRecordOpener previous = RegisterRecordOpener(RecordForm::Patient, [&](double key) {
        opened = key;
        Exec("update VISITS set VIS_ORD_NO = 777 where VIS_NO = :N", {{"N", V2}});
        return false; // the card closed without OK of its own
    });
    w.UpdatePatientBtnClick();
    RegisterRecordOpener(RecordForm::Patient, previous);
    EXPECT_EQ(opened, list.FieldByName(QStringLiteral("VIS_PAT_NO")).AsFloat());
    // Rereading must return to the visit that was current, not to the first row of the list.
    EXPECT_EQ(list.FieldByName(QStringLiteral("VIS_NO")).AsFloat(), V2);
    EXPECT_EQ(list.FieldByName(QStringLiteral("VIS_ORD_NO")).AsFloat(), 777);
}

// The filter panel is as wide as its drop-downs once they hold their names: the payment method
// and the visit type show whole, not their first letters.
TEST_P(VissFormTest, TheFilterDropDownsShowTheirNamesWhole)
{
    // The long name must be in the table before the form opens and loads its drop-downs.
    Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (2, 'Б', "
         "'Безналичный расчет')");
    TVissForm& w = Open();
    // Lets pending layout work finish, as the widths are measured below.
    QCoreApplication::processEvents();
    for (QComboBox* box : {w.PmtDBC, w.VisTypeCombo}) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.frame = true;
        // Asks the style for the text part of the box alone; the full width would also include the
        // frame and the arrow.
        const QRect text = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, box);
        // Each entry is measured, not just the selected one, because a narrow box would cut a name
        // only once it is chosen.
        for (int i = 0; i < box->count(); ++i)
            EXPECT_GE(text.width(), box->fontMetrics().horizontalAdvance(box->itemText(i)))
                << box->itemText(i).toStdString();
    }
}

TEST_P(VissFormTest, ReadOnlyRightRefusesEveryWriteInTheDataLayer)
{
    // Granted before Open, so the form sets up its buttons under this right.
    GrantRights({VisReadOnlyRight});
    TVissForm& w = Open();
    EXPECT_FALSE(w.InsExeBtn->isEnabled());
    EXPECT_FALSE(w.DelExeBtn->isEnabled());
    EXPECT_FALSE(w.VibDelBtn->isEnabled());
    // Reached without the buttons, the data layer refuses too.
    EXPECT_FALSE(w.RegDM().DeleteCalls({C1, C2}));
    EXPECT_FALSE(w.RegDM().DeleteVisit(V1));
    EXPECT_FALSE(w.RegDM().InsertVisit(102));
    EXPECT_EQ(Count("select count(*) from VISITS"), 4);
    // One message for each of the three refused calls, so none of them fails silently.
    EXPECT_EQ(Dialogs_.Shown().size(), 3u);
    // The edit button is "Просмотр": the visit opens to be looked at, and nothing is stored
    // whatever its editor answers.
    EXPECT_EQ(w.UpdExeBtn->text(), QStringLiteral("&Просмотр"));
    RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TFakeVisEditor>());
    // The queued editor changes the notes and answers OK, the strongest attempt at a write;
    // EditVisit must still return false and store nothing.
    Runner.Queue(FillAndOk({{"VIS_NOTES", QStringLiteral("Чужая правка")}}));
    EXPECT_FALSE(w.RegDM().EditVisit(V1));
    // Proves that the editor was really shown; otherwise the empty notes below would prove
    // nothing.
    EXPECT_EQ(Runner.Shown(), 1);
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_NOTES is not null"), 0);
    EXPECT_FALSE(Db()->InTransaction());
    RegisterVisitEditor(QStringLiteral("TVisForm"), {});
}

// "ID:" and "По счету:" with a text that is no number list nothing, and the register says why.
TEST_P(VissFormTest, ANumberFilterThatIsNoNumberListsNothingAndSaysSo)
{
    TVissForm& w = Open();
    EXPECT_EQ(Rows(), 2);
    // isHidden tells whether the label itself was hidden, while isVisible would also depend on its
    // parents.
    EXPECT_TRUE(w.NumberNoteL->isHidden());
    w.VisNoE->setText(QStringLiteral("12а"));
    // In Qt setText does not emit textEdited, so the signal is sent by hand; its handler ticks the
    // box that turns the filter on.
    Q_EMIT w.VisNoE->textEdited(w.VisNoE->text());
    EXPECT_TRUE(w.VisNoCB->isChecked());
    w.InitRefreshAll();
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(w.NumberNoteL->isHidden());
    EXPECT_TRUE(w.NumberNoteL->text().startsWith(QStringLiteral("ID:")));
    // Format 'f' with no decimals writes the double key as plain digits, never with an exponent.
    w.VisNoE->setText(QString::number(V1, 'f', 0));
    w.InitRefreshAll();
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(w.NumberNoteL->isHidden());
}

TEST_P(VissFormTest, OwnDataRightFixesTheSpecialist)
{
    GrantRights({VisOwnDataRight});
    // Set before the form opens, because the right ties the register to this person; 21 has one
    // visit, V2.
    MainState().UserPerNo = 21;
    TVissForm& w = Open();
    EXPECT_FALSE(w.DocCB->isEnabled());
    EXPECT_FALSE(w.DocSelBtn->isEnabled());
    EXPECT_FALSE(w.ByDocBtn->isEnabled());
    EXPECT_EQ(Rows(), 1);
    // Even with the box forced off the list stays his.
    w.DocCB->setEnabled(true);
    // Unticking the box would normally list all specialists; the single row shows that the limit
    // does not rest on the widget's state.
    w.DocCB->setChecked(false);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(w.RegDM().TabVVQuery().FieldByName("VIS_NO").AsFloat(), V2);
}

// The call list's delete writes no log rows, even where the log of visits is on.
TEST_P(VissFormTest, CallListDeleteRemovesTheSelectionInOneTransactionWithoutLog)
{
    GrantRights({105012});
    TVissForm& w = Open();
    w.SetActiveTab(TVissTab::CallList);
    // Nothing selected: says how to select.
    w.VibGrid->clearSelection();
    EXPECT_FALSE(w.VibDelItemClick());
    ASSERT_EQ(Dialogs_.Shown().size(), 1u);
    EXPECT_TRUE(Dialogs_.ShownTexts().value(0).startsWith(QStringLiteral("Выделите записи")));

    w.VibGrid->selectAll();
    // The answer must be queued before the click, because the question is asked and answered
    // inside that call.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(w.VibDelItemClick());
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_VTY_NO = 104"), 0);
    EXPECT_EQ(LogRows("D"), 0);
    // The list must be reread after the delete; the table count above does not show that.
    EXPECT_EQ(Rows(), 0);
}

TEST_P(VissFormTest, BookingACallEntrySetsTheDefaultsAndNamesTheMissingGrid)
{
    TVissForm& w = Open();
    w.SetActiveTab(TVissTab::CallList);
    w.RegDM().TabVVQuery().Locate("VIS_NO", C2);
    // Read before the click, since what the click does depends on whether the day grid can be
    // opened here.
    const bool hadFactory = bool(WindowFactory(VisDayFormSlot));
    w.VisDayBtnClick();
    // The booking defaults are set whether or not the window opens: the call entry, its client and
    // the origin.
    EXPECT_EQ(Vis->DefVibNo, C2);
    EXPECT_EQ(Vis->DefPatNo, 11);
    EXPECT_EQ(Vis->DefOrigin, QStringLiteral("Pat"));
    // The message is expected only where the grid's factory or the main window is absent; with
    // both present the window can open and there is nothing to report.
    if (!hadFactory || !MainForm()) {
        ASSERT_EQ(Dialogs_.Shown().size(), 1u);
        EXPECT_TRUE(Dialogs_.ShownTexts().value(0).contains(QStringLiteral("недоступно")));
    }
}

TEST_P(VissFormTest, DayButtonsAndAutomaticRefresh)
{
    TVissForm& w = Open();
    // Moves DateSE one day back and leaves DateFE on today, and with that pair the list is empty.
    // The right button brings both visits back.
    w.LeftBtnClick();
    EXPECT_EQ(w.DateFE->date(), QDate::currentDate());
    EXPECT_EQ(w.DateSE->date(), QDate::currentDate().addDays(-1));
    EXPECT_EQ(Rows(), 0);
    w.RightBtnClick();
    EXPECT_EQ(Rows(), 2);

    // OPT_VIS_TIMER empty or 0: after the first tick the refresh stops.
    w.Timer->start();
    // Calls the tick directly instead of waiting for the interval; the timer was started just
    // before so that its stopping can be seen.
    w.TimerTimer();
    EXPECT_FALSE(w.Timer->isActive());
}

TEST_P(VissFormTest, CaptionsByProfile)
{
    // The profile is shared state that ApplyEditionCaptions reads, so each change below takes
    // effect only after that call.
    ProfileCode = QStringLiteral("KARVFOOD");
    TVissForm& w = Open();
    w.ApplyEditionCaptions();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Общий учет контактов"));
    // This profile hides the detailed tab, so the register has to stand on another one.
    EXPECT_EQ(w.ActiveTab(), TVissTab::Summary);
    EXPECT_FALSE(w.VisPC->isTabVisible(int(TVissTab::Detailed)));
    ProfileCode = QStringLiteral("KARVHOME");
    w.ApplyEditionCaptions();
    EXPECT_EQ(w.VisPC->tabText(int(TVissTab::Emergency)), QStringLiteral("Экстренные вызовы"));
    EXPECT_EQ(w.CardsCB->text(), QStringLiteral("Невозврат ключей"));
    // Reads the labels afresh at each call, so the same check serves two profiles.
    const auto groups = [&w] {
        QStringList out;
        for (QLabel* l : w.StatGroupLs)
            out << l->text();
        return out;
    };
    EXPECT_EQ(groups(), (QStringList{"Заявки", "Бронь", "-", "Заселения:"}));
    EXPECT_EQ(w.StatCBs[4]->toolTip(), QStringLiteral("Обычная"));
    // A residence opens its residents' cards only while the clients window is open.
    EXPECT_FALSE(w.UpdatePatientBtn->isEnabled());
    bool clients = true;
    // Registers a callback, not a value: changing the flag reaches the button only when the
    // captions are applied again.
    RegisterClientModule([&clients] { return clients; }, {});
    w.ApplyEditionCaptions();
    EXPECT_TRUE(w.UpdatePatientBtn->isEnabled());
    clients = false;
    w.ApplyEditionCaptions();
    EXPECT_FALSE(w.UpdatePatientBtn->isEnabled());
    ProfileCode = QStringLiteral("KARVELIN");
    w.ApplyEditionCaptions();
    // The clients window still counts as closed here, so under this profile the button does not
    // depend on it.
    EXPECT_TRUE(w.UpdatePatientBtn->isEnabled());
    // The callback refers to a local flag and must not outlive it.
    RegisterClientModule({}, {});
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Общий учет приемов"));
    EXPECT_EQ(w.DetPanel->text(), QStringLiteral("Приемы - детальный перечень"));
    EXPECT_EQ(groups(), (QStringList{"Обращения:", "Записи:", "Консультац:", "Лечения:"}));
}

// Activation opens the main window's navigator when it is hidden.
TEST_P(VissFormTest, ActivationOpensTheHiddenNavigator)
{
    TVissForm& w = Open();
    int opened = 0;
    // The first hook answers whether the navigator is open, the second opens it; the counter
    // serves both, so one opening makes the first answer true.
    SetNavigatorHooks({[&opened] { return opened > 0; }, [&opened] { ++opened; }});
    QApplication::setActiveWindow(&w);
    // The event is sent twice: the first opens the navigator, the second finds it open and must
    // leave it alone, so the counter ends at 1.
    for (int i = 0; i < 2; ++i) {
        QEvent activation(QEvent::ActivationChange);
        QApplication::sendEvent(&w, &activation);
    }
    SetNavigatorHooks({});
    EXPECT_EQ(opened, 1);
}

TEST_P(VissFormTest, ReportsRepeatTheFiltersAndCounters)
{
    TVissForm& w = Open();
    w.SetActiveTab(TVissTab::CallList);
    // With the period off the heading must print a dash in place of the dates.
    w.PeriodCB->setChecked(false);
    w.PrintDet1BtnClick();
    ASSERT_EQ(Printed.size(), 1);
    const QString det1 = Printed.last();
    EXPECT_TRUE(det1.contains(QStringLiteral("Клиника Здоровье")));
    EXPECT_TRUE(det1.contains(QStringLiteral("ОБЩИЙ УЧЕТ ПРИЕМОВ: СОПРОВОЖДЕНИЕ")));
    EXPECT_TRUE(det1.contains(QStringLiteral("За период с -")));
    EXPECT_TRUE(det1.contains(QStringLiteral("По специалисту: -")));
    EXPECT_TRUE(det1.contains(QStringLiteral("ВСЕГО: 2")));

    // Form 2 under a trade profile prints no statistics summary.
    ProfileCode = QStringLiteral("KARVFOOD");
    w.SetActiveTab(TVissTab::Detailed);
    w.PrintDet2BtnClick();
    EXPECT_FALSE(Printed.last().contains(QStringLiteral("Из них ->")));
    EXPECT_TRUE(Printed.last().contains(QStringLiteral("Пом")));
    ProfileCode = QStringLiteral("KARVELIN");
    w.PrintDet2BtnClick();
    EXPECT_TRUE(Printed.last().contains(QStringLiteral("Из них ->")));
    // The time: the plan on the first line, the fact on the second (the text export puts a
    // cell's lines on one).
    EXPECT_TRUE(Printed.last().contains(QStringLiteral("Время (план / факт)")));
    // Times only: the day has its own column.
    EXPECT_TRUE(Printed.last().contains(QStringLiteral(" 09:00-10:00 - ")))
        << Printed.last().toStdString();
    EXPECT_FALSE(Printed.last().contains(QStringLiteral("10:00 / ")));

    // The summary through the visits module, titled without a type.
    Vis->PrintSvo();
    EXPECT_EQ(Captions.last(), QStringLiteral("TVisSvoQRForm"));
    EXPECT_TRUE(Printed.last().contains(QStringLiteral("ОБЩИЙ УЧЕТ ПРИЕМОВ: СВОДНЫЙ ОТЧЕТ")));
    EXPECT_TRUE(Printed.last().contains(QStringLiteral("Кол-во:")));
    // Every message the forms print has its text.
    for (const QString& text : std::as_const(Printed))
        EXPECT_FALSE(text.contains(QStringLiteral("Mes("))) << text.toStdString();
}

TEST_P(VissFormTest, SummaryPrintWithoutTheRegisterNamesIt)
{
    // Open is not called, so there is no register to take the summary from: nothing is printed,
    // and the message names the window to open.
    Vis->PrintSvo();
    EXPECT_TRUE(Printed.isEmpty());
    ASSERT_FALSE(Dialogs_.ShownTexts().isEmpty());
    EXPECT_EQ(Dialogs_.ShownTexts().last(),
              QStringLiteral("Откройте окно \"Общий учет приемов\"."));
}

TEST_P(VissFormTest, TicketWithoutRoomAndWithoutNextVisits)
{
    Exec("update PERSONS set PER_NO_MED_MAP = 'MK-7' where PER_NO = 11");
    // V2 is the later of the two appointments. The call entries at 12:00 and 13:00 start after it,
    // yet the ticket must list no next visit.
    Vis->PrintTalon(V2); // room 0: none
    ASSERT_EQ(Printed.size(), 1);
    QString t = Printed.last();
    EXPECT_EQ(Captions.last(), QStringLiteral("Талон на прием к врачу"));
    EXPECT_TRUE(t.contains(QStringLiteral("Кабинет N: ()")));
    EXPECT_TRUE(t.contains(QStringLiteral("Номер карты: MK-7")));
    EXPECT_TRUE(t.contains(QStringLiteral("СЛЕДУЮЩИЕ ПОСЕЩЕНИЯ:")));
    EXPECT_FALSE(t.contains(QStringLiteral("Петров Петр"))) << "no later appointment";

    // From V1 the appointment at 11:00 is still ahead, so its time must appear; V1 also has a
    // room, whose number and name are printed.
    Vis->PrintTalon(V1); // the 11:00 appointment follows
    t = Printed.last();
    EXPECT_TRUE(t.contains(QStringLiteral("Кабинет N: 101 (Кабинет)")));
    EXPECT_TRUE(t.contains(Today(11).toString(QStringLiteral("hh:mm"))));
    EXPECT_TRUE(t.contains(QStringLiteral("Время посещения с: 09:00 по: 10:00")));
}

TEST_P(VissFormTest, TicketListsTheNextVisitsRightUnderTheirColumnTitles)
{
    // With and without the clinic's picture over the ticket's lines.
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    QByteArray png;
    // Encodes the drawn square as PNG in memory, in the form in which the picture column is to
    // hold it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    // The empty QVariant stores null, which is the ticket without a picture.
    for (const QVariant& picture : {QVariant(), QVariant(png)}) {
        Exec("update PREFERENCES set PRE_PICT = :P", {{"P", picture}});
        Vis->PrintTalon(V1); // the 11:00 appointment follows
        ASSERT_FALSE(Docs.empty());
        const TReportPage& page = Docs.back().Pages().at(0);
        // Remembers where the title "Специалист" was placed and where the first text of the first
        // detail row landed; later detail texts are passed over by the firstRow test.
        std::optional<QRectF> titles, firstRow;
        for (const TPlacedBand& band : page.Bands) {
            for (const TPlacedItem& item : band.Items) {
                const auto* text = std::get_if<TPlacedText>(&item);
                if (!text)
                    continue;
                if (band.Kind == TBandKind::Title && text->Text == QStringLiteral("Специалист"))
                    titles = text->Rect;
                if (band.Kind == TBandKind::Detail && !firstRow)
                    firstRow = text->Rect;
            }
        }
        // Both must be found before they are read; the printed flag tells which run failed, 0
        // without the picture and 1 with it.
        ASSERT_TRUE(titles && firstRow) << picture.isValid();
        // The first row must start exactly where the titles end, whatever height the picture gives
        // the lines above. The tolerance only absorbs rounding.
        EXPECT_NEAR(firstRow->top(), titles->bottom(), 0.01) << picture.isValid();
        EXPECT_NEAR(firstRow->left(), page.Bands.front().Rect.left(), 0.01) << "under «Дата»";
    }
}

TEST_P(VissFormTest, DetailedFormsPrintTheWholeDate)
{
    TVissForm& w = Open();
    w.SetActiveTab(TVissTab::Detailed);
    // Anchored at both ends, so a cell counts only if its entire text is a date such as
    // 01.02.2026.
    const QRegularExpression date(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}$"));
    // Runs both forms through member pointers, as they must meet the same width rule.
    for (const auto print : {&TVissForm::PrintDet1BtnClick, &TVissForm::PrintDet2BtnClick}) {
        (w.*print)();
        ASSERT_FALSE(Docs.empty());
        int dates = 0;
        for (const TPlacedBand& band : Docs.back().Pages().at(0).Bands) {
            if (band.Kind != TBandKind::Detail)
                continue;
            for (const TPlacedItem& item : band.Items) {
                const auto* t = std::get_if<TPlacedText>(&item);
                if (!t || !date.match(t->Text).hasMatch())
                    continue;
                ++dates;
                // The width the date needs is its text in the report's own font, turned into
                // millimetres, plus the padding on both sides.
                const double needed =
                    ReportUnits::ToMm(
                        QFontMetricsF(ReportUnits::DotFont(t->Font)).horizontalAdvance(t->Text)) +
                    2 * t->Padding;
                EXPECT_GE(t->Rect.width(), needed) << Captions.last().toStdString();
            }
        }
        // Guards the loop above: if no cell matched the pattern, the width check would never run
        // and the test would pass on nothing.
        EXPECT_EQ(dates, 2) << "today's two appointments: " << Captions.last().toStdString();
    }
}

TEST_P(VissFormTest, EmergencyDeleteRemovesTheCourseAfterTwoYes)
{
    // A course's lines lie in these five tables; they must exist for the delete to go through
    // them.
    ASSERT_NO_FATAL_FAILURE(CreateTables({"ORDDIA", "ORDJOB", "ORDSTF", "ORDEST", "ORDPAS"}));
    Exec("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME) values (101, '101', 'Скорая')");
    const double call = AddVisit(101, 11, Today(15), Today(16));
    Exec("insert into ORDERS (ORD_NO, ORD_TOTAL_PAY) values (500, 10)");
    Exec("update VISITS set VIS_ORD_NO = 500 where VIS_NO = :N", {{"N", call}});
    Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO) values (1, 500)");
    Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO) values (1, 500)");
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO) values (1, 500)");
    Exec("insert into ORDEST (ORE_NO, ORE_ORD_NO) values (1, 500)");
    Exec("insert into ORDPAS (OPA_NO, OPA_ORD_NO) values (1, 500)");
    // Counts what belongs to course 500: one row in each of the five line tables, the visit linked
    // to it and the course itself, 7 in all.
    auto rows = [] {
        return Count("select count(*) from ORDDIA") + Count("select count(*) from ORDJOB") +
               Count("select count(*) from ORDSTF") + Count("select count(*) from ORDEST") +
               Count("select count(*) from ORDPAS") +
               Count("select count(*) from VISITS where VIS_ORD_NO = 500") +
               Count("select count(*) from ORDERS");
    };
    TVissForm& w = Open();
    w.SetActiveTab(TVissTab::Emergency);
    ASSERT_EQ(Rows(), 1);

    // The course's read-only right refuses in the data layer; a No to either question keeps all.
    GrantRights({CourseReadOnlyRight});
    EXPECT_FALSE(w.VicDelItemClick());
    // An empty set answers false for each right, so the refusal just tested is lifted.
    GrantRights({});
    // Yes to the first question and No to the second: a single Yes must not delete anything.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(w.VicDelItemClick());
    EXPECT_EQ(rows(), 7);

    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(w.VicDelItemClick());
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Count("select count(*) from VISITS"), 4) << "other visits stay";
    // Both questions were really asked: a delete after the first Yes would leave an answer in the
    // queue.
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

// The emergency registry prints the minutes total whether or not "Печатать минуты" is ticked
// (the box empties the minutes column only); "Сумма:" over courses in two currencies, and the
// two questions before a call is deleted, have their texts on a new database.
TEST_P(VissFormTest, EmergencyRegistryPrintsTheMinutesTotalEitherWay)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"ORDDIA", "ORDJOB", "ORDSTF", "ORDEST", "ORDPAS"}));
    BreaksInvariant(TInvariant::Totals, "the two calls' courses are raw rows with a fixed sum to "
                                        "pay in two currencies, and no lines");
    Exec("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME) values (101, '101', 'Скорая')");
    // The two courses are in different currencies, 100 and 101, so their sums of 10 and 20 cannot
    // be added up.
    Exec("insert into ORDERS (ORD_NO, ORD_TOTAL_PAY, ORD_CRN_NO) values (500, 10, 100), "
         "(501, 20, 101)");
    const double call1 = AddVisit(101, 11, Today(15), Today(16));
    const double call2 = AddVisit(101, 11, Today(17), Today(18));
    Exec("update VISITS set VIS_ORD_NO = 500, VIS_MINUTES = 30 where VIS_NO = :N", {{"N", call1}});
    Exec("update VISITS set VIS_ORD_NO = 501, VIS_MINUTES = 15 where VIS_NO = :N", {{"N", call2}});
    TVissForm& w = Open();
    w.SetActiveTab(TVissTab::Emergency);
    ASSERT_EQ(Rows(), 2);
    // The minutes of the two calls, 30 and 15.
    EXPECT_EQ(CounterText("MinutesL"), QStringLiteral("45.00"));
    // With mixed currencies the counter shows this message instead of a total.
    EXPECT_EQ(CounterText("SumL"), GetMes(1879));
    for (const bool minutes : {true, false}) {
        SCOPED_TRACE(minutes ? "minutes printed" : "minutes not printed");
        w.PrintMinutesCB->setChecked(minutes);
        // Builds the document directly, without the preview, so the check depends only on the
        // form's state and the tick box.
        const QString text = BuildVissReport(w, TVissReport::Virs).ToText();
        EXPECT_TRUE(text.contains(GetMes(1784) + QStringLiteral("45.00"))) << text.toStdString();
        EXPECT_TRUE(text.contains(GetMes(1785) + GetMes(1879))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Mes("))) << text.toStdString();
    }
    // Drops earlier messages, so that the two counted below are the questions of this delete.
    Dialogs_.Clear();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    // The No keeps the calls; the test needs only the wording of both questions.
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(w.VicDelItemClick());
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 2);
    for (const QString& asked : Dialogs_.ShownTexts())
        EXPECT_FALSE(asked.contains(QStringLiteral("Mes("))) << asked.toStdString();
    // The order matters as well: 1867 is asked first, 1868 second.
    EXPECT_EQ(Dialogs_.ShownTexts(), (QStringList{GetMes(1867), GetMes(1868)}));
}

KV_INSTANTIATE_ENGINES(VissFormTest);

// Needs neither a form nor a database: both functions work from their arguments alone.
TEST(VissGrid, RowColoursOfCardsAndCalls)
{
    const QVariant none;
    const QVariant at(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    // The colour follows from which of the two times are filled in: neither gives 0, the first
    // alone one colour, both another.
    EXPECT_EQ(VissRowColor(none, none), 0);
    EXPECT_EQ(VissRowColor(at, none), 14277119);
    EXPECT_EQ(VissRowColor(at, at), 14680031);
    EXPECT_EQ(VissExportTitle(TVissTab::Summary), QStringLiteral("СВОДКА"));
    EXPECT_EQ(VissExportTitle(TVissTab::Cards), QStringLiteral("ДВИЖЕНИЕ КАРТ"));
}

} // namespace
