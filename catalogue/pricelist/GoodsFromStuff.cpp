/*
 * Turns materials into goods of the price list and holds the dialog that asks how.
 * CreateGoodsFromStuffs writes an item for each material found, with an optional price and group
 * membership and a material norm, all in one transaction. TNewGoodsForm only collects the choices:
 * its getters give 0 for an unticked box, which is the value that makes CreateGoodsFromStuffs
 * leave that part out. The form does not create anything itself, so the caller passes the choices
 * on after the dialog is accepted.
 */
#include "catalogue/pricelist/GoodsFromStuff.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/pricelist/JobsData.h"
#include "catalogue/pricelist/JobsForm.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using CatalogueSql::Exec;
using CatalogueSql::Str;

} // namespace

// The right is checked before any query or key is used. An exception on the way leaves the scope
// without Commit, so no goods of the batch remain. A material key given twice is handled twice and
// makes two items.
QList<qint64> CreateGoodsFromStuffs(TDatabase& db, const QList<qint64>& stuffs,
                                    const TGoodsFromStuffOptions& o)
{
    RequireJobsWritable();
    QList<qint64> created;
    TQuery s(&db);
    s.SetSql(QStringLiteral(
        "select STUFF_NAME, STUFF_PRICE, STUFF_CUR_NO from STUFF where STUFF_NO = :StfNo"));
    TTransactionScope tx(&db);
    for (const qint64 stuff : stuffs) {
        // One query serves all materials, so it is closed before the next key is set and opened
        // again.
        s.Close();
        s.SetParam(QStringLiteral("StfNo"), stuff);
        s.Open();
        // A skipped material leaves no gap in the result: three keys with one missing give two new
        // items, so positions in the two lists need not match.
        if (s.Eof())
            continue;
        // The name is cut to 255 characters with the plus sign included, so a material name of 255
        // characters loses its last one.
        const QString name = (QStringLiteral("+") + s.Fields(0).AsString()).left(255);
        // A material without a price gets a price of 0 rather than NULL.
        const QVariant price = s.Fields(1).IsNull() ? QVariant(0.0) : s.Fields(1).Value();
        // The price keeps the material's own currency; the general one serves a material without.
        const qint64 currency =
            s.Fields(2).AsLargeInt() > 0 ? s.Fields(2).AsLargeInt() : o.CurrencyNo;
        // The item's key is drawn first because the price, membership and norm rows below all
        // refer to it.
        const qint64 job = NewTableKeyOn(db, JobsTableNo);
        // The new key is the code of the goods as well.
        Exec(db,
             QStringLiteral("insert into JOBS (JOB_NO, JOB_DENOTE, JOB_TYPE, JOB_NAME_SHORT, "
                            "JOB_NAME) values (:JobNo, :Code, :Type, :Name, :Name)"),
             {{QStringLiteral("JobNo"), job},
              {QStringLiteral("Code"), QString::number(job)},
              {QStringLiteral("Type"), JobKind::Goods},
              {QStringLiteral("Name"), name}});
        // The price row is written only for a chosen tariff; otherwise price and currency go
        // unused.
        if (o.TariffNo != 0)
            Exec(db,
                 QStringLiteral("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, "
                                "JPR_CURRENCY_NO) values (:JprNo, :JobNo, :TrfNo, :Cost, :CurNo)"),
                 {{QStringLiteral("JprNo"), NewTableKeyOn(db, JobPricesTableNo)},
                  {QStringLiteral("JobNo"), job},
                  {QStringLiteral("TrfNo"), o.TariffNo},
                  {QStringLiteral("Cost"), price},
                  {QStringLiteral("CurNo"), currency}});
        if (o.GroupNo > 0)
            Exec(db,
                 QStringLiteral("insert into JOBLIS (JIL_JLI_NO, JIL_JOB_NO) values (:JliNo, "
                                ":JobNo)"),
                 {{QStringLiteral("JliNo"), o.GroupNo}, {QStringLiteral("JobNo"), job}});
        // The norm is written regardless of the options and ties the item to one unit of its
        // material.
        Exec(db,
             QStringLiteral("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, STF_QNT) "
                            "values (:JstNo, :JobNo, :StfNo, 1)"),
             {{QStringLiteral("JstNo"), NewTableKeyOn(db, JobStfTableNo)},
              {QStringLiteral("JobNo"), job},
              {QStringLiteral("StfNo"), stuff}});
        created << job;
    }
    // The keys are returned only after the commit, so the caller never gets the key of an item
    // that was rolled back.
    tx.Commit();
    return created;
}

