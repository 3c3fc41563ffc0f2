/*
 * Shows the advertising statistics as two tabbed pages, persons and organisations, each with a
 * group list above a source list. The period boxes, the user's right and the stored sort state
 * feed Build, which queries one list and fills its grid, caption and total. RefreshPage rebuilds
 * only the two lists of the active page, and a stale flag per page delays the other until its tab
 * is opened. The text export reads the filled grids instead of the database, so it needs a page
 * that has been built.
 */
#include "finance/statistics/AdvsForm.h"

#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "finance/statistics/SlsForms.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString DateFormat = QStringLiteral("dd.MM.yyyy");
// The position in this array is the list number used for the grids, captions, totals and sort
// state: page * 2 + half. Number 3, for example, is the lower list of the second page,
// organisations by source.
const TAdvsList Lists[4] = {TAdvsList::PerGroups, TAdvsList::PerSources, TAdvsList::OrgGroups,
                            TAdvsList::OrgSources};
constexpr int AdvsHiddenRight = 100000;

} // namespace

// Without a database the main one is used. The signals that rebuild lists are connected after the
// widgets they touch exist, and the closing RefreshPage fills the first page only; the second
// stays stale until it is opened.
TAdvsForm::TAdvsForm(QWidget* parent, TDatabase* db)
    : QWidget(parent), FDb(db ? db : MainDatabase())
{
    setObjectName(QStringLiteral("AdvsForm"));
    setWindowTitle(QStringLiteral("Статистика по рекламе"));
    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    ByDateCB = new QCheckBox(QStringLiteral("За период с:"), this);
    ByDateCB->setChecked(true);
    FromEdit = new QLineEdit(QDate::currentDate().addDays(-7).toString(DateFormat), this);
    ToEdit = new QLineEdit(QDate::currentDate().toString(DateFormat), this);
    bar->addWidget(ByDateCB);
    for (QLineEdit* e : {FromEdit, ToEdit}) {
        e->setMaximumWidth(90);
        if (e == ToEdit)
            bar->addWidget(new QLabel(QStringLiteral("по:"), this));
        bar->addWidget(e);
        auto* cal = new QPushButton(QStringLiteral("..."), this);
        cal->setToolTip(QStringLiteral("Календарь"));
        cal->setMaximumWidth(30);
        bar->addWidget(cal);
        // The calendar opens on the date in the box, or on today if the text is not a date.
        // Cancelling changes nothing.
        connect(cal, &QPushButton::clicked, this, [this, e] {
            const QDate d = ParseDateText(e->text());
            PickDateForm()->SetDate(d.isValid() ? d : QDate::currentDate());
            if (ShowModal(PickDateForm()) != QDialog::Accepted)
                return;
            e->setText(PickDateForm()->GetDate().toString(DateFormat));
            // Either branch refreshes once: checking the box emits toggled, whose handler does the
            // refresh, so calling RefreshPage there as well would run the queries twice.
            if (ByDateCB->isChecked())
                RefreshPage();
            else
                ByDateCB->setChecked(true);
        });
    }
    RefreshBtn = new QPushButton(QStringLiteral("Обновить список   F10"), this);
    ExportBtn = new QPushButton(QStringLiteral("Экспорт в текст"), this);
    bar->addWidget(RefreshBtn);
    bar->addWidget(ExportBtn);
    bar->addStretch(1);
    top->addLayout(bar);

    Pages = new QTabWidget(this);
    Pages->setTabPosition(QTabWidget::South);
    for (int page = 0; page < 2; ++page) {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        for (int half = 0; half < 2; ++half) {
            const int list = page * 2 + half;
            Captions[list] = new QLabel(w);
            Grids[list] = new TSlsGrid(w);
            static const char* const names[] = {"PerAdgGrid", "PerAdsGrid", "OrgAdgGrid",
                                                "OrgAdsGrid"};
            Grids[list]->View->setObjectName(QLatin1String(names[list]));
            Totals[list] = new QLabel(w);
            l->addWidget(Captions[list]);
            l->addWidget(Grids[list]->View, 1);
            l->addWidget(Totals[list]);
            // The persons lists' names (the group's, the source's) fill their grids.
            if (page == 0)
                Grids[list]->FitColumn(half == 0 ? QStringLiteral("ADG_NAME")
                                                 : QStringLiteral("ADS_NAME"));
            connect(Grids[list]->View->horizontalHeader(), &QHeaderView::sectionClicked, this,
                    [this, list](int c) { Sort(list, c); });
        }
        Pages->addTab(w, page == 0 ? QStringLiteral("Статистика по персонам")
                                   : QStringLiteral("Статистика по организациям"));
    }
    top->addWidget(Pages, 1);

    // The period applies to all four lists, so both pages become stale; RefreshPage then clears
    // the flag of the active one.
    connect(ByDateCB, &QCheckBox::toggled, this, [this] {
        FStale[0] = FStale[1] = true;
        RefreshPage();
    });
    connect(RefreshBtn, &QPushButton::clicked, this, &TAdvsForm::RefreshPage);
    connect(ExportBtn, &QPushButton::clicked, this, &TAdvsForm::Export);
    // Connected after the tabs are added, because adding the first tab already emits
    // currentChanged and would start a build early. The range check covers the -1 that Qt sends
    // when no page is current.
    connect(Pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page >= 0 && page < 2 && FStale[page])
            RefreshPage();
    });
    RefreshPage();
}

