/*
 * Warns about namesakes before a new person is stored. ConfirmNewPerson runs the count on its own
 * query and, when it finds any, hands that same query to the dialog, whose grid shows the rows
 * through a query model. The answer travels back as the dialog result, where 1 stands for adding
 * the person.
 */
#include "clients/card/CheckExistPat.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Lookups.h"
#include "core/ui/ModalRunner.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TCheckExistPatForm::TCheckExistPatForm(TQuery& persons, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CheckExistPatForm"));
    setWindowTitle(QStringLiteral("ВНИМАНИЕ !"));
    auto* root = new QVBoxLayout(this);
    const auto line = [this, root](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        root->addWidget(l);
    };
    line("ПЕРСОНА с указанными ФАМИЛИЕЙ, ИМЕНЕМ и ОТЧЕСТВОМ");
    line("УЖЕ СУЩЕСТВУЕТ В БАЗЕ ДАННЫХ:");
    PatG = new QTableView(this);
    PatG->setObjectName(QStringLiteral("PatG"));
    PatG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PatG->setSelectionBehavior(QAbstractItemView::SelectRows);
    PatG->verticalHeader()->hide();
    // The model reads the caller's query directly, without a copy of the rows, which is why the
    // query has to stay alive while the dialog does.
    auto* model = new TQueryModel(&persons, this);
    const std::pair<const char*, const char*> titles[] = {{"PER_NO", "PIN"},
                                                          {"PER_FULL_NAME", "ФИО"},
                                                          {"PER_BIRTH", "Дата рожд"},
                                                          {"PER_ADDRESS1", "Адрес"},
                                                          {"PER_PHONE1", "Телефон"}};
    for (const auto& [field, title] : titles)
        model->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
    PatG->setModel(model);
    PatG->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(PatG, 1);
    line("ВЫ ХОТИТЕ ДОБАВИТЬ НОВУЮ КАРТУ ПЕРСОНЫ");
    line("с теми же ФАМИЛИЕЙ, ИМЕНЕМ и ОТЧЕСТВОМ ?");
    NoBtn = new QPushButton(QStringLiteral("&Нет, не добавлять новую карту персоны"), this);
    NoBtn->setObjectName(QStringLiteral("NoBtn"));
    YesBtn =
        new QPushButton(QStringLiteral("&Да, добавить новую карту персоны c теми же Ф.И.О."), this);
    YesBtn->setObjectName(QStringLiteral("YesBtn"));
    // Enter picks the refusal, so a duplicate person takes a deliberate choice.
    NoBtn->setDefault(true);
    root->addWidget(NoBtn);
    root->addWidget(YesBtn);
    // Closing the dialog with Esc gives QDialog's own 0. Like this 2 it differs from 1, so both
    // count as a refusal in ConfirmNewPerson.
    connect(NoBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(YesBtn, &QPushButton::clicked, this, [this] { done(1); });
    resize(640, 360);
}

bool ConfirmNewPerson(TDatabase* db, const QString& lastName, const QString& firstName,
                      const QString& secondName)
{
    // A null database falls back to the main one. The query is declared before the form and
    // therefore destroyed after it.
    TQuery persons(db ? db : MainDatabase());
    if (CountSamePersons(persons, lastName, firstName, secondName) == 0)
        return true;
    TCheckExistPatForm form(persons);
    return ShowModal(&form) == 1;
}
