// The course windows and the food order editor walked by the nested editors' table test. Each
// writes lines before its OK and opens a child that commits the open transaction: the course
// window its card entry editor (the real one, confirmed with OK), the food order "Выполнить
// выбр.". After every case the course's stored totals equal its stored lines (OrphanRows), and
// the course is free for everyone.
#include "NestedWalk.h"

#include "clients/card/PatCardCourses.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "courses/food/Ore.h"
#include "courses/window/OrdWindow.h"
#include "records/cards/OrvNote.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// The title of the card entry the current case stores (one per case, so that an entry left with
// no course is still found).
QString& EntryTitle()
{
    static QString title;
    return title;
}

int CountOf(const char* sql, double key)
{
    return SelectInt(QString::fromUtf8(sql), {{QStringLiteral("No"), key}});
}

// A stored course (or food order, by its type) of client 61, specialist 62, tariff 1, payment
// method 120, with no lines.
double StoredCourse(int type)
{
    const double key =
        double(RequireMainDatabase().NextSequenceValue(QStringLiteral("ORD_NO_SEQ")));
    ExecSqlText(QStringLiteral("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_DOC2_NO, "
                               "ORD_TRF_NO, ORD_CRN_NO, ORD_PMT_NO, ORD_ARGENCY_FACTOR, "
                               "ORD_INC_STFS, ORD_TYPE, ORD_STRT) values (:No, :Pat, 62, 62, 1, "
                               "100, 120, 1, 0, :Type, :Strt)"),
                {{QStringLiteral("No"), key},
                 {QStringLiteral("Pat"), type == 101 ? 61 : 0},
                 {QStringLiteral("Type"), type},
                 {QStringLiteral("Strt"), QDateTime(QDate::currentDate(), QTime(9, 0))}});
    return key;
}

// What must hold of the course's mark after any case.
void ExpectCourseFree(double key)
{
    EXPECT_EQ(CountOf("select COUNT(*) from USERS where USE_ORD_NO_RUN = :No", key), 0);
}

void AddServiceA(TOrdWindowForm* f)
{
    f->CodeG->setItem(0, 0, new QTableWidgetItem(QStringLiteral("A")));
    f->CodeG->setItem(0, 1, new QTableWidgetItem(QStringLiteral("1")));
    EXPECT_TRUE(f->AddByCodesClick());
}

// OK, or Cancel with "Выйти без сохранения изменений?" answered Yes, as the case asks.
template <class TForm> void End(TNestedWalkContext& ctx, TForm* f)
{
    EndWalkWindow(ctx, f, f->Dm().OrdNo(), f->OKBtn, f->CancelBtn,
                  [&ctx] { ctx.Dialogs.QueueAnswer(QMessageBox::Yes); });
}

double On(TDatabase& db, const QString& sql, double key)
{
    TQuery q(&db);
    q.SetSql(sql);
    q.SetParam(QStringLiteral("No"), key);
    q.SetParam(QStringLiteral("Title"), EntryTitle());
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsFloat();
}

// What the child's commit stored, as another workstation reads it: the course (a new one posted
// for the commit) with its first line, and the card entry when the child was one.
void CourseCommitted(TDatabase& other, double key, bool withEntry)
{
    ASSERT_NE(key, 0);
    EXPECT_EQ(On(other, QStringLiteral("select count(*) from ORDERS where ORD_NO = :No"), key), 1);
    EXPECT_EQ(On(other, QStringLiteral("select count(*) from ORDJOB where OJB_ORD_NO = :No"), key),
              1);
    if (withEntry) {
        EXPECT_EQ(On(other, QStringLiteral("select count(*) from NOTES where NOTE_ORD_NO = :No and "
                                           "NOTE_TITLE = :Title"),
                     key),
                  1);
    }
}

// Another workstation adds a line of 7 x service 201 at no price (the stored totals stay those of
// the lines) to the course.
void OtherAddsService(TDatabase& other, double key)
{
    ExecSqlTextOn(QStringLiteral("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, "
                                 "OJB_TRF_NO, OJB_JOB_PRC, OJB_JOB_QNT, OJB_JOB_KO) values (:L, "
                                 ":No, 61, 201, 1, 0, 7, 1)"),
                  &other,
                  {{QStringLiteral("L"), double(NewTableKeyOn(other, 141))},
                   {QStringLiteral("No"), key}});
}

// After a Cancel that followed the other workstation's line: the course stands with the line its
// child's commit stored and the other workstation's line.
void KeptWithOtherService(double key)
{
    TDatabase& db = RequireMainDatabase();
    EXPECT_EQ(On(db, QStringLiteral("select count(*) from ORDERS where ORD_NO = :No"), key), 1);
    EXPECT_EQ(On(db, QStringLiteral("select count(*) from ORDJOB where OJB_ORD_NO = :No and "
                                    "OJB_JOB_QNT = 7"),
                 key),
              1);
    EXPECT_GE(On(db, QStringLiteral("select count(*) from ORDJOB where OJB_ORD_NO = :No"), key), 2);
    ExpectCourseFree(key);
}

} // namespace

