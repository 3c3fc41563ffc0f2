// The small shared windows: the wait window and its stop flag, the date picker, the print
// preview, the payment-method picker and the one-value entry.
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/report/PreviewForm.h"
#include "core/shell/UserRights.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DialogsParent.h"
#include "core/ui/EnterStr.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "core/ui/PmtSel.h"
#include "core/ui/Process.h"
#include "core/ui/SelectExistPat.h"
#include "core/lib/Lookups.h"
#include "TestSql.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// --- wait window -----------------------------------------------------------------------------

class ProcessTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, so a test that stops halfway leaves neither an open window
    // nor a raised flag to the next one. The window is closed first, because the flush after it
    // can only delete what has already been released.
    void TearDown() override
    {
        CloseProcess();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProcessRunning = false;
    }
};

TEST_F(ProcessTest, ShowsUpdatesAndFreesTheWindow)
{
    ShowProcess(QStringLiteral("Идет поиск данных..."), aviFindFile);
    // A QPointer turns null when its object is destroyed, so the same variable later proves that
    // the window was really freed and not just hidden.
    QPointer<TProcessForm> form = ProcessForm();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Идет поиск данных..."));
    // The third argument was left out of this call, so there is no stop button. The next call
    // passes true, and the button has to appear on the window that is already open.
    EXPECT_TRUE(form->StopBtn->isHidden());

    // A second ShowProcess reuses the open window instead of stacking another.
    ShowProcess(QStringLiteral("Копирование"), aviCopyFiles, true);
    EXPECT_EQ(ProcessForm(), form.data());
    EXPECT_FALSE(form->StopBtn->isHidden());

    UpdateProcess(QStringLiteral("Запись 5 из 10"), aviCopyFile);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Запись 5 из 10"));
    EXPECT_EQ(form->Animation(), aviCopyFile);

    SetProcessProgress(5, 10);
    EXPECT_EQ(form->Animate1->maximum(), 10);
    EXPECT_EQ(form->Animate1->value(), 5);
    // A QProgressBar whose minimum and maximum are both 0 draws a moving busy bar, so a total of 0
    // means that the length of the work is unknown.
    SetProcessProgress(0, 0); // back to the busy indicator
    EXPECT_EQ(form->Animate1->maximum(), 0);

    CloseProcess();
    // The window is given up at once, but the object itself goes only with the deferred delete. No
    // event loop runs here, so the next line delivers that event by hand before the pointer is
    // checked.
    EXPECT_EQ(ProcessForm(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    // Without a window these do nothing.
    UpdateProcess(QStringLiteral("x"));
    SetProcessProgress(1, 2);
}

// Both ways to stop depend on ProcessContinues() handling pending events: the clicks are queued on
// zero timers and can only arrive from inside that call.
TEST_F(ProcessTest, LoopStopsOnTheCallersAndOnItsOwnStopButton)
{
    // The caller's own stop button, clicked while the loop runs.
    QPushButton stop(QStringLiteral("Стоп"));
    QObject::connect(&stop, &QPushButton::clicked, [] { ProcessRunning = false; });
    // The flag is raised by the caller before the loop. With it down, the loop would end at once
    // and the click would prove nothing.
    ProcessRunning = true;
    ShowProcess(QStringLiteral("Идет поиск данных..."));
    int rounds = 0;
    QTimer::singleShot(0, &stop, &QPushButton::click);
    // The bound keeps a broken stop from hanging the test run. If the click never arrives, rounds
    // reaches 100000 and the check after the loop fails.
    while (ProcessContinues() && rounds < 100000)
        ++rounds;
    EXPECT_FALSE(ProcessRunning);
    EXPECT_LT(rounds, 100000);

    // The wait window's "Прервать".
    ProcessRunning = true;
    ShowProcess(QStringLiteral("Идет поиск данных..."), aviFindFile, true);
    // Nothing has been clicked yet, so the loop may go on. The click is queued only after this
    // call, and the next call must both deliver it and report the stop.
    EXPECT_TRUE(ProcessContinues());
    QTimer::singleShot(0, ProcessForm()->StopBtn, &QPushButton::click);
    EXPECT_FALSE(ProcessContinues());
}

// --- date picker -----------------------------------------------------------------------------

// Clicks the day of the calendar's shown month.
void ClickDay(QCalendarWidget* calendar, int day)
{
    // The day grid is an internal child of QCalendarWidget with no public accessor, so it is found
    // by the object name Qt gives it.
    auto* view =
        calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
    // ASSERT and FAIL in a helper leave only the helper. The calling test goes on and is marked as
    // failed.
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    // Row 0 holds the names of the weekdays. The first cell with the wanted number wins, and the
    // grid also shows days of the neighbouring months, so a day near either end of the month could
    // match the wrong cell. A day such as 15 occurs once among the days shown.
    for (int row = 1; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            if (model->data(index).toInt() == day) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                  view->visualRect(index).center());
                return;
            }
        }
    FAIL() << "day " << day << " not shown";
}

