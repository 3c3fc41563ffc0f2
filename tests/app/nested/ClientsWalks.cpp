// The client-side windows that write before their OK and can open a child editor that commits:
// the contract editor (service lines; a new organisation from its picker), the staff member card
// (employment records; a new settlement from its city picker), the contact editor (the row posted
// for a template; a new organisation from its picker) and the organisation card (a member taken
// from its tab; a payment stored by its editor, or for a new card a superior organisation made in
// the picker).
#include "../NestedWalk.h"

#include "clients/orgs/OrgsData.h"
#include "clients/orgs/OrgsForms.h"
#include "clients/staff/StaffCard.h"
#include "contracts/Dog.h"
#include "contracts/EditorParts.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/DictForm.h"
#include "finance/PsaForm.h"
#include "scheduling/contacts/ContactForm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using QB = QMessageBox::StandardButton;

// Keys are passed about as double, which holds whole numbers exactly up to 2^53. Drawing them from
// the sequence keeps a row inserted by a walk apart from other rows numbered by the same sequence.
double NextKey(const char* sequence)
{
    return double(RequireMainDatabase().NextSequenceValue(QLatin1String(sequence)));
}

// The statement must name its key :K.
int CountOf(const QString& sql, double key)
{
    return SelectInt(sql, {{QStringLiteral("K"), key}});
}

// The same count through a given connection. Asked of a second connection, it sees only what has
// been committed, which is how the walks prove a child's commit. The first row is read without an
// Eof test, so the statement must always return one, as count(*) does.
int CountOn(TDatabase& db, const QString& sql, double key)
{
    TQuery q(&db);
    q.SetSql(sql);
    q.SetParam(QStringLiteral("K"), key);
    q.Open();
    return q.Fields(0).AsInteger();
}

// A name no earlier case used.
QString Fresh(const char* stem)
{
    // One counter serves all stems, so a number is not reused within the run: "Заказчик " may get
    // 1 and "Посёлок " then 2. The checks count rows by name and rely on this.
    static int n = 0;
    return QString::fromUtf8(stem) + QString::number(++n);
}

// The organisation picker that opens next: "Новая..." with a card confirmed by OK, which commits;
// the new organisation is picked.
void QueueNewOrganisation(TNestedWalkContext& ctx, const QString& name)
{
    // The script runs after this function has returned, so the name is captured by value; ctx is
    // captured by reference and must still exist when the picker opens. The same holds for the
    // card's script inside.
    ctx.Runner.Queue([&ctx, name](QDialog* d) {
        auto* picker = qobject_cast<TOrgSelForm*>(d);
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return 2;
        // The answer and the card's script are queued before NewOrg is called, because the
        // question and the card both come up inside that call.
        ctx.Dialogs.QueueAnswer(QB::Yes); // the reminder to look for it first
        ctx.Runner.Queue([name](QDialog* c) {
            auto* card = qobject_cast<TOrgForm*>(c);
            EXPECT_NE(card, nullptr);
            if (!card)
                return 2;
            card->NameE->setText(name);
            card->OKBtn->click();
            return 0;
        });
        EXPECT_TRUE(picker->NewOrg());
        // 1 accepts the picker, so the window that opened it receives the new organisation. The 2
        // returned above marks a window of the wrong class, already reported by the EXPECT.
        return 1;
    });
}

// Counts by name alone, so it is exact only for names made by Fresh: 1 means the organisation was
// stored once, 0 that it was not stored.
int Organisations(const QString& name)
{
    return SelectInt(QStringLiteral("select count(*) from ORGANIZATIONS where ORG_NAME = :Name"),
                     {{QStringLiteral("Name"), name}});
}

// --- the contract
// ----------------------------------------------------------------------------------

QString& ContractOrg()
{
    // The walk's lambdas capture nothing, so the name passes from the one that opens the window to
    // the one that checks the tables through this static. It is valid until the next walk sets it;
    // StaffTown, ContactOrg and SuperiorOrg work the same way.
    static QString name;
    return name;
}

