// The records windows that write before their OK and open a child editor that commits: the card
// entry (its attachment written, then a value confirmed in the value editor) and the examination
// list (an addressee written, then a new organisation confirmed in the organisation picker).
#include "NestedWalk.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "records/cards/OrvNote.h"
#include "records/exams/LabListForm.h"
#include "records/exams/LabsForm.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

int CountOn(TDatabase& db, const char* sql, double key)
{
    TQuery q(&db);
    q.SetSql(QString::fromUtf8(sql));
    q.SetParam(QStringLiteral("K"), key);
    q.Open();
    return q.Fields(0).AsInteger();
}

int CountOf(const char* sql, double key)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QString::fromUtf8(sql));
    q.SetParam(QStringLiteral("K"), key);
    q.Open();
    return q.Fields(0).AsInteger();
}

QString TextOf(const char* sql, double key)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QString::fromUtf8(sql));
    q.SetParam(QStringLiteral("K"), key);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

void Run(const char* sql)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QString::fromUtf8(sql));
    q.ExecSql();
}

double NextKey(const char* sql)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QString::fromUtf8(sql));
    q.Open();
    return q.Fields(0).AsFloat() + 1;
}

// The parameter picker answers with one string parameter.
class TParameterPicker : public ILibPickers
{
public:
    TParameterPicker() : FPrevious(SetLibPickers(this)) {}
    ~TParameterPicker() override { SetLibPickers(FPrevious); }
    TLibPickResult Pick(const TLibPickRequest&) override
    {
        TLibPickResult r;
        r.Ok = true;
        r.Values = {{QStringLiteral("PAS_NO"), 9001}};
        return r;
    }

private:
    ILibPickers* FPrevious;
};

// --- the card entry ------------------------------------------------------------------------------

double MakeNote(TNestedWalkContext&)
{
    const double key = NextKey("select coalesce(max(NOTE_NO), 0) from NOTES");
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_DOC_NO, NOTE_DATE, "
                            "NOTE_TYPE, NOTE_VIEW, NOTE_TITLE) values (:K, 61, 62, :D, 'Z', 3, "
                            "'Прежний')"));
    q.SetParam(QStringLiteral("K"), key);
    q.SetParam(QStringLiteral("D"), QDateTime(QDate::currentDate(), QTime(0, 0)));
    q.ExecSql();
    return key;
}

double WalkNote(TNestedWalkContext& ctx, double key, bool)
{
    Run("insert into PARAMETERS (PAS_NO, PAS_CODE, PAS_NAME, PAS_TYPE) select 9001, 'W1', "
        "'Жалобы', 1 where not exists (select 1 from PARAMETERS where PAS_NO = 9001)");
    static int walks = 0;
    const QString file = ctx.DocsDir + QStringLiteral("walk%1.pdf").arg(++walks);
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 walk");
    }
    TParameterPicker pickers;
    if (key == 0) {
        TUdiDM* dm = UdiDM();
        dm->ClearHandOver();
        dm->NewPerNo = 61;
        dm->NewDocNo = 62;
        dm->NewNoteKind = QStringLiteral("Txb");
    }
    double known = key;
    ctx.Runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TOrvNoteForm*>(d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 2;
        known = f->NoteNo();
        // Written before the OK: an attachment.
        EXPECT_NE(f->AddDataClick(file), 0);
        // The child: a value confirmed in its editor, whose OK commits.
        ctx.Runner.Queue([](QDialog* v) {
            auto* opa = qobject_cast<TOpaForm*>(v);
            EXPECT_NE(opa, nullptr);
            if (opa) {
                opa->StrM->setPlainText(QStringLiteral("Кашель"));
                opa->OKBtn->click();
            }
            return 2;
        });
        EXPECT_TRUE(f->OpaInsClick());
        f->TitleE->setText(QStringLiteral("После"));
        EndWalkWindow(ctx, f, known, f->OKBtn, f->CancelBtn);
        return 2;
    });
    OpenRecordWindow(RecordForm::OrvNote, key);
    return known;
}

