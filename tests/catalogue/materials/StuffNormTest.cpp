// The price-list item editor adds a consumption norm through the materials picker.

#include "StuffFixture.h"
#include "catalogue/materials/StuffSel.h"
#include "catalogue/pricelist/JobForm.h"
#include "catalogue/pricelist/JobsForm.h"
#include "core/ui/ModalRunner.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Drives the service editor from a scripted queue of dialog handlers: a modal dialog that opens is
// answered by the handler queued for it, so the queue has to be filled in opening order before
// UpdateJob starts the chain. The chosen material goes from the picker to the norm editor, then to
// the service editor's grid, and ends as a row of JOBSTF.
class StuffNormTest : public TStuffTest
{
protected:
    TScriptedModalRunner Runner;
};

TEST_P(StuffNormTest, NormAddedFromThePickerAndACancelAddsNothing)
{
    const qint64 job =
        AddJob(QStringLiteral("01"), QStringLiteral("Пломба"), JobKind::Service, {{1, 100, 100}});
    const qint64 stf = AddStuff(QStringLiteral("Цемент"), QStringLiteral("C"), 107, 30);
    TJobsForm form;
    form.TarCB->setCurrentIndex(form.TarCB->findData(1));
    form.show();
    ASSERT_TRUE(form.TabQuery->Locate(QStringLiteral("JOB_NO"), job));

    // Seven handlers are needed: this one for the service editor, then a norm editor and a picker
    // for each of the three clicks on the insert button. The other six run nested inside this one.
    Runner.Queue([this](QDialog* d) {
        auto* f = qobject_cast<TJobForm*>(d);
        auto* add = f->findChild<QPushButton*>(QStringLiteral("InsStfBtn"));
        add->click(); // the picker (cancelled)
        EXPECT_EQ(f->TabJsfQuery->RecordCount(), 0);
        add->click(); // the picker (chosen)
        EXPECT_EQ(f->TabJsfQuery->RecordCount(), 1);
        add->click(); // the same material again is refused
        EXPECT_EQ(f->TabJsfQuery->RecordCount(), 1);
        f->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        return f->result();
    });
    // Each "&Вставить" opens the norm editor, which opens the picker at once.
    const auto norm = [this](bool ok) {
        Runner.Queue([ok](QDialog* d) {
            auto* n = qobject_cast<TJobStfForm*>(d);
            if (!ok)
                return 2;
            n->QntE->setText(QStringLiteral("1"));
            // setText does not emit textEdited, so the signal that typing would send is raised by
            // hand.
            Q_EMIT n->QntE->textEdited(n->QntE->text());
            n->OKBtn->click();
            // A result of 0 means OK did not close the editor; 2, the value of the cancelled
            // round, is handed back instead.
            return n->result() == 0 ? 2 : n->result();
        });
    };
    norm(false);
    Runner.Queue([](QDialog* d) {
        qobject_cast<TStfSelForm*>(d)->CancelBtn->click();
        return 2;
    });
    for (int i = 0; i < 2; ++i) {
        norm(true);
        Runner.Queue([](QDialog* d) {
            auto* p = qobject_cast<TStfSelForm*>(d);
            p->SearchE->setText(QStringLiteral("цем"));
            p->OKBtn->click();
            return p->result();
        });
    }
    form.UpdateJob();
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1); // the repeated material
    // Counted in the table and not in the grid, so the refused repeat is shown to have left one
    // stored norm.
    EXPECT_EQ(Count("select COUNT(*) from JOBSTF where JOB_MAS_NO = :J and STF_DET_NO = :S",
                    {{QStringLiteral("J"), job}, {QStringLiteral("S"), stf}}),
              1);
}

KV_INSTANTIATE_ENGINES(StuffNormTest);

} // namespace