// Runs on a database because the picker's "today" is compared with ServerNow(), not with the local
// clock. The scripts queued in Runner are played while ShowModal() has the form open.
class PickDateTest : public TMainDbTest
{
protected:
    TPickDateForm Form;
    TScriptedModalRunner Runner;
};

// A message shown over a modal dialog is parented to that dialog, so the dialog does not drop
// behind the main window; a window that stays on top names itself for its own choosers.
TEST(DialogsParent, TheModalDialogInFrontElseTheNamedWindowElseTheMainWindow)
{
    QWidget main;
    SetDialogsParent(&main);
    EXPECT_EQ(DialogsParent(), &main);

    QDialog card(&main);
    // Qt treats the dialog as shown and modal without putting it on the screen, so the test needs
    // no real window.
    card.setAttribute(Qt::WA_DontShowOnScreen);
    card.setWindowModality(Qt::ApplicationModal);
    card.show();
    EXPECT_EQ(DialogsParent(), &card);
    {
        // Declared before the guard, so the guard is destroyed first and never refers to a dead
        // window. The block ends the guard's life while the card is still open, which is why the
        // card comes back as the parent.
        QWidget editor(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        const TDialogsOver over(&editor);
        EXPECT_EQ(DialogsParent(), &editor);
    }
    EXPECT_EQ(DialogsParent(), &card);
    card.hide();
    EXPECT_EQ(DialogsParent(), &main);
    // The main window is a local of this test, so the global pointer must be cleared before it
    // goes out of scope.
    SetDialogsParent(nullptr);
}

TEST(FitDialogToScreen, ATallDialogScrollsItsContentAndKeepsItsButtonsInside)
{
    // A fixed screen and frame make the result independent of the machine. With a frame of 30 the
    // dialog itself may be at most 768 - 30 = 738 high: the case of 1000 + 60 has to scroll, while
    // 300 + 60 = 360 fits as it is.
    const QRect screen(0, 0, 1366, 768);
    const QSize frame(8, 30);
    struct TCase
    {
        const char* What;
        int ContentHeight;
        bool Scrolls;
    };
    for (const TCase& c :
         {TCase{"taller than the screen", 1000, true}, TCase{"a small one", 300, false}}) {
        SCOPED_TRACE(c.What);
        QDialog d;
        auto* root = new QVBoxLayout(&d);
        auto* page = new QLabel(QStringLiteral("страница"), &d);
        // The minimum size stops the layout from squeezing the page, so the tall case can only fit
        // by means of a scroll area.
        page->setMinimumSize(1100, c.ContentHeight);
        root->addWidget(page);
        const TOkCancelButtons buttons = AddOkCancelRow(&d, root);
        d.resize(1200, c.ContentHeight + 60);
        FitDialogToScreen(&d, screen, frame);
        d.setAttribute(Qt::WA_DontShowOnScreen);
        d.show();
        // The outer size is the dialog plus its frame. For the width that is at most 1200 + 8 =
        // 1208 of 1366 if the dialog keeps its size, so only the height is under pressure.
        EXPECT_TRUE(screen.contains(QRect(d.pos(), d.size() + frame)));
        EXPECT_EQ(d.findChild<QScrollArea*>() != nullptr, c.Scrolls);
        EXPECT_TRUE(page->isVisibleTo(&d));
        for (QPushButton* b : {buttons.Ok, buttons.Cancel}) {
            EXPECT_TRUE(b->isVisibleTo(&d));
            // The button's corner is mapped into the dialog's coordinates because its own position
            // is relative to its direct parent, which need not be the dialog. A button scrolled
            // away or pushed below the edge would fail here.
            EXPECT_TRUE(d.rect().contains(QRect(b->mapTo(&d, QPoint(0, 0)), b->size())));
        }
    }
}

// A dialog sized by its content alone (an editor built in code, never resized) that has to
// scroll opens with the whole height of the screen, not with what its scroll area asks for.
TEST(FitDialogToScreen, AnUnsizedTallDialogOpensWithTheScreensHeight)
{
    const QRect screen(0, 0, 1366, 768);
    const QSize frame(8, 30);
    QDialog d;
    auto* root = new QVBoxLayout(&d);
    auto* page = new QLabel(QStringLiteral("страница"), &d);
    page->setMinimumSize(400, 900);
    root->addWidget(page);
    AddOkCancelRow(&d, root);
    // There is no resize() before this call, unlike in the test above, so the function has to work
    // out the height from the content alone.
    FitDialogToScreen(&d, screen, frame);
    ASSERT_NE(d.findChild<QScrollArea*>(), nullptr);
    // 768 - 30 = 738, the full height left once the frame is taken off.
    EXPECT_EQ(d.height(), screen.height() - frame.height());
    EXPECT_GE(d.width(), 400);
}

// A picker that stays open beside its window, sized taller than the screen (as the diagnosis
// pickers size themselves on a screen of 768), opens inside the screen's free area, frame included.
TEST(FitDialogToScreen, AModelessDialogOpensInsideTheScreen)
{
    QDialog d;
    auto* root = new QVBoxLayout(&d);
    root->addWidget(new QLabel(QStringLiteral("список"), &d));
    AddOkCancelRow(&d, root);
    // ShowInsideScreen() is given no screen, so the expected area is taken from the real one the
    // dialog is on.
    const QRect screen = d.screen()->availableGeometry();
    // 40 pixels more than the free height, so the dialog cannot fit unless it is made smaller. The
    // width is capped, so that only the height is too large.
    d.resize(std::min(820, screen.width()), screen.height() + 40);
    d.move(screen.topLeft());
    d.setAttribute(Qt::WA_DontShowOnScreen);
    ShowInsideScreen(&d);
    QCoreApplication::processEvents();
    ASSERT_TRUE(d.isVisible());
    EXPECT_FALSE(d.isModal());
    EXPECT_TRUE(screen.contains(d.frameGeometry()))
        << d.frameGeometry().y() << " " << d.frameGeometry().height();
}

// The title needs the month name in its standalone form, which in Russian differs from the form
// used inside a full date.
TEST(PickDateTitle, NominativeMonthAndYear)
{
    struct Case
    {
        QDate date;
        const char* title;
    };
    const Case cases[] = {
        {QDate(2024, 1, 15), "Январь, 2024"},
        {QDate(2024, 5, 1), "Май, 2024"}, // not the genitive "мая"
        {QDate(1999, 12, 31), "Декабрь, 1999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPickDateForm::TitleText(c.date), QString::fromUtf8(c.title));
}

TEST_P(PickDateTest, DayClickNavigationTodayAndCancel)
{
    const QDate today = ServerNow().date();

    // Starts on the 31st so that each step has to shorten the day: January 31 goes to February 29
    // in the leap year 2024, and a year back to February 28, 2023.
    Form.SetDate(QDate(2024, 1, 31));
    Runner.Queue([&](QDialog*) {
        EXPECT_EQ(Form.TodayBtn->text(),
                  QStringLiteral("Сегодня: ") + today.toString(QStringLiteral("dd.MM.yyyy")));
        EXPECT_EQ(Form.Calendar->firstDayOfWeek(), Qt::Monday);
        QTest::mouseClick(Form.NextMonthBtn, Qt::LeftButton);
        EXPECT_EQ(Form.Calendar->selectedDate(), QDate(2024, 2, 29)); // the month's last day
        EXPECT_EQ(Form.TitleL->text(), QStringLiteral("Февраль, 2024"));
        QTest::mouseClick(Form.PrevYearBtn, Qt::LeftButton);
        EXPECT_EQ(Form.Calendar->selectedDate(), QDate(2023, 2, 28));
        EXPECT_TRUE(Form.isVisible());
        ClickDay(Form.Calendar, 15); // a day click closes
        EXPECT_FALSE(Form.isVisible());
        // The script returns 0, which is Rejected, yet Accepted is expected below: a result the
        // form has set by closing itself outweighs the script's return value. The cancel case
        // checks the same the other way round, returning 1 and expecting Rejected.
        return 0;
    });
    EXPECT_EQ(ShowModal(&Form), QDialog::Accepted);
    EXPECT_EQ(Form.GetDate(), QDate(2023, 2, 15));

    Form.SetDate(QDate(2020, 3, 3));
    Runner.Queue([&](QDialog*) {
        QTest::mouseClick(Form.TodayBtn, Qt::LeftButton);
        return 0;
    });
    EXPECT_EQ(ShowModal(&Form), QDialog::Accepted);
    EXPECT_EQ(Form.GetDate(), today);

    Form.SetDate(QDate(2020, 3, 3));
    Runner.Queue([&](QDialog*) {
        QTest::mouseClick(Form.CancelBtn, Qt::LeftButton);
        return 1;
    });
    EXPECT_EQ(ShowModal(&Form), QDialog::Rejected);
}

// The flag holds for one showing only. The form clears it by itself, so a caller who reuses the
// form must set it again each time.
TEST_P(PickDateTest, TodayOnlyGivesTheServersDateOnceThenIsLifted)
{
    const QDate today = ServerNow().date();
    Form.SetDate(QDate(2020, 5, 5));
    Form.TodayOnly = true;
    Runner.Queue([&](QDialog*) {
        EXPECT_FALSE(Form.Calendar->isEnabled());
        EXPECT_FALSE(Form.NextMonthBtn->isEnabled());
        // The grid is disabled, so Qt drops the click. OK then has to give the server's date and
        // not the 2020-05-05 set before.
        ClickDay(Form.Calendar, 15);
        QTest::mouseClick(Form.NextMonthBtn, Qt::LeftButton);
        EXPECT_TRUE(Form.isVisible()); // the click on a day did nothing
        QTest::mouseClick(Form.OKBtn, Qt::LeftButton);
        return 0;
    });
    EXPECT_EQ(ShowModal(&Form), QDialog::Accepted);
    EXPECT_EQ(Form.GetDate(), today);
    EXPECT_FALSE(Form.TodayOnly);

    // Same form and same starting date, now without the flag: the calendar and the navigation must
    // be enabled again, and the clicked day must be taken.
    Form.SetDate(QDate(2020, 5, 5));
    Runner.Queue([&](QDialog*) {
        EXPECT_TRUE(Form.Calendar->isEnabled());
        EXPECT_TRUE(Form.NavPanel->isEnabled());
        ClickDay(Form.Calendar, 15);
        return 0;
    });
    EXPECT_EQ(ShowModal(&Form), QDialog::Accepted);
    EXPECT_EQ(Form.GetDate(), QDate(2020, 5, 15));
}

// TEST_P bodies are only templates for a test, and without an instantiation none of them would
// run.
KV_INSTANTIATE_ENGINES(PickDateTest);

// --- print preview -----------------------------------------------------------------------------

// Records the title each message was shown under.
class TTitledDialogs : public TScriptedDialogs
{
public:
    QStringList Titles;
    void Message(const QString& text, QMessageBox::Icon icon) override
    {
        // The title is read before the message is passed on, because the preview changes AppTitle
        // only for the duration of the box and puts it back afterwards.
        Titles << AppTitle;
        TScriptedDialogs::Message(text, icon);
    }
};

class PreviewTest : public ::testing::Test
{
protected:
    // The form is handed the printer's address, so the printer must be declared above it. Members
    // are destroyed in reverse order, so the form goes before the document and the printer it
    // uses, and the temporary directory goes last.
    PreviewTest() : Printer(QPrinter::HighResolution), Form(&Printer)
    {
        // Printing to a PDF file needs no installed printer and leaves a file the print test can
        // look for.
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(Dir.filePath(QStringLiteral("preview.pdf")));
        QString text;
        // Enough lines for several pages. The paging test needs at least three.
        for (int i = 1; i <= 300; ++i)
            text += QStringLiteral("Строка документа %1\n").arg(i);
        Document.setPlainText(text);
        Form.SetDocument(&Document);
    }

    // Types the text into the zoom box and presses Enter.
    void EnterZoom(const QString& text)
    {
        Form.ZoomBox->setEditText(text);
        // The key goes to the inner line edit, because that is where typing lands in an editable
        // combo box.
        QTest::keyClick(Form.ZoomBox->lineEdit(), Qt::Key_Return);
    }

    QTemporaryDir Dir;
    QPrinter Printer;
    QTextDocument Document;
    TfrmPreview Form;
    TTitledDialogs Dialogs;
};

TEST_F(PreviewTest, PageButtonsAndLabel)
{
    // The page count depends on the fonts and the paper, so it is read and not written down. With
    // at least three pages, page 2 is neither the first nor the last.
    const int count = Form.Preview->pageCount();
    ASSERT_GE(count, 3);
    const QString of = QStringLiteral(" of %1").arg(count);
    EXPECT_EQ(Form.PageL->text(), QStringLiteral("1") + of);
    Form.NextBtn->click();
    EXPECT_EQ(Form.PageL->text(), QStringLiteral("2") + of);
    Form.LastBtn->click();
    EXPECT_EQ(Form.PageL->text(), QString::number(count) + of);
    Form.NextBtn->click(); // stays on the last page
    EXPECT_EQ(Form.PageL->text(), QString::number(count) + of);
    Form.PriorBtn->click();
    EXPECT_EQ(Form.PageL->text(), QString::number(count - 1) + of);
    Form.FirstBtn->click();
    // Back from the first page must stay there, the counterpart of Next on the last page.
    Form.PriorBtn->click();
    EXPECT_EQ(Form.PageL->text(), QStringLiteral("1") + of);
}

TEST_F(PreviewTest, ZoomTexts)
{
    struct Case
    {
        const char* text;
        double zoom;
    }; // zoom 0: refused, stays as it was
    // The range is 10 to 500 with both ends allowed, so 9 and 501 are refused. Spaces and the
    // percent sign may be present or missing: " 200 % " gives 2.0, while "5 %" is read but is too
    // small.
    const Case cases[] = {
        {"150", 1.5}, {"75%", 0.75}, {" 200 % ", 2.0}, {"10%", 0.1}, {"500", 5.0},
        {"5 %", 0},   {"abc", 0},    {"501%", 0},      {"", 0},      {"9", 0},
    };
    const QString appTitle = AppTitle;
    for (const Case& c : cases) {
        // Each case starts from 100%, so a refused text can be told from an accepted one: the
        // factor must still be 1.0. The recorded messages are cleared after this step, leaving
        // only those of the case itself.
        EnterZoom(QStringLiteral("100%"));
        ASSERT_DOUBLE_EQ(Form.Preview->zoomFactor(), 1.0);
        Dialogs.Clear();
        Dialogs.Titles.clear();
        EnterZoom(QString::fromUtf8(c.text));
        if (c.zoom > 0) {
            EXPECT_DOUBLE_EQ(Form.Preview->zoomFactor(), c.zoom) << c.text;
            EXPECT_EQ(Form.Preview->zoomMode(), QPrintPreviewWidget::CustomZoom);
            // An accepted text is rewritten in one form, so "150" becomes "150%". Rounding keeps a
            // factor such as 0.1 from showing a fraction.
            EXPECT_EQ(Form.ZoomBox->currentText(), QString::number(qRound(c.zoom * 100)) + u'%');
            EXPECT_TRUE(Dialogs.Shown().empty()) << c.text;
        } else {
            EXPECT_DOUBLE_EQ(Form.Preview->zoomFactor(), 1.0) << c.text;
            ASSERT_EQ(Dialogs.ShownTexts(),
                      QStringList{QStringLiteral("Please enter number from 10 to 500")})
                << c.text;
            EXPECT_EQ(Dialogs.Shown().front().Icon, QMessageBox::Critical);
            EXPECT_EQ(Dialogs.Titles, QStringList{QStringLiteral("Scale")});
            EXPECT_EQ(AppTitle, appTitle); // lent for that box only
        }
    }

    EnterZoom(QStringLiteral("Page width"));
    EXPECT_EQ(Form.Preview->zoomMode(), QPrintPreviewWidget::FitToWidth);
    EnterZoom(QStringLiteral("Full page"));
    EXPECT_EQ(Form.Preview->zoomMode(), QPrintPreviewWidget::FitInView);
    // Choosing from the list applies at once.
    Form.ZoomBox->setCurrentIndex(Form.ZoomBox->findText(QStringLiteral("50%")));
    // setCurrentIndex() does not emit textActivated, which Qt sends only for a choice made by the
    // user, so the signal is raised by hand.
    Q_EMIT Form.ZoomBox->textActivated(QStringLiteral("50%"));
    EXPECT_DOUBLE_EQ(Form.Preview->zoomFactor(), 0.5);
}

TEST_F(PreviewTest, EnterIsSwallowedAndLeavingTheBoxApplies)
{
    // A default button that Enter would press if the box let it through.
    auto* close = new QPushButton(QStringLiteral("Закрыть"), &Form);
    // If Enter got through, this button would accept and close the dialog, and the visibility
    // check below would fail.
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &Form, &QDialog::accept);
    Form.show();
    QApplication::setActiveWindow(&Form);
    // Focus changes are delivered only in an active window, and both the key press and the leaving
    // of the box depend on them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));

    Form.ZoomBox->setFocus(Qt::OtherFocusReason);
    Form.ZoomBox->setEditText(QStringLiteral("150"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(Form.isVisible());
    EXPECT_DOUBLE_EQ(Form.Preview->zoomFactor(), 1.5);

    Form.ZoomBox->setEditText(QStringLiteral("50"));
    // No Enter this time: losing the focus alone must apply the 50 typed above.
    Form.FirstBtn->setFocus(Qt::TabFocusReason);
    EXPECT_DOUBLE_EQ(Form.Preview->zoomFactor(), 0.5);
    Form.hide();
}

TEST_F(PreviewTest, PrinterSetupLaysThePagesOutAgainAndKeepsTheZoom)
{
    TScriptedModalRunner runner;
    EnterZoom(QStringLiteral("75%"));
    const int portraitPages = Form.Preview->pageCount();
    // Plays the part of the setup dialog by turning the page of the very printer the form points
    // to. Landscape pages hold fewer lines, so the same text must take more of them, and the label
    // goes back to page 1.
    runner.Queue([&](QDialog*) {
        Printer.setPageOrientation(QPageLayout::Landscape);
        return int(QDialog::Accepted);
    });
    Form.SetupBtn->click();
    EXPECT_GT(Form.Preview->pageCount(), portraitPages);
    EXPECT_EQ(Form.PageL->text(), QStringLiteral("1 of %1").arg(Form.Preview->pageCount()));
    EXPECT_DOUBLE_EQ(Form.Preview->zoomFactor(), 0.75);
    EXPECT_EQ(Form.ZoomBox->currentText(), QStringLiteral("75%"));
}

TEST_F(PreviewTest, PrintsOnlyWhenThePrintDialogIsAccepted)
{
    TScriptedModalRunner runner;
    const QString pdf = Printer.outputFileName();
    runner.QueueResult(QDialog::Rejected);
    Form.PrintBtn->click();
    // A refused dialog must not start printing, and showing the preview must not have written the
    // file either.
    EXPECT_FALSE(QFile::exists(pdf));

    runner.Queue([](QDialog*) { return int(QDialog::Accepted); });
    Form.PrintBtn->click();
    // Both queued answers were used, so each click did ask before printing.
    EXPECT_TRUE(runner.AllUsed());
    ASSERT_TRUE(QFile::exists(pdf));
    // A size above 1000 bytes rules out an empty or barely started file.
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

// --- payment-method picker --------------------------------------------------------------------

class PmtSelTest : public TDbTest
{
protected:
    // The base class sets up the database first. The column types come from the dialect, so the
    // same table can be created on each engine the suite runs on.
    void SetUp() override
    {
        TDbTest::SetUp();
        const TDialect& d = Db()->Dialect();
        Db()->Exec(QStringLiteral("CREATE TABLE PAYMETHODS (PMT_NO %1 PRIMARY KEY, PMT_CODE %2, "
                                  "PMT_NAME %3)")
                       .arg(d.BigIntType(), d.TextType(6), d.TextType(20)));
        TQuery q(Db());
        q.SetSql(QStringLiteral("insert into PAYMETHODS values (:No, :Code, :Name)"));
        const struct
        {
            int no;
            const char* code;
            const char* name;
        } rows[] = {
            {120, "1НАЛ", "Наличный расчет"},
            {121, "2+", "Форма оплаты \"+\""},
            {122, "3БН", "Безналичный"},
        };
        for (const auto& r : rows) {
            q.SetParam(QStringLiteral("No"), r.no);
            q.SetParam(QStringLiteral("Code"), QString::fromUtf8(r.code));
            q.SetParam(QStringLiteral("Name"), QString::fromUtf8(r.name));
            q.ExecSql();
        }
        // The picker is built without a database argument, so the main database has to be set
        // before a test creates the form.
        SetMainDatabase(Db());
    }
    // The rights checker and the main database are global and would otherwise reach into later
    // tests. They are cleared before the base class ends its own part.
    void TearDown() override
    {
        SetUserFunctionChecker(nullptr);
        SetMainDatabase(nullptr);
        TDbTest::TearDown();
    }

    // The names the picker lists, read while it is shown.
    static QStringList ShownNames(TPmtSelForm& form)
    {
        QStringList names;
        QAbstractItemModel* model = form.PmtG->model();
        // Hidden columns are skipped, so a number or code that became visible would turn up in the
        // list and break the comparison.
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                if (!form.PmtG->isColumnHidden(column))
                    names << model->data(model->index(row, column)).toString();
        return names;
    }

    TScriptedModalRunner Runner;
};

TEST_P(PmtSelTest, MethodHiddenWithoutTheRight)
{
    const QStringList all = {QStringLiteral("Наличный расчет"),
                             QStringLiteral("Форма оплаты \"+\""), QStringLiteral("Безналичный")};
    const QStringList restricted = {all[0], all[2]};
    struct Case
    {
        std::function<bool(int)> checker;
        QStringList names;
    };
    // Right 100000 decides whether the second method is listed. Having no checker at all counts as
    // not having the right, and so does holding a different one, 100001.
    const Case cases[] = {
        {nullptr, restricted},
        {[](int f) { return f == 100001; }, restricted},
        {[](int f) { return f == 100000; }, all},
    };
    for (const Case& c : cases) {
        SetUserFunctionChecker(c.checker);
        // Built anew for each case, after the checker is in place, so the list reflects the rights
        // of that case.
        TPmtSelForm form;
        QStringList shown;
        Runner.Queue([&](QDialog*) {
            shown = ShownNames(form);
            return int(QDialog::Rejected);
        });
        ShowModal(&form);
        EXPECT_EQ(shown, c.names);
        EXPECT_EQ(form.PmtG->model()->headerData(2, Qt::Horizontal).toString(),
                  QStringLiteral("Наименование"));
    }
}

TEST_P(PmtSelTest, ClickOrDoubleClickTakesTheRow)
{
    // The right is granted so that all three rows are listed and row 2 is number 122. Without it
    // the list would have only two rows.
    SetUserFunctionChecker([](int f) { return f == 100000; });
    for (bool doubleClick : {false, true}) {
        TPmtSelForm form;
        Runner.Queue([&](QDialog*) {
            const QModelIndex cell = form.PmtG->model()->index(2, 2);
            const QPoint at = form.PmtG->visualRect(cell).center();
            if (doubleClick) { // the press and the double click, without the click between
                QTest::mousePress(form.PmtG->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(form.PmtG->viewport(), Qt::LeftButton, {}, at);
            } else
                QTest::mouseClick(form.PmtG->viewport(), Qt::LeftButton, {}, at);
            // The script asks for Rejected, so the Accepted expected below can only come from the
            // form's handling of the click.
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(ShowModal(&form), QDialog::Accepted) << doubleClick;
        // The caller reads the choice from the form's query, which must still stand on the clicked
        // row after the window has closed.
        EXPECT_EQ(form.TabQuery().FieldByName(QStringLiteral("PMT_NO")).AsInteger(), 122);
        EXPECT_EQ(form.TabQuery().FieldByName(QStringLiteral("PMT_NAME")).AsString(),
                  QStringLiteral("Безналичный"));
    }
}

KV_INSTANTIATE_ENGINES(PmtSelTest);

// --- one-value entry and the given texts ------------------------------------------------------

TEST(EnterStr, EditHasTheFocusAndGivesTheText)
{
    TScriptedModalRunner runner;
    TEnterStrForm form;
    // The focus is put on OK beforehand, so the check inside the script shows that opening the
    // window moves it to the edit.
    form.OKBtn->setFocus();
    runner.Queue([&](QDialog*) {
        EXPECT_EQ(form.focusWidget(), form.StrE);
        QTest::keyClicks(form.StrE, QStringLiteral("12.5"));
        QTest::keyClick(form.StrE, Qt::Key_Return); // the default button
        return 0;
    });
    EXPECT_EQ(ShowModal(&form), QDialog::Accepted);
    EXPECT_EQ(form.StrE->text(), QStringLiteral("12.5"));
}

TEST(SmallDialogs, TitlesAndCaptions)
{
    TEnterStrForm enter;
    TPickDateForm pick;
    TfrmPreview preview;
    TProcessForm process;
    // A null name stands for the window's title, otherwise it is the object name of a child. The
    // windows are never shown, so the texts must be in place after construction.
    const struct
    {
        QWidget* window;
        const char* name;
        const char* text;
    } cases[] = {
        {&enter, nullptr, "Ввод параметра"},
        {&enter, "StrL", "Значение параметра:"},
        {&enter, "CancelBtn", "О&тмена"},
        {&pick, nullptr, "Выбор даты"},
        {&pick, "PrevMonthBtn", "Листать на месяц назад"},
        {&pick, "NextMonthBtn", "Листать на месяц вперед"},
        {&pick, "PrevYearBtn", "Листать на год назад"},
        {&pick, "NextYearBtn", "Листать на год вперед"},
        {&pick, "CancelBtn", "О&тмена"},
        {&preview, nullptr, "Print Preview"},
        {&preview, "FirstBtn", "Первая..."},
        {&preview, "PriorBtn", "Предыдущая"},
        {&preview, "NextBtn", "Следующая"},
        {&preview, "LastBtn", "Последняя"},
        {&preview, "SetupBtn", "Настройка печати..."},
        {&preview, "PrintBtn", "Печать..."},
        {&process, "Label1", "Идет поиск данных..."},
        {&process, "StopBtn", "Прервать"},
    };
    for (const auto& c : cases) {
        QString text;
        if (!c.name) {
            text = c.window->windowTitle();
        } else if (auto* w = c.window->findChild<QWidget*>(QLatin1String(c.name))) {
            // For a button the tooltip comes first and the caption is used only when there is
            // none. A child that is not found leaves the text empty, so the comparison fails and
            // prints its name.
            if (auto* b = qobject_cast<QPushButton*>(w))
                text = b->toolTip().isEmpty() ? b->text() : b->toolTip();
            else if (auto* l = qobject_cast<QLabel*>(w))
                text = l->text();
        }
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << (c.name ? c.name : "title");
    }
    QStringList zoomItems;
    for (int i = 0; i < preview.ZoomBox->count(); ++i)
        zoomItems << preview.ZoomBox->itemText(i);
    EXPECT_EQ(zoomItems.join(u'|'),
              QStringLiteral("200%|150%|100%|75%|50%|25%|10%|Page width|Full page"));
}

} // namespace

// The namesakes window shows the persons the namesake search left open and hands back the one
// chosen.
class SelectExistPatTest : public TMainDbTest
{
};

TEST_P(SelectExistPatTest, ThePersonChosenAmongNamesakesIsHandedBack)
{
    CreateSchemaTables(*Db(), {"PERSONS"});
    // Two persons with the same full name, told apart only by number and birth date.
    for (const auto& [no, birth] : {std::pair{501, 1970}, std::pair{502, 1985}})
        ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_LAS_NAME, PER_FIR_NAME, "
                                   "PER_SEC_NAME, PER_FULL_NAME, PER_BIRTH) values (:No, 'Иванов', "
                                   "'Иван', 'Иванович', 'Иванов Иван Иванович', :Birth)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Birth"), QDate(birth, 1, 1).startOfDay()}});
    TQuery persons(Db());
    // The names are passed in a different letter case than the one stored, and both persons must
    // still be found. The call also leaves its result open in the query, which the form then takes
    // as its list.
    ASSERT_EQ(CountSamePersons(persons, QStringLiteral("ИВАНОВ"), QStringLiteral("иван"),
                               QStringLiteral("Иванович")),
              2);
    TSelectExistPatForm form(persons);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ВНИМАНИЕ !"));
    ASSERT_EQ(form.PersGrid->model()->rowCount(), 2);
    form.PersGrid->selectRow(1);
    // The expected number is read from the second row of the result, so the test does not depend
    // on the order in which the search returns the two.
    const double second = persons.Value(1, persons.FindFieldIndex(QStringLiteral("PER_NO"))).toDouble();
    // A value that cannot be converted also gives 0, and two zeros would compare as equal in the
    // next check.
    EXPECT_NE(second, 0);
    EXPECT_EQ(form.SelectedPerson(), second);
}

KV_INSTANTIATE_ENGINES(SelectExistPatTest);