int ContractLines(double key)
{
    return CountOf(QStringLiteral("select count(*) from ORDJOB where OJB_CNT_NO = :K"), key);
}

// The parts in order: store a contract and return its key; walk the window and return the key it
// showed; check the tables after OK or Cancel; the table's name; what another connection sees
// after the child's commit; a line added by that connection; what must remain after it.
KV_NESTED_WALK(
    "Договор",
    [](TNestedWalkContext&) {
        const double key = NextKey("CNT_NO_SEQ");
        // The sum of 1000 has to agree with the line inserted next, price 1000 x quantity 1 x
        // factor 1, because the check after the walk compares the stored sum with the lines.
        ExecSqlText(QStringLiteral("insert into CONTRACTS (CNT_NO, CNT_NUMBER, CNT_DATE, CNT_TYPE, "
                                   "CNT_TARIFF_NO, CNT_CRN_NO, CNT_SUMPAY, CNT_ORG_NO, CNT_PER_NO) "
                                   "values (:K, 'Д-1', :D, 1, 1, 100, 1000, 0, 61)"),
                    {{QStringLiteral("K"), key},
                     {QStringLiteral("D"), QDateTime(QDate::currentDate(), QTime(0, 0))}});
        ExecSqlText(
            QStringLiteral("insert into ORDJOB (OJB_NO, OJB_CNT_NO, OJB_ORD_NO, OJB_PAT_NO, "
                           "OJB_JOB_NO, OJB_TRF_NO, OJB_JOB_PRC, OJB_JOB_QNT, OJB_JOB_KO) "
                           "values (:L, :K, 0, 61, 201, 1, 1000, 1, 1)"),
            {{QStringLiteral("L"), NextKey("OJB_NO_SEQ")}, {QStringLiteral("K"), key}});
        return key;
    },
    [](TNestedWalkContext& ctx, double key, bool) {
        TServiceSetRow row;
        row.Name = QStringLiteral("Осмотр");
        row.Quantity = 2;
        row.JobNo = 201;
        // The registration is global, so the former picker is kept and put back after the window
        // closes. The early return in the script leaves only the script, not this lambda, so the
        // restoring call is still reached.
        const TServiceSetPicker previous =
            RegisterServiceSetPicker([row](const TServiceSetRequest&, QList<TServiceSetRow>& rows) {
                // Replaces the list instead of appending to it, so a second call again yields one
                // row.
                rows = {row};
                return true;
            });
        ContractOrg() = Fresh("Заказчик ");
        double shown = key;
        ctx.Runner.Queue([&ctx, &shown](QDialog* d) {
            auto* dog = qobject_cast<TDogForm*>(d);
            EXPECT_NE(dog, nullptr);
            if (!dog)
                return 2;
            // A new contract gets its number in the window, so the key to check is taken from
            // there; for a stored one it is the key passed in.
            shown = dog->CntNo();
            // setCurrentIndex does not emit activated, which Qt sends only for a choice made by
            // the user. It is emitted by hand so that the form reacts as it would to a real
            // choice.
            const int tariff = dog->TarDBC->findData(1.0);
            dog->TarDBC->setCurrentIndex(tariff);
            Q_EMIT dog->TarDBC->activated(tariff);
            // This line is written before the organisation is made, so the organisation's commit
            // stores it as well. On a stored contract it therefore survives Cancel.
            EXPECT_EQ(dog->InsSetBtnClick(), 1);
            // Queued right before the click, because the picker opens inside OrgSelBtnClick and
            // takes the next script.
            QueueNewOrganisation(ctx, ContractOrg());
            dog->OrgSelBtnClick();
            EXPECT_EQ(dog->OrgE->text(), ContractOrg());
            // This line comes too late for that commit, so it is what tells OK from Cancel: a
            // stored contract that began with one line ends with 3 or with 2.
            EXPECT_EQ(dog->InsSetBtnClick(), 1); // after the child's commit
            EndWalkWindow(ctx, dog, shown, dog->OKBtn, dog->CancelBtn);
            return 0;
        });
        // The window, the picker and the organisation card all run inside this call, so the
        // captured locals are still alive and the shown key is final when it returns.
        OpenRecordWindow(RecordForm::Dog, key);
        RegisterServiceSetPicker(previous);
        return shown;
    },
    [](TNestedWalkContext&, double key, bool wasNew, bool ok) {
        EXPECT_EQ(Organisations(ContractOrg()), 1) << "the organisation confirmed stays";
        EXPECT_EQ(CountOf(QStringLiteral("select count(*) from CONTRACTS where CNT_NO = :K"), key),
                  wasNew && !ok ? 0 : 1);
        // OK keeps every line; Cancel on a new contract none, on a stored one those written
        // before the organisation's commit.
        EXPECT_EQ(ContractLines(key), ok ? (wasNew ? 2 : 3) : (wasNew ? 0 : 2));
        // A new contract left by Cancel has neither a row nor lines, so there is no sum to
        // compare.
        if (wasNew && !ok)
            return;
        // The database does the subtraction, and half a hundredth is allowed for rounding. The
        // inner sum would be null without lines, but the cases that get here have two or three.
        EXPECT_NEAR(SelectFloat(QStringLiteral("select CNT_SUMPAY - (select sum(OJB_JOB_PRC * "
                                               "OJB_JOB_QNT * OJB_JOB_KO) from ORDJOB where "
                                               "OJB_CNT_NO = :K) from CONTRACTS where CNT_NO = :K"),
                                {{QStringLiteral("K"), key}}),
                    0, 0.005)
            << "the stored sum equals the stored lines";
    },
    "CONTRACTS",
    // The organisation's commit stored the contract (a new one whole, with it) and the line
    // written before it.
    [](TDatabase& other, double key, bool wasNew) {
        // A key of 0 would mean that the walk never learnt the contract's number; the counts below
        // would then say nothing about it, so the check stops here.
        ASSERT_NE(key, 0);
        EXPECT_EQ(CountOn(other, QStringLiteral("select count(*) from CONTRACTS where CNT_NO = :K"),
                          key),
                  1);
        // A new contract shows the one line written before the organisation. A stored one shows
        // that line and the one it began with; the line added after the commit is not among them.
        EXPECT_EQ(CountOn(other, QStringLiteral("select count(*) from ORDJOB where OJB_CNT_NO = :K"),
                          key),
                  wasNew ? 1 : 2);
    },
    // Another workstation adds 7 x service 201 at no price (the stored sum stays the lines').
    [](TDatabase& other, double key) {
        // The line adds 0 x 7 x 1 = 0 to the sum. The quantity 7 is its mark, since no other line
        // of the walk has it, and the last check finds it by that. Its key is drawn on the other
        // connection too.
        ExecSqlTextOn(QStringLiteral("insert into ORDJOB (OJB_NO, OJB_CNT_NO, OJB_ORD_NO, "
                                     "OJB_PAT_NO, OJB_JOB_NO, OJB_TRF_NO, OJB_JOB_PRC, "
                                     "OJB_JOB_QNT, OJB_JOB_KO) values (:L, :K, 0, 61, 201, 1, 0, "
                                     "7, 1)"),
                      &other,
                      {{QStringLiteral("L"), double(NewTableKeyOn(other, 141))},
                       {QStringLiteral("K"), key}});
    },
    [](TNestedWalkContext&, double key, bool wasNew) {
        // Here a new contract is expected to remain after Cancel, unlike in the plain Cancel case
        // above, since it now carries a line of another workstation.
        EXPECT_EQ(CountOf(QStringLiteral("select count(*) from CONTRACTS where CNT_NO = :K"), key),
                  1);
        // For a new contract, the line the child's commit stored and the other workstation's; for
        // a stored one, the line it began with as well. The line written after the commit is gone.
        EXPECT_EQ(ContractLines(key), wasNew ? 2 : 3);
        EXPECT_EQ(CountOf(QStringLiteral("select count(*) from ORDJOB where OJB_CNT_NO = :K and "
                                         "OJB_JOB_QNT = 7"),
                          key),
                  1);
    });