// --- the dialog ----------------------------------------------------------------------------------

TNewGoodsForm::TNewGoodsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewGoodsForm"));
    setWindowTitle(Str("Создать товары из материалов"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Str("Вы собираетесь создать новые товары в справочнике товаров и "
                                     "\nуслуг на основе выделенных материальных объектов"),
                                 this));
    auto* grid = new QGridLayout;
    GroupChk = new QCheckBox(Str("Включить новые товары в группу:"), this);
    GroupChk->setObjectName(QStringLiteral("GroupChk"));
    // Both boxes start ticked, so the user must either choose a group and a tariff or untick the
    // box.
    GroupChk->setChecked(true);
    GroupE = new QLineEdit(this);
    GroupE->setObjectName(QStringLiteral("GroupE"));
    GroupE->setReadOnly(true);
    GroupBtn = new QPushButton(QStringLiteral("..."), this);
    GroupBtn->setObjectName(QStringLiteral("GroupBtn"));
    GroupBtn->setToolTip(Str("Выбор группы товаров и услуг"));
    GroupBtn->setMaximumWidth(30);
    TariffChk = new QCheckBox(Str("Создать цены для новых товаров по тарифу:"), this);
    TariffChk->setObjectName(QStringLiteral("TariffChk"));
    TariffChk->setChecked(true);
    TariffCB = new QComboBox(this);
    TariffCB->setObjectName(QStringLiteral("TariffCB"));
    TariffCB->setToolTip(Str("Выбор тарифа"));
    // The blank first entry carries the key 0, so a tariff is never preselected by chance.
    // OKBtnClick recognises an unmade choice by that 0.
    TariffCB->addItem(QString(), 0);
    {
        // The block ends the query's life as soon as the list is filled.
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select TRF_NO, TRF_NAME from TARIFFS order by TRF_NAME"));
        for (q.Open(); !q.Eof(); q.Next())
            TariffCB->addItem(q.Fields(1).AsString(), q.Fields(0).AsLargeInt());
    }
    grid->addWidget(GroupChk, 0, 0);
    grid->addWidget(GroupE, 0, 1);
    grid->addWidget(GroupBtn, 0, 2);
    grid->addWidget(TariffChk, 1, 0);
    grid->addWidget(TariffCB, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addWidget(
        new QLabel(Str("Создать новые товары на основе выделенных материалов?"), this));
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton(Str("&Да"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    auto* cancel = new QPushButton(Str("&Нет"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(GroupBtn, &QPushButton::clicked, this, &TNewGoodsForm::GroupBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TNewGoodsForm::OKBtnClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 200);
}

// The chosen group stays in FGroupNo while the box is unticked, so ticking it again brings the
// choice back.
qint64 TNewGoodsForm::GroupNo() const
{
    return GroupChk->isChecked() ? FGroupNo : 0;
}

// The key travels as the item's data, so the order of the names in the list does not matter.
qint64 TNewGoodsForm::TariffNo() const
{
    return TariffChk->isChecked() ? TariffCB->currentData().toLongLong() : 0;
}

// The picker works on a copy of the name, and the field changes only when a choice was made. This
// is the one place where FGroupNo can get a value.
void TNewGoodsForm::GroupBtnClick()
{
    QString name = GroupE->text();
    // A cancelled picker keeps the group chosen before.
    if (PickJobGroup(FGroupNo, name, this))
        GroupE->setText(name);
}

// Each ticked box must have its choice, or the dialog stays open with a warning. An unticked box
// is not checked, since its getter returns 0 anyway.
void TNewGoodsForm::OKBtnClick()
{
    if (GroupChk->isChecked() && (FGroupNo <= 0 || GroupE->text().isEmpty())) {
        ShowWarning(Str("Задайте группу, в которую вы хотите включить новые товары, и повторите "
                        "операцию."));
        return;
    }
    if (TariffChk->isChecked() && TariffCB->currentData().toLongLong() == 0) {
        ShowWarning(Str("Задайте тариф, по которому вы хотите создать цены для новых товаров, и "
                        "повторите операцию."));
        return;
    }
    accept();
}
