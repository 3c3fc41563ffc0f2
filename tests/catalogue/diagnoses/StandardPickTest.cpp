// The services picker by tooth and treatment standard.

#include "catalogue/diagnoses/StandardPick.h"
#include "DiasFixture.h"
#include "core/lib/LibPickers.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Checks the tooth chart's geometry and picture without a database, then the services picker that
// uses them. A click on the chart becomes a tooth, the tooth gives the frame, and a click on a
// service sends the order, tooth and service to the course's InsertLine callback, which here
// records them in Lines. The form deletes itself through a posted event, so the tests that open it
// end with close() and then sendPostedEvents, as no event loop runs to do it.
TEST(ToothGeometryTest, ClicksAndFrames)
{
    struct TCase
    {
        int X, Y, Tooth;
        QRect Frame;
    };
    // Teeth stand 26 pixels apart, 16 to a row, and the lower row goes on from 17: 260 / 26 = 10,
    // so the click falls on 17 + 10 = 27. The rows part between y 68 and 69, although their frames
    // overlap at 70 and 71. X 25 lies just past the frame of tooth 17, which ends at 24, and still
    // counts as that tooth.
    const QList<TCase> cases{
        {260, 100, 27, QRect(QPoint(260, 70), QPoint(284, 141))},
        {0, 0, 1, QRect(QPoint(0, 0), QPoint(24, 71))},
        {415, 68, 16, QRect(QPoint(390, 0), QPoint(414, 71))},
        {415, 69, 32, QRect(QPoint(390, 70), QPoint(414, 141))},
        {25, 141, 17, QRect(QPoint(0, 70), QPoint(24, 141))},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ToothAt(c.X, c.Y), c.Tooth) << c.X << "," << c.Y;
        EXPECT_EQ(ToothFrame(c.Tooth), c.Frame) << c.Tooth;
    }
    // A mark is the frame drawn in by 2 pixels on each side: 260 to 284 becomes 262 to 282, and 70
    // to 141 becomes 72 to 139.
    EXPECT_EQ(ToothMark(27), QRect(QPoint(262, 72), QPoint(282, 139)));
    EXPECT_EQ(ToothMark(1), QRect(QPoint(2, 2), QPoint(22, 69)));
    // Only 1 to 32 are places on the chart. Other numbers, with 0 for no tooth chosen among them,
    // give a null rectangle.
    for (int outside : {0, 33, 51})
        EXPECT_TRUE(ToothFrame(outside).isNull() && ToothMark(outside).isNull()) << outside;
}

TEST(ToothGeometryTest, TheJawPictureNumbersItsTeethAndShowsFrameAndMarks)
{
    // Places are counted from left to right, while the numbers run 18 down to 11 and 21 up to 28
    // above, 48 down to 41 and 31 up to 38 below. The pairs check both ends of each quarter, and
    // place 33 gives 0.
    const QList<std::pair<int, int>> numbers{{1, 18},  {8, 11},  {9, 21},  {16, 28}, {17, 48},
                                             {24, 41}, {25, 31}, {32, 38}, {33, 0}};
    for (const auto& [tooth, number] : numbers)
        EXPECT_EQ(ToothNumber(tooth), number) << tooth;
    const QImage blank = JawPicture();
    ASSERT_EQ(blank.size(), QSize(416, 142));
    const QRgb red = QColor(Qt::red).rgb();
    EXPECT_EQ(blank.pixel(208, 70), red); // the centre's cross
    const QImage framed = JawPicture(ToothFrame(27), {ToothMark(3)});
    // The red frame of tooth 27 and the green mark of tooth 3 on the picture.
    EXPECT_EQ(framed.pixel(261, 100), red);
    // The plain picture is not red here, so the red found above can only come from the frame,
    // whose left edge is at x 260.
    EXPECT_NE(blank.pixel(261, 100), red);
    // Tooth 3 begins at x 2 * 26 = 52, and the mark's inset of 2 puts its left edge at 54.
    EXPECT_EQ(framed.pixel(2 * 26 + 2, 30), QColor(Qt::darkGreen).rgb());
}

class StandardPickTest : public TDiasTest
{
protected:
    void SetUp() override
    {
        TDiasTest::SetUp();
        if (HasFatalFailure())
            return;
        // Crown is priced in tariffs 1 and 2 and Fill in tariff 1 only. A list that did not keep
        // to the course's tariff would show three rows instead of two.
        Crown = AddJob(QStringLiteral("A01"), QStringLiteral("Коронка"), JobKind::Service,
                       {{1, 100, 100}, {2, 120, 100}});
        Fill = AddJob(QStringLiteral("A02"), QStringLiteral("Пломба"), JobKind::Service,
                      {{1, 50, 100}});
        Caries = AddDia(QStringLiteral("K02"), QStringLiteral("Кариес"));
        Empty = AddDia(QStringLiteral("K09"), QStringLiteral("Без стандарта"));
        // Only Caries gets a service in its standard. Empty stays without one, for the case where
        // the diagnosis filter lists nothing.
        AddJdi(Caries, Fill);
        Course.OrdNo = 500;
        Course.TariffNo = 1;
        Course.TariffName = QStringLiteral("Основной");
        // Returning the size after the append gives each line its own number: 1, 2 and so on.
        Course.InsertLine = [this](const TSemCourse& c, qint64 obj, qint64 job) {
            Lines << std::tuple{c.OrdNo, obj, job};
            return qint64(Lines.size());
        };
    }

    qint64 Crown = 0, Fill = 0, Caries = 0, Empty = 0;
    TSemCourse Course;
    QList<std::tuple<qint64, qint64, qint64>> Lines;
};