// --- the staff member card
// --------------------------------------------------------------------------

QString& StaffTown()
{
    static QString name;
    return name;
}

// Builds the script for one employment record, confirmed by OK. Only the pointer to the place is
// captured, so the text must outlive the queue; the callers pass string literals.
TScriptedModalRunner::TScript NewWork(const char* place)
{
    return [place](QDialog* d) {
        auto* w = qobject_cast<TWorkPerForm*>(d);
        EXPECT_NE(w, nullptr);
        if (!w)
            return 2;
        // setText does not emit textEdited, so the signal is sent by hand for each field and the
        // form takes the text as typed by the user.
        for (auto [edit, text] : {std::pair{w->StrE, QStringLiteral("01.02.2010")},
                                  std::pair{w->FinE, QStringLiteral("01.02.2012")},
                                  std::pair{w->PlaceE, QString::fromUtf8(place)}}) {
            edit->setText(text);
            Q_EMIT edit->textEdited(text); // as typed
        }
        w->OKBtn->click();
        return 0;
    };
}

// Counts a person's employment rows, or only those with the given place. A null place means all of
// them.
int Works(double perNo, const char* place = nullptr)
{
    QString sql = QStringLiteral("select count(*) from WORKS where WRK_PER_NO = :K");
    QVariantMap params{{QStringLiteral("K"), perNo}};
    // The condition and its parameter are added together, so the statement is never given a value
    // it does not name.
    if (place) {
        sql += QStringLiteral(" and WRK_PLACE = :Place");
        params.insert(QStringLiteral("Place"), QString::fromUtf8(place));
    }
    return SelectInt(sql, params);
}

