/*
 * Lets the user pick one of several person cards in a modal window over a query that the caller
 * owns. The grid shows the query through a model, while the answer is read from the query's
 * current record and not from the grid. The query must therefore outlive the window. Zero stands
 * for no choice, so callers have to test for it before using the number.
 */
#include "core/ui/SelectExistPat.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TSelectExistPatForm::TSelectExistPatForm(TQuery& persons, QWidget* parent)
    : QDialog(parent), FPersons(persons)
{
    setObjectName(QStringLiteral("SelectExistPatForm"));
    setWindowTitle(QStringLiteral("ВНИМАНИЕ !"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QLabel(QStringLiteral("В базе данных найдено  НЕСКОЛЬКО КАРТ ПЕРСОН с "
                                          "указанными ФАМИЛИЕЙ, ИМЕНЕМ и ОТЧЕСТВОМ:"),
                           this);
    top->setWordWrap(true);
    layout->addWidget(top);
    PersGrid = new QTableView(this);
    PersGrid->setObjectName(QStringLiteral("PersGrid"));
    PersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    PersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells take no editing, which leaves the double click free to accept the window.
    PersGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PersGrid->verticalHeader()->hide();
    layout->addWidget(PersGrid, 1);
    auto* hint = new QLabel(QStringLiteral("Выберите конкретную запись, с которой Вы хотите "
                                           "связать импортируемые данные, и нажмите ОК."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("&ОК"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // A double click on a row ends the window with the same result as the OK button, so
    // SelectExistingPerson needs only one test.
    connect(PersGrid, &QTableView::doubleClicked, this, &QDialog::accept);

    // The model is a child of the window and goes with it; the query is only referred to and stays
    // with the caller.
    FModel = new TQueryModel(&FPersons, this);
    FModel->SetColumnTitle(QStringLiteral("PER_NO"), QStringLiteral("PIN"));
    FModel->SetColumnTitle(QStringLiteral("PER_FULL_NAME"), QStringLiteral("ФИО"));
    FModel->SetColumnTitle(QStringLiteral("PER_BIRTH"), QStringLiteral("Дата рожд"));
    FModel->SetColumnTitle(QStringLiteral("PER_ADDRESS1"), QStringLiteral("Адрес"));
    FModel->SetColumnTitle(QStringLiteral("PER_PHONE1"), QStringLiteral("Телефон"));
    FModel->AttachView(PersGrid);
    // The columns are arranged only for an open query; with a closed one this step is skipped and
    // SelectedPerson gives 0.
    if (FPersons.Active())
        ArrangeGridColumns(PersGrid, FPersons,
                           {QStringLiteral("PER_FULL_NAME"), QStringLiteral("PER_NO"),
                            QStringLiteral("PER_BIRTH"), QStringLiteral("PER_ADDRESS1"),
                            QStringLiteral("PER_PHONE1")},
                           220);
    resize(640, 360);
}

double TSelectExistPatForm::SelectedPerson() const
{
    // Checked before the field is read, because a closed or empty query has no current record to
    // take the number from.
    if (!FPersons.Active() || FPersons.IsEmpty())
        return 0;
    return FPersons.FieldByName(QStringLiteral("PER_NO")).AsFloat();
}

double SelectExistingPerson(TQuery& persons)
{
    TSelectExistPatForm form(persons);
    // Closing the window or pressing Esc gives 0 even though the query may still stand on a
    // record.
    if (ShowModal(&form) != QDialog::Accepted)
        return 0;
    return form.SelectedPerson();
}