void CheckNote(TNestedWalkContext&, double key, bool wasNew, bool ok)
{
    ASSERT_NE(key, 0);
    const int notes = CountOf("select count(*) from NOTES where NOTE_NO = :K", key);
    const int values = CountOf("select count(*) from ORDPAS where OPA_NOTE_NO = :K", key);
    const int links = CountOf("select count(*) from FILINN where FIN_TAB_KEY = 'NOTE' and "
                              "FIN_TAB_NO = :K",
                              key);
    if (wasNew && !ok) {
        // Nothing of the entry, not even the stored file made for its attachment.
        EXPECT_EQ(notes, 0);
        EXPECT_EQ(values, 0);
        EXPECT_EQ(links, 0);
        TQuery unlinked(&RequireMainDatabase());
        unlinked.SetSql(QStringLiteral("select count(*) from FILES where not exists (select 1 "
                                       "from FILINN where FIN_FIL_NO = FIL_NO)"));
        unlinked.Open();
        EXPECT_EQ(unlinked.Fields(0).AsInteger(), 0);
        return;
    }
    // Stored, or existing and kept as the value's commit left it: the attachment and the value.
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(values, 1);
    EXPECT_EQ(links, 1);
    EXPECT_EQ(TextOf("select NOTE_TITLE from NOTES where NOTE_NO = :K", key),
              ok ? QStringLiteral("После") : QStringLiteral("Прежний"));
}

// What the value editor's commit stored, as another workstation reads it: the entry (a new one
// posted for it) with the attachment written before and the value.
void NoteCommitted(TDatabase& other, double key, bool)
{
    ASSERT_NE(key, 0);
    EXPECT_EQ(CountOn(other, "select count(*) from NOTES where NOTE_NO = :K", key), 1);
    EXPECT_EQ(CountOn(other, "select count(*) from ORDPAS where OPA_NOTE_NO = :K", key), 1);
    EXPECT_EQ(CountOn(other, "select count(*) from FILINN where FIN_TAB_KEY = 'NOTE' and "
                             "FIN_TAB_NO = :K",
                      key),
              1);
}

// Another workstation adds a value ("Насморк") to the entry.
void OtherAddsValue(TDatabase& other, double key)
{
    ExecSqlTextOn(QStringLiteral("insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PAT_NO, OPA_PAS_NO, "
                                 "OPA_PAS_TEXT) values (:No, :K, 61, 9001, 'Насморк')"),
                  &other,
                  {{QStringLiteral("No"), double(NewTableKeyOn(other, 142))},
                   {QStringLiteral("K"), key}});
}

void NoteKeptWithOther(TNestedWalkContext&, double key, bool)
{
    EXPECT_EQ(CountOf("select count(*) from NOTES where NOTE_NO = :K", key), 1);
    EXPECT_EQ(CountOf("select count(*) from ORDPAS where OPA_NOTE_NO = :K", key), 2);
    EXPECT_EQ(CountOf("select count(*) from ORDPAS where OPA_NOTE_NO = :K and OPA_PAS_TEXT "
                      "= 'Насморк'",
                      key),
              1);
}

KV_NESTED_WALK("card entry", MakeNote, WalkNote, CheckNote, "NOTES", NoteCommitted, OtherAddsValue,
               NoteKeptWithOther);

// --- the examination list ------------------------------------------------------------------------

double MakeList(TNestedWalkContext&)
{
    const double key = NextKey("select coalesce(max(LLI_NO), 0) from LABLISTS");
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("insert into LABLISTS (LLI_NO, LLI_NAME, LLI_DATE_S, LLI_DATE_F, "
                            "LLI_ORG_NO) values (:K, 'Прежний', :D, :D, 0)"));
    q.SetParam(QStringLiteral("K"), key);
    q.SetParam(QStringLiteral("D"), QDateTime(QDate::currentDate(), QTime(0, 0)));
    q.ExecSql();
    return key;
}