KV_NESTED_WALK(
    "Специалист",
    [](TNestedWalkContext&) {
        const double key = NextKey("PER_NO_SEQ");
        ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, "
                                   "PER_STAFF, PER_CLIENT) values (:K, 'Сидоров Сидор', "
                                   "'Сидоров', 'Персонал', 'Сотрудник')"),
                    {{QStringLiteral("K"), key}});
        // The person begins with one employment row, "Поликлиника"; the totals checked after the
        // walk include it.
        ExecSqlText(QStringLiteral("insert into WORKS (WRK_NO, WRK_PER_NO, WRK_STR, WRK_FIN, "
                                   "WRK_PLACE) values (:W, :K, :S, :F, 'Поликлиника')"),
                    {{QStringLiteral("W"), NextKey("WRK_NO_SEQ")},
                     {QStringLiteral("K"), key},
                     {QStringLiteral("S"), QDateTime(QDate(2001, 1, 1), QTime(0, 0))},
                     {QStringLiteral("F"), QDateTime(QDate(2005, 1, 1), QTime(0, 0))}});
        return key;
    },
    [](TNestedWalkContext& ctx, double key, bool) {
        StaffTown() = Fresh("Посёлок ");
        double shown = key;
        ctx.Runner.Queue([&ctx, &shown](QDialog* d) {
            auto* card = qobject_cast<TDoctorForm*>(d);
            EXPECT_NE(card, nullptr);
            if (!card)
                return 2;
            // A new person's number is known only to the card, so it is read from the card's own
            // data.
            shown = card->Udi().FieldByName(QStringLiteral("PER_NO")).AsFloat();
            // A new card opens with no surname and gets one here; the stored person keeps
            // "Сидоров".
            if (card->LasNameE->text().isEmpty())
                card->LasNameE->setText(QStringLiteral("Смирнов"));
            // The row written before the settlement's commit. Its script has to be queued before
            // the click, as the editor opens within InsertWorkClick.
            ctx.Runner.Queue(NewWork("Больница 1"));
            EXPECT_TRUE(card->InsertWorkClick());
            // The city picker's "Новый...", confirmed in the settlement's editor.
            ctx.Runner.Queue([&ctx](QDialog* p) {
                auto* picker = qobject_cast<TDictSelForm*>(p);
                EXPECT_NE(picker, nullptr);
                if (!picker)
                    return 2;
                // Queued from inside the picker's script, so that it is next in line when
                // PickerInsert opens the settlement's editor.
                ctx.Runner.Queue([](QDialog* e) {
                    // The editor is known here only as a QDialog, so its field is looked up by
                    // object name. If the field is missing that is reported, and the script still
                    // goes on to click OK.
                    if (auto* name = e->findChild<QLineEdit*>(QStringLiteral("SETT_NAMEE"))) {
                        name->setText(StaffTown());
                        Q_EMIT name->textEdited(StaffTown());
                    } else
                        ADD_FAILURE() << "no settlement name";
                    e->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
                    return 0;
                });
                EXPECT_TRUE(picker->Panel->PickerInsert());
                // Accepting the picker hands the new settlement to the card, which the comparison
                // with CityE confirms.
                return int(QDialog::Accepted);
            });
            card->findChild<QPushButton*>(QStringLiteral("CityBtn"))->click();
            EXPECT_EQ(card->CityE->text(), StaffTown());
            // The row written after the settlement's commit, which only OK may keep.
            ctx.Runner.Queue(NewWork("Больница 2"));
            EXPECT_TRUE(card->InsertWorkClick());
            EndWalkWindow(ctx, card, shown, card->OKBtn, card->CancelBtn);
            return 0;
        });
        OpenRecordWindow(RecordForm::Doctor, key);
        return shown;
    },
    [](TNestedWalkContext&, double key, bool wasNew, bool ok) {
        // Expected after Cancel too: the settlement was committed by its own editor and does not
        // depend on how the card ends.
        EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from SETTLEMENTS where SETT_NAME = "
                                           ":Name"),
                            {{QStringLiteral("Name"), StaffTown()}}),
                  1)
            << "the settlement confirmed stays";
        EXPECT_EQ(CountOf(QStringLiteral("select count(*) from PERSONS where PER_NO = :K"), key),
                  wasNew && !ok ? 0 : 1);
        // OK on a stored person gives 1 + 2 = 3 rows. Cancel leaves 2, "Поликлиника" and "Больница
        // 1". A new person has 2 after OK and none after Cancel.
        EXPECT_EQ(Works(key), ok ? (wasNew ? 2 : 3) : (wasNew ? 0 : 2));
        // The total alone would also pass if the wrong row were kept, so the rows before and after
        // the commit are counted by place as well.
        EXPECT_EQ(Works(key, "Больница 1"), wasNew && !ok ? 0 : 1);
        EXPECT_EQ(Works(key, "Больница 2"), ok ? 1 : 0);
        // OK stores the settlement chosen, a card shown again after a refused OK included.
        if (ok) {
            EXPECT_EQ(SelectStr(QStringLiteral("select PER_SETT_NAME from PERSONS where PER_NO = "
                                               ":K"),
                                {{QStringLiteral("K"), key}}),
                      StaffTown());
        }
    },
    "PERSONS",
    // The settlement's commit stored the person (a new one whole, with it) and the employment
    // row written before it.
    [](TDatabase& other, double key, bool) {
        ASSERT_NE(key, 0);
        EXPECT_EQ(CountOn(other, QStringLiteral("select count(*) from PERSONS where PER_NO = :K"),
                          key),
                  1);
        // Counted by place and not in total, so the answer is 1 for a new person and a stored one
        // alike.
        EXPECT_EQ(CountOn(other, QStringLiteral("select count(*) from WORKS where WRK_PER_NO = :K "
                                                "and WRK_PLACE = 'Больница 1'"),
                          key),
                  1);
    },
    // Another workstation adds an employment row.
    [](TDatabase& other, double key) {
        ExecSqlTextOn(QStringLiteral("insert into WORKS (WRK_NO, WRK_PER_NO, WRK_STR, WRK_FIN, "
                                     "WRK_PLACE) values (:W, :K, :S, :F, 'Больница 3')"),
                      &other,
                      {{QStringLiteral("W"), double(other.NextSequenceValue(QStringLiteral(
                                                 "WRK_NO_SEQ")))},
                       {QStringLiteral("K"), key},
                       {QStringLiteral("S"), QDateTime(QDate(2013, 1, 1), QTime(0, 0))},
                       {QStringLiteral("F"), QDateTime(QDate(2014, 1, 1), QTime(0, 0))}});
    },
    [](TNestedWalkContext&, double key, bool) {
        // The person stays even when new, with the row the settlement's commit stored and the row
        // the other workstation added.
        EXPECT_EQ(CountOf(QStringLiteral("select count(*) from PERSONS where PER_NO = :K"), key), 1);
        EXPECT_EQ(Works(key, "Больница 1"), 1);
        EXPECT_EQ(Works(key, "Больница 3"), 1);
    });