// The filter is read from the widgets on every call, so a click on a column title also picks up
// dates edited since the last refresh.
void TAdvsForm::Build(int list)
{
    TAdvsFilter f;
    f.ByDate = ByDateCB->isChecked();
    f.From = ParseDateText(FromEdit->text());
    f.To = ParseDateText(ToEdit->text());
    // Holders of this right get operations of the hidden payment method counted too.
    f.WithHidden = HasUserFunction(AdvsHiddenRight);
    const QList<TSlsRow> rows = AdvsList(FDb, Lists[list], f, FSort[list], FDesc[list]);
    Grids[list]->Show(rows, AdvsColumns(Lists[list]));
    Captions[list]->setText((list % 2 == 0 ? QStringLiteral("По рекламным группам - ")
                                           : QStringLiteral("По рекламным источникам - ")) +
                            QString::number(rows.size()));
    const TAdvsTotals t = AdvsTotals(rows);
    // The client count goes through the same two-decimal format as the income, so 12 clients show
    // as 12.00; trimming removes the padding of the width 8.
    Totals[list]->setText(QStringLiteral("ВСЕГО:   Клиентов: %1   Доход: %2 р.")
                              .arg(QString::asprintf("%8.2f", double(t.Clients)).trimmed(),
                                   QString::asprintf("%8.2f", t.Income).trimmed()));
}

void TAdvsForm::RefreshPage()
{
    const int page = qMax(0, Pages->currentIndex());
    Build(page * 2);
    Build(page * 2 + 1);
    FStale[page] = false;
}

void TAdvsForm::Sort(int list, int column)
{
    // A column without a sort field gives an empty name, and the click leaves the order as it was.
    const QString field = SlsSortField(Grids[list]->Columns, column);
    if (field.isEmpty())
        return;
    // A new column starts descending; the same column alternates.
    FDesc[list] = FSort[list] == field ? !FDesc[list] : true;
    // Stored after the direction, which is chosen by comparing with the previous field. Two clicks
    // on SUMDEB therefore give descending, then ascending.
    FSort[list] = field;
    Build(list);
}

// Takes headers and cells from the grid models, so the text has the order and formatting seen on
// the screen, with tabs between cells.
QString TAdvsForm::PageText() const
{
    const int page = qMax(0, Pages->currentIndex());
    const QString who = page == 0 ? QStringLiteral("персон") : QStringLiteral("организаций");
    QString out;
    for (int half = 0; half < 2; ++half) {
        const TSlsGrid* g = Grids[page * 2 + half];
        out += half == 0 ? QStringLiteral("СТАТИСТИКА ПО РЕКЛАМНЫМ ГРУППАМ\n")
                         : QStringLiteral("\nСТАТИСТИКА ПО РЕКЛАМНЫМ ИСТОЧНИКАМ\n");
        QStringList head;
        for (int c = 0; c < g->Model->columnCount(); ++c)
            head << g->Model->horizontalHeaderItem(c)->text();
        out += head.join(u'\t') + u'\n';
        qint64 clients = 0;
        double income = 0;
        for (int r = 0; r < g->Model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < g->Model->columnCount(); ++c)
                cells << g->Model->item(r, c)->text();
            out += cells.join(u'\t') + u'\n';
        }
        // The totals are added up from the cell texts, not from the query rows. Columns and the
        // model must have the same column order, and the model an item in every cell, since the
        // items are used without a null check.
        for (int r = 0; r < g->Model->rowCount(); ++r) {
            for (int c = 0; c < g->Columns.size(); ++c) {
                if (g->Columns[c].Field == QStringLiteral("CNT"))
                    clients += g->Model->item(r, c)->text().toLongLong();
                else if (g->Columns[c].Field == QStringLiteral("SUMDEB"))
                    income += g->Model->item(r, c)->text().toDouble();
            }
        }
        out += QStringLiteral("ВСЕГО: Клиентов - %1: %2, Доход: %3\n")
                   .arg(who)
                   .arg(clients)
                   .arg(QString::number(income, 'f', 2));
    }
    return out;
}

void TAdvsForm::Export()
{
    const QString name = Dialogs().SaveFileName(QStringLiteral("Экспорт в текст"), QString(),
                                                QStringLiteral("Текст (*.txt)"));
    if (name.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // export leaves an existing file as it was. A failure to open, write or commit ends in the
    // same message.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(PageText().toUtf8()) < 0 || !file.commit()) {
        ShowError(QStringLiteral("Не удалось записать файл %1: %2").arg(name, file.errorString()));
        return;
    }
}

void TAdvsForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        RefreshPage();
        return;
    }
    // Other keys go to the base class, which passes them on to the parent.
    QWidget::keyPressEvent(event);
}

void TAdvsForm::changeEvent(QEvent* event)
{
    // The same event type arrives on gaining and on losing activation; isActiveWindow tells the
    // two apart.
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        ApplyGridFontStyle(this);
        MainState().ActiveFormCode = AdvsSlot;
    } else {
        MainState().ActiveFormCode = SlsInactiveCode;
    }
}

void RegisterAdvsWindow()
{
    // The form is created without a database, so it works on the main one; the owner becomes its
    // Qt parent.
    RegisterWindowFactory(AdvsSlot, [](QWidget* owner) { return new TAdvsForm(owner); });
}