double WalkList(TNestedWalkContext& ctx, double key, bool)
{
    Run("insert into BASES (BAS_NO, BAS_CODE, BAS_NAME) select 9101, 'W1', 'Филиал обхода' "
        "where not exists (select 1 from BASES where BAS_NO = 9101)");
    Run("insert into BASES (BAS_NO, BAS_CODE, BAS_NAME) select 9102, 'W2', 'Второй филиал "
        "обхода' where not exists (select 1 from BASES where BAS_NO = 9102)");
    static int walks = 0;
    const QString orgName = QStringLiteral("Организация обхода %1").arg(++walks);
    TLabsForm window;
    window.PeriodCB->setChecked(false);
    double known = key;
    ctx.Runner.Queue([&](QDialog* d) {
        auto* f = qobject_cast<TLabListForm*>(d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 2;
        known = f->Udi().FieldByName(QStringLiteral("LLI_NO")).AsFloat();
        // Written before the OK: an addressee.
        EXPECT_TRUE(f->AvailableQuery().Locate(QStringLiteral("BAS_NO"), 9101.0));
        f->AvailableG->clearSelection();
        f->AddAddressees();
        EXPECT_EQ(f->AssignedQuery().RecordCount(), 1);
        // The child: a new organisation confirmed in its card from the picker's "Новая...".
        ctx.Runner.Queue([&](QDialog* picker) {
            auto* newBtn = picker->findChild<QPushButton*>(QStringLiteral("NewBtn"));
            EXPECT_NE(newBtn, nullptr);
            if (!newBtn)
                return 2;
            ctx.Runner.Queue([&](QDialog* card) {
                auto* name = card->findChild<QLineEdit*>(QStringLiteral("NameE"));
                EXPECT_NE(name, nullptr);
                if (name)
                    name->setText(orgName);
                if (auto* okBtn = card->findChild<QPushButton*>(QStringLiteral("OKBtn")))
                    okBtn->click();
                return 2;
            });
            ctx.Dialogs.QueueAnswer(QMessageBox::Yes); // check that it is not there yet
            newBtn->click();
            return 1; // the new organisation is the current row
        });
        f->OrgBtn->click();
        EXPECT_EQ(f->OrgE->text(), orgName);
        f->NameE->setText(QStringLiteral("После"));
        EndWalkWindow(ctx, f, known, f->OKBtn, f->CancelBtn, [&ctx] {
            ctx.Dialogs.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
        });
        return 2;
    });
    if (key == 0) {
        window.LliInsertClick();
    } else {
        EXPECT_TRUE(window.LliQuery().Locate(QStringLiteral("LLI_NO"), key));
        window.LliEditClick();
    }
    // The organisation stands on its own: it stays whatever the list's end.
    TQuery org(&RequireMainDatabase());
    org.SetSql(QStringLiteral("select count(*) from ORGANIZATIONS where ORG_NAME = :Name"));
    org.SetParam(QStringLiteral("Name"), orgName);
    org.Open();
    EXPECT_EQ(org.Fields(0).AsInteger(), 1);
    return known;
}

void CheckList(TNestedWalkContext&, double key, bool wasNew, bool ok)
{
    ASSERT_NE(key, 0);
    const int lists = CountOf("select count(*) from LABLISTS where LLI_NO = :K", key);
    const int addressees = CountOf("select count(*) from BASDIS where BDI_TAB_KEY = 'LLI_NO' and "
                                   "BDI_TAB_NO = :K",
                                   key);
    if (wasNew && !ok) {
        EXPECT_EQ(lists, 0);
        EXPECT_EQ(addressees, 0);
        return;
    }
    EXPECT_EQ(lists, 1);
    // The addressee: written before the child's commit, it stays also after Cancel.
    EXPECT_EQ(addressees, 1);
    EXPECT_EQ(TextOf("select LLI_NAME from LABLISTS where LLI_NO = :K", key),
              ok ? QStringLiteral("После") : QStringLiteral("Прежний"));
    EXPECT_EQ(CountOf("select count(*) from LABLISTS where LLI_NO = :K and LLI_ORG_NO > 0", key),
              ok ? 1 : 0);
}

// What the organisation's commit stored, as another workstation reads it: the list (a new one
// stored whole with it) with the addressee written before.
void ListCommitted(TDatabase& other, double key, bool)
{
    ASSERT_NE(key, 0);
    EXPECT_EQ(CountOn(other, "select count(*) from LABLISTS where LLI_NO = :K", key), 1);
    EXPECT_EQ(CountOn(other, "select count(*) from BASDIS where BDI_TAB_KEY = 'LLI_NO' and "
                             "BDI_TAB_NO = :K and BDI_BAS_NO = 9101",
                      key),
              1);
}

// Another workstation adds branch 9102 to the list's addressees.
void OtherAddsAddressee(TDatabase& other, double key)
{
    ExecSqlTextOn(QStringLiteral("insert into BASDIS (BDI_TAB_KEY, BDI_BAS_NO, BDI_TAB_NO) values "
                                 "('LLI_NO', 9102, :K)"),
                  &other, {{QStringLiteral("K"), key}});
}

void ListKeptWithOther(TNestedWalkContext&, double key, bool)
{
    EXPECT_EQ(CountOf("select count(*) from LABLISTS where LLI_NO = :K", key), 1);
    EXPECT_EQ(CountOf("select count(*) from BASDIS where BDI_TAB_KEY = 'LLI_NO' and BDI_TAB_NO = "
                      ":K and BDI_BAS_NO in (9101, 9102)",
                      key),
              2);
}

KV_NESTED_WALK("examination list", MakeList, WalkList, CheckList, "LABLISTS", ListCommitted,
               OtherAddsAddressee, ListKeptWithOther);

} // namespace