// --- the contact
// ----------------------------------------------------------------------------------

QString& ContactOrg()
{
    static QString name;
    return name;
}

KV_NESTED_WALK(
    "Событие / Документ",
    [](TNestedWalkContext&) {
        const double key = NextKey("VIS_NO_SEQ");
        const QDateTime start(QDate::currentDate(), QTime(10, 0));
        // The contact lasts from 10:00 to 10:30 (1800 seconds) and starts with organisation 0.
        // That is why the check after Cancel expects no row joined to the new organisation.
        ExecSqlText(QStringLiteral("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_STA_NO, "
                                   "VIS_DATE_PS, VIS_DATE_PF, VIS_DOC_NO, VIS_PAT_NO, VIS_ORG_NO, "
                                   "VIS_OPE_NO, VIS_AUT_NO, VIS_ALARM, VIS_MINU_RE, VIS_SOURCE) "
                                   "values (:K, 121, 0, :S, :F, 62, 61, 0, 62, 62, 0, 0, "
                                   "'Звонок')"),
                    {{QStringLiteral("K"), key},
                     {QStringLiteral("S"), start},
                     {QStringLiteral("F"), start.addSecs(1800)}});
        return key;
    },
    [](TNestedWalkContext& ctx, double key, bool) {
        ContactOrg() = Fresh("Партнёр ");
        // It has to stay alive while the window runs, so it is a local of this lambda and not of
        // the script.
        TScriptedPickers pickers;
        pickers.QueueCancel(); // the template picker, after a new row is posted
        double shown = key;
        ctx.Runner.Queue([&ctx, &shown](QDialog* d) {
            auto* f = qobject_cast<TContactForm*>(d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return 2;
            // A new contact opens with no type chosen. Type 121 is taken, or the first in the list
            // if 121 is not there; activated is emitted by hand because setCurrentIndex does not
            // send it.
            if (f->TypeCB->currentIndex() < 0) {
                const int type = f->TypeCB->findData(121);
                f->TypeCB->setCurrentIndex(type >= 0 ? type : 0);
                Q_EMIT f->TypeCB->activated(f->TypeCB->currentIndex());
            }
            f->SourceE->setPlainText(QStringLiteral("Согласовать акт"));
            f->TemplateBtn->click();
            // Read only after the template button, which posts a new contact's row; the other
            // walks can take the number as soon as their window opens.
            shown = f->IdE->text().toDouble();
            QueueNewOrganisation(ctx, ContactOrg());
            f->OrgBtnClick();
            EXPECT_EQ(f->OrgE->text(), ContactOrg());
            EndWalkWindow(ctx, f, shown, f->OKBtn, f->CancelBtn);
            return 0;
        });
        OpenRecordWindow(RecordForm::Contact, key);
        // Proves that the template picker really was asked for. Otherwise its queued cancel would
        // be left over and the row might not have been posted before the organisation's commit.
        EXPECT_TRUE(pickers.AllUsed());
        return shown;
    },
    [](TNestedWalkContext&, double key, bool wasNew, bool ok) {
        EXPECT_EQ(Organisations(ContactOrg()), 1) << "the organisation confirmed stays";
        EXPECT_EQ(CountOf(QStringLiteral("select count(*) from VISITS where VIS_NO = :K"), key),
                  wasNew && !ok ? 0 : 1);
        // The row of a new contact is gone after Cancel, so there is no organisation left to look
        // at.
        if (wasNew && !ok)
            return;
        // OK stores the organisation chosen; Cancel leaves the stored contact as it was.
        EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from VISITS V, ORGANIZATIONS O where "
                                           "V.VIS_NO = :K and V.VIS_ORG_NO = O.ORG_NO and "
                                           "O.ORG_NAME = :Name"),
                            {{QStringLiteral("K"), key}, {QStringLiteral("Name"), ContactOrg()}}),
                  ok ? 1 : 0);
    },
    // The organisation's commit stored the contact posted for the template (the contact has no
    // lines another workstation could add to).
    "VISITS",
    [](TDatabase& other, double key, bool) {
        ASSERT_NE(key, 0);
        EXPECT_EQ(CountOn(other, QStringLiteral("select count(*) from VISITS where VIS_NO = :K"),
                          key),
                  1);
    });