// The general course window: service "A" (1000) written, a card entry stored through its editor,
// "A" again, then OK or Cancel. The entry's store keeps the first line with the course's totals;
// a new course's Cancel keeps the row as the entry's course with no lines; the entry is one of
// the client's records ("Z").
KV_NESTED_WALK(
    "Курс лечения", [](TNestedWalkContext&) { return StoredCourse(101); },
    [](TNestedWalkContext& ctx, double key, bool ok) {
        if (key == 0) {
            TCardCourseHandOver h;
            h.Set = true;
            h.PerNo = 61;
            h.DocNo = 62;
            h.Start = QDateTime(QDate::currentDate(), QTime(9, 30));
            CardCourseHandOver() = h;
        }
        static int cases = 0;
        EntryTitle() = QStringLiteral("Запись из курса %1").arg(++cases);
        double ordNo = key;
        ctx.Runner.Queue([&ctx, &ordNo](QDialog* d) {
            auto* f = static_cast<TOrdWindowForm*>(d);
            ordNo = f->Dm().OrdNo();
            AddServiceA(f);
            ctx.Runner.Queue([](QDialog* n) {
                auto* note = qobject_cast<TOrvNoteForm*>(n);
                EXPECT_NE(note, nullptr);
                if (!note)
                    return 2;
                note->TitleE->setText(EntryTitle());
                note->OKBtn->click();
                return 0;
            });
            f->LeftPC->setCurrentWidget(f->NoteTS);
            f->InsNoteClick();
            AddServiceA(f);
            End(ctx, f);
            return 0;
        });
        EXPECT_EQ(OpenRecordWindow(RecordForm::Orv, key), ok)
            << ctx.Dialogs.ShownTexts().join(u'|').toStdString();
        return ordNo;
    },
    [](TNestedWalkContext&, double key, bool wasNew, bool ok) {
        // A new course left by Cancel is removed; the card entry stays in the card, with no
        // course.
        const bool removed = wasNew && !ok;
        EXPECT_EQ(CountOf("select COUNT(*) from ORDERS where ORD_NO = :No", key), removed ? 0 : 1);
        EXPECT_EQ(CountOf("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No", key),
                  ok ? 2 : (wasNew ? 0 : 1));
        EXPECT_EQ(SelectStr(QStringLiteral("select NOTE_TYPE from NOTES where NOTE_TITLE = "
                                           ":Title and NOTE_PER_NO = 61"),
                            {{QStringLiteral("Title"), EntryTitle()}}),
                  QStringLiteral("Z"));
        EXPECT_EQ(SelectFloat(QStringLiteral("select coalesce(NOTE_ORD_NO, 0) from NOTES where "
                                             "NOTE_TITLE = :Title"),
                              {{QStringLiteral("Title"), EntryTitle()}}),
                  removed ? 0 : key);
        ExpectCourseFree(key);
    },
    "ORDERS", [](TDatabase& other, double key, bool) { CourseCommitted(other, key, true); },
    OtherAddsService, [](TNestedWalkContext&, double key, bool) { KeptWithOtherService(key); });

// The food order editor: dish "A" (1000) from the menu, "Выполнить выбр." on it (which stores
// the order's transaction at once), another dish, then OK or Cancel. The marked dish stays in a
// stored order with its totals; a new order's Cancel leaves nothing of it.
KV_NESTED_WALK(
    "Заказ - счет", [](TNestedWalkContext&) { return StoredCourse(106); },
    [](TNestedWalkContext& ctx, double key, bool ok) {
        double ordNo = key;
        ctx.Runner.Queue([&ctx, &ordNo](QDialog* d) {
            auto* f = static_cast<TOreForm*>(d);
            ordNo = f->Dm().OrdNo();
            if (f->Dm().OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0) {
                const int trf = f->TrfCB->findData(1.0);
                f->TrfCB->setCurrentIndex(trf);
                Q_EMIT f->TrfCB->activated(trf);
            }
            if (f->Dm().OrdNumber(QStringLiteral("ORD_PMT_NO")) == 0) {
                f->PmtCB->setCurrentIndex(f->PmtCB->findData(120.0));
                f->PmtChosen();
            }
            f->MenuRowClick(0);
            f->JobG->selectAll();
            f->DoneBtn->click();
            f->MenuRowClick(0);
            EXPECT_EQ(f->Dm().TabJobQuery().RecordCount(), 2);
            End(ctx, f);
            return 0;
        });
        EXPECT_EQ(OpenFoodOrder(key), ok) << ctx.Dialogs.ShownTexts().join(u'|').toStdString();
        return ordNo;
    },
    [](TNestedWalkContext&, double key, bool wasNew, bool ok) {
        const bool kept = ok || !wasNew;
        EXPECT_EQ(CountOf("select COUNT(*) from ORDERS where ORD_NO = :No", key), kept ? 1 : 0);
        EXPECT_EQ(CountOf("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No", key),
                  ok ? 2 : (wasNew ? 0 : 1));
        if (kept) {
            EXPECT_EQ(SelectFloat(QStringLiteral("select ORD_TOTAL_PAY from ORDERS where ORD_NO = "
                                                 ":No"),
                                  {{QStringLiteral("No"), key}}),
                      1000);
        }
        ExpectCourseFree(key);
    },
    "ORDERS", [](TDatabase& other, double key, bool) { CourseCommitted(other, key, false); },
    OtherAddsService, [](TNestedWalkContext&, double key, bool) { KeptWithOtherService(key); });