TEST_P(StandardPickTest, WithoutADiagnosisTheFirstClickAsksForATooth)
{
    TJobsSemForm* f = TJobsSemForm::Open(*Db(), Course, nullptr);
    f->ModeCB->setCurrentIndex(2);
    ASSERT_EQ(f->RowCount(), 2); // one row per service, in the course's tariff
    EXPECT_EQ(f->Tooth(), 0);
    // With Tooth() still 0 the click inserts nothing and shows one message instead.
    f->JobsGrid->cellClicked(0, 0);
    EXPECT_TRUE(Lines.isEmpty());
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);

    f->ChooseTooth(260, 100);
    EXPECT_EQ(f->Tooth(), 27);
    EXPECT_EQ(f->Frame(), ToothFrame(27));
    f->JobsGrid->cellClicked(1, 0);
    f->JobsGrid->cellClicked(1, 0); // each click adds one line
    ASSERT_EQ(Lines.size(), 2);
    EXPECT_EQ(Lines[0], (std::tuple<qint64, qint64, qint64>{500, 27, Fill}));
    // Two lines on the same tooth leave one mark, not two.
    EXPECT_EQ(f->Marks(), QList<QRect>{ToothMark(27)});
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_P(StandardPickTest, TheCourseDiagnosisNarrowsTheListAndMovesTheFrame)
{
    // The form opens on a diagnosis without a standard and on tooth 5, so the change below has to
    // replace the row count, the tooth, the frame and the caption in a window that is already
    // open.
    Course.DiaNo = Empty;
    Course.ObjNo = 5;
    TJobsSemForm* f = TJobsSemForm::Open(*Db(), Course, nullptr);
    f->ModeCB->setCurrentIndex(2);
    f->ByDiaChk->setChecked(true);
    EXPECT_EQ(f->DiaE->text(), QStringLiteral("Без стандарта"));
    EXPECT_EQ(f->RowCount(), 0); // a diagnosis without a standard lists nothing
    EXPECT_EQ(f->Tooth(), 5);

    f->CourseDiagnosisChanged(77, Caries, 12);
    EXPECT_EQ(f->RowCount(), 1);
    EXPECT_EQ(f->Tooth(), 12);
    EXPECT_EQ(f->Frame(), ToothFrame(12));
    EXPECT_EQ(f->DiaE->text(), QStringLiteral("Кариес"));
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_P(StandardPickTest, ServiceAndSubDivisionFiltersAndTheTariffCaption)
{
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (11, 'Стоматология'), (12, 'Хирургия'), "
         "(13, 'Отделение 1')");
    // Crown gets service 11 and sub-division 13, Fill gets service 12 and no sub-division. Either
    // filter alone must therefore leave only Crown.
    Exec("update JOBS set JOB_DIS_NO = 11, JOB_DIP_NO = 13 where JOB_NO = :J",
         {{QStringLiteral("J"), Crown}});
    Exec("update JOBS set JOB_DIS_NO = 12 where JOB_NO = :J", {{QStringLiteral("J"), Fill}});
    TJobsSemForm* f = TJobsSemForm::Open(*Db(), Course, nullptr);
    f->Activate();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Выбор услуг по тарифу: Основной"));
    f->ModeCB->setCurrentIndex(2);
    ASSERT_EQ(f->RowCount(), 2);

    // One picker of divisions and rooms gives the service, division, sub-division and room.
    TScriptedModalRunner runner;
    TScriptedPickers pickers;
    // The answer has to be queued before the button is clicked, since the click asks for it at
    // once.
    pickers.QueueOk({{QStringLiteral("DIS_NO"), 11},
                     {QStringLiteral("DIV_NO"), 0},
                     {QStringLiteral("DIP_NO"), 13},
                     {QStringLiteral("CAB_NO"), 0}});
    f->DivSelBtn->click();
    EXPECT_TRUE(runner.ShownNames().isEmpty()) << "no second picker";
    ASSERT_EQ(pickers.Requests().size(), 1);
    EXPECT_EQ(pickers.Requests()[0].Picker, TLibPicker::Cabinet);
    EXPECT_EQ(f->DisE->text(), QStringLiteral("Стоматология"));
    EXPECT_EQ(f->DipE->text(), QStringLiteral("Отделение 1"));
    EXPECT_EQ(f->RowCount(), 2); // nothing ticked yet
    f->ByDisChk->setChecked(true);
    EXPECT_EQ(f->RowCount(), 1);
    // The first filter is cleared so that the next count depends on the sub-division alone.
    f->ByDisChk->setChecked(false);
    f->ByDipChk->setChecked(true);
    EXPECT_EQ(f->RowCount(), 1);
    EXPECT_EQ(f->JobsGrid->item(0, 1)->text(), QStringLiteral("Коронка"));
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_P(StandardPickTest, ClosingFreesTheWindow)
{
    // QPointer turns null when the window is destroyed, so the test can ask about it afterwards,
    // which a plain pointer would not allow.
    QPointer<TJobsSemForm> first = TJobsSemForm::Open(*Db(), Course, nullptr);
    TJobsSemForm* second = TJobsSemForm::Open(*Db(), Course, nullptr);
    // Opening the second window has only scheduled the first for deletion; this call carries it
    // out. Instance() must still give the second window after the first one is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()); // the earlier window went away
    EXPECT_EQ(TJobsSemForm::Instance(), second);
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TJobsSemForm::Instance(), nullptr);
}

} // namespace

KV_INSTANTIATE_ENGINES(StandardPickTest);