// --- the organisation card
// ---------------------------------------------------------------------------

// Client 61's organisation before the walk, the superior organisation a new card makes.
double& MemberOrgBefore()
{
    // Written by the walk before the window opens and read by the check, which expects client 61
    // back in this organisation after Cancel on a new card.
    static double org = 0;
    return org;
}

QString& SuperiorOrg()
{
    static QString name;
    return name;
}

KV_NESTED_WALK(
    "Организация",
    [](TNestedWalkContext&) {
        const double key = NextKey("ORG_NO_SEQ");
        // Both balances start at 0, in agreement with an organisation that has no payments yet;
        // the check later compares the rouble balance with OrgBalance.
        ExecSqlText(QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME, ORG_TYPE, "
                                   "ORG_PMT_NO, ORG_SALDO_RUB, ORG_SALDO_USD) values (:K, :Name, "
                                   "'ORG', 120, 0, 0)"),
                    {{QStringLiteral("K"), key}, {QStringLiteral("Name"), Fresh("Фирма ")}});
        return key;
    },
    [](TNestedWalkContext& ctx, double key, bool) {
        // Read again on each walk, because an earlier one that kept its changes leaves client 61
        // in that walk's organisation.
        MemberOrgBefore() =
            SelectFloat(QStringLiteral("select PER_OWN_ORG_NO from PERSONS where PER_NO = 61"));
        SuperiorOrg() = Fresh("Холдинг ");
        NewOrgName() = Fresh("Новая фирма ");
        double shown = key;
        ctx.Runner.Queue([&ctx, &shown](QDialog* d) {
            auto* card = qobject_cast<TOrgForm*>(d);
            EXPECT_NE(card, nullptr);
            if (!card)
                return 2;
            shown = card->OrgNo();
            // The change made before any child opens: the member moves to this organisation, and
            // the commits that follow carry the move with them.
            EXPECT_TRUE(card->IncludeMember(61));
            // Only a card with Tag 1 makes a superior organisation, so a stored card has the
            // payment as its one committing child. The check asks for the superior organisation
            // only when the card was new.
            if (card->Tag == 1) {
                // "Выбор вышестоящей ": a new organisation made in the picker.
                QueueNewOrganisation(ctx, SuperiorOrg());
                // The button is found by its tooltip, which must match to the letter, trailing
                // space included. If none matches, the picker does not open and the comparison of
                // UpOrgE below fails.
                for (QPushButton* b : card->findChildren<QPushButton*>())
                    if (b->toolTip() == QStringLiteral("Выбор вышестоящей "))
                        b->click();
                EXPECT_EQ(card->UpOrgE->text(), SuperiorOrg());
            }
            // A payment stored in its own editor: a new organisation left by Cancel is then
            // kept as the payment's organisation.
            ctx.Runner.Queue([](QDialog* e) {
                auto* psa = qobject_cast<TPsaForm*>(e);
                EXPECT_NE(psa, nullptr);
                if (!psa)
                    return 2;
                // The type is picked by its data and announced through activated, as a user's
                // choice would be.
                psa->TypeCB->setCurrentIndex(psa->TypeCB->findData(QStringLiteral("D")));
                Q_EMIT psa->TypeCB->activated(psa->TypeCB->currentIndex());
                // Only an unset payment method is filled in. findData returns -1 when 120 is not
                // listed, and max turns that into the first entry.
                if (psa->PmtCB->currentIndex() < 0)
                    psa->PmtCB->setCurrentIndex(std::max(0, psa->PmtCB->findData(120.0)));
                if (psa->PaytNameE->text().trimmed().isEmpty())
                    psa->PaytNameE->setText(QStringLiteral("Оплата"));
                if (psa->UsdRateE->text().toDouble() <= 0)
                    psa->UsdRateE->setText(QStringLiteral("90"));
                // The sum is typed last, after the type, method and rate are in place, and
                // textEdited is sent by hand because setText does not emit it.
                psa->SumDebE->setText(QStringLiteral("500"));
                Q_EMIT psa->SumDebE->textEdited(psa->SumDebE->text());
                psa->OKBtn->click();
                return 0;
            });
            EXPECT_TRUE(card->AddPayment()) << ctx.Dialogs.ShownTexts().join(u'|').toStdString();
            // The function queues the answer to the card's question about leaving. It is passed
            // in, not called here, so that no answer is left waiting if the question does not
            // come; the other three walks pass none.
            EndWalkWindow(ctx, card, shown, card->OKBtn, card->CancelBtn, [&ctx] {
                ctx.Dialogs.QueueAnswer(QB::Yes); // leave without storing
            });
            return 0;
        });
        OpenRecordWindow(RecordForm::Org, key);
        return shown;
    },
    [](TNestedWalkContext&, double key, bool wasNew, bool ok) {
        if (wasNew) {
            EXPECT_EQ(Organisations(SuperiorOrg()), 1) << "the organisation confirmed stays";
        }
        // A new organisation left by Cancel stays as its stored payment's organisation, without
        // the superior organisation its card chose.
        EXPECT_EQ(
            CountOf(QStringLiteral("select count(*) from ORGANIZATIONS where ORG_NO = :K"), key), 1);
        // The superior organisation was chosen in a card that was then cancelled, so the row kept
        // for the payment must not refer to it. coalesce makes a null reference count as 0.
        if (wasNew && !ok) {
            EXPECT_EQ(SelectFloat(QStringLiteral("select coalesce(ORG_ORG_NO, 0) from "
                                                 "ORGANIZATIONS where ORG_NO = :K"),
                                  {{QStringLiteral("K"), key}}),
                      0);
        }
        // The member taken from the tab belongs to the organisation, unless a new one was left by
        // Cancel: then it belongs where it did before.
        EXPECT_EQ(SelectFloat(QStringLiteral("select PER_OWN_ORG_NO from PERSONS where PER_NO = "
                                             "61")),
                  wasNew && !ok ? MemberOrgBefore() : key);
        // Exactly one: the payment survives Cancel, and OK on the card does not store it a second
        // time.
        EXPECT_EQ(
            CountOf(QStringLiteral("select count(*) from PATSALDO where PSA_ORG_NO = :K"), key), 1);
        const TOrgBalance b = OrgBalance(key);
        // Compared with the balance OrgBalance works out for the organisation and not with a fixed
        // 500, so the check holds for OK and Cancel alike.
        EXPECT_NEAR(SelectFloat(QStringLiteral("select ORG_SALDO_RUB from ORGANIZATIONS where "
                                               "ORG_NO = :K"),
                                {{QStringLiteral("K"), key}}),
                    b.Rub, 0.005)
            << "the stored balance follows the stored payments";
    },
    // The payment's commit stored the organisation (a new one whole, with it) and the payment (an
    // organisation has no lines another workstation could add to).
    "ORGANIZATIONS",
    [](TDatabase& other, double key, bool) {
        ASSERT_NE(key, 0);
        EXPECT_EQ(CountOn(other,
                          QStringLiteral("select count(*) from ORGANIZATIONS where ORG_NO = :K"),
                          key),
                  1);
        // Seeing the payment from another connection shows that its editor committed it, and did
        // not leave it in the card's open transaction.
        EXPECT_EQ(CountOn(other,
                          QStringLiteral("select count(*) from PATSALDO where PSA_ORG_NO = :K"),
                          key),
                  1);
    });

} // namespace
