/*
 * Lets the user pick one record from a filtered, sortable list, with the values of the current
 * record shown in a second grid below. Filter() turns the widgets into a TNotsFilter, the builders
 * in NotsData turn that into SQL, and Reopen() loads it into FNot; a change of FNot's current row
 * then reloads FOpa through InitRefreshOpa(). The result is whatever row is current, read through
 * NoteNo() and NoteTitle().
 */
#include "records/registry/NotOpaSel.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "records/ListWindowParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The set of parameters differs from one statement to the next, so the old ones are cleared: an
// :Id bound for an earlier filter has no place in a text that no longer names it. Binding comes
// after SetSql() and before Open(), so the query runs with the values of this statement.
void Reopen(TQuery& q, const TSqlText& t)
{
    q.Close();
    q.SetSql(t.Sql);
    q.ClearParams();
    for (auto it = t.Params.begin(); it != t.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
}

} // namespace

TNotOpaSelForm::TNotOpaSelForm(QWidget* parent)
    : QDialog(parent), FNot(std::make_unique<TQuery>(&RequireMainDatabase())),
      FOpa(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("NotOpaSelForm"));
    // Titles and dates may repeat between records, so NOTE_NO is what identifies a row, here and
    // in the Locate() of InitRefreshNot().
    FNot->SetUniqueKey({QStringLiteral("NOTE_NO")});
    setWindowTitle(QStringLiteral("Выбор запроса состояния"));
    resize(900, 600);
    const auto box = [this](const char* name, const QString& text) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    PeriodCB = box("PeriodCB", QStringLiteral("За период:"));
    FromE = edit("FromE");
    ToE = edit("ToE");
    FromE->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    ToE->setText(QDate::currentDate().addDays(1).toString(QStringLiteral("dd.MM.yyyy")));
    IdCB = box("IdCB", QStringLiteral("ID:"));
    IdKindCmb = new QComboBox(this);
    IdKindCmb->setObjectName(QStringLiteral("IdKindCmb"));
    // The order of the items matters: Filter() passes the index on as IdKind, and RecordLines()
    // takes 1 as the record's ID and anything else as the client's.
    IdKindCmb->addItems({QStringLiteral("ID клиента:"), QStringLiteral("ID записи:")});
    IdE = edit("IdE");
    IdNoteL = NumberNoteLabel(this);
    ZCB = box("ZCB", QStringLiteral("Z"));
    FCB = box("FCB", QStringLiteral("F"));
    NotL = new QLabel(this);
    NotL->setObjectName(QStringLiteral("NotL"));
    NotG = new QTableView(this);
    NotG->setObjectName(QStringLiteral("NotG"));
    OpaL = new QLabel(this);
    OpaL->setObjectName(QStringLiteral("OpaL"));
    OpaG = new QTableView(this);
    OpaG->setObjectName(QStringLiteral("OpaG"));
    for (QTableView* g : {NotG, OpaG}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->hide();
    }
    FNotModel = new TQueryModel(FNot.get(), this);
    FNotModel->SetColumnTitle(QStringLiteral("NOTE_NO"), QStringLiteral("ID"));
    FNotModel->SetColumnTitle(QStringLiteral("NOTE_DATE"), QStringLiteral("Дата"));
    FNotModel->SetColumnTitle(QStringLiteral("NOTE_TITLE"), QStringLiteral("Наименование"));
    NotG->setModel(FNotModel);
    FNotModel->AttachView(NotG);
    FOpaModel = new TQueryModel(FOpa.get(), this);
    // VAL_CALC and TYPE_CALC are not columns of the values statement; InitRefreshOpa() adds them
    // to its text.
    const std::pair<const char*, const char*> titles[] = {
        {"PIL_ROW", "N"},       {"PAS_CODE", "Код"},   {"PAS_NAME", "Параметр"},
        {"VAL_CALC", "Знач"},   {"PAS_VALMIN", "Min"}, {"PAS_VALMAX", "Max"},
        {"UNIT_DENOTE", "Ед."}, {"TYPE_CALC", "Тип"},  {"EPA_ROW", "Стр Ex"},
        {"EPA_COL", "Ст Ex"},   {"PAS_NO", "ID"}};
    for (const auto& [field, title] : titles)
        FOpaModel->SetColumnTitle(QString::fromLatin1(field), QString::fromUtf8(title));
    OpaG->setModel(FOpaModel);
    FOpaModel->AttachView(OpaG);

    auto* filters = new QHBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{PeriodCB, FromE, ToE, IdCB, IdKindCmb, IdE, IdNoteL, ZCB,
                                         FCB})
        filters->addWidget(w);
    filters->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(NotL);
    layout->addWidget(NotG, 3);
    layout->addWidget(OpaL);
    layout->addWidget(OpaG, 2);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    // Accepting does not depend on a row being there: with an empty list the dialog still closes
    // with OK, and the caller gets 0 from NoteNo().
    connect(buttons.Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The signals are connected only after the widgets have their starting contents, so filling
    // them above causes no reloads.
    const auto refresh = [this] { InitRefreshNot(); };
    for (QCheckBox* b : {PeriodCB, IdCB, ZCB, FCB})
        connect(b, &QCheckBox::toggled, this, refresh);
    connect(IdKindCmb, &QComboBox::currentIndexChanged, this, refresh);
    connect(IdE, &QLineEdit::textChanged, this, refresh);
    connect(FNot.get(), &TQuery::CurrentChanged, this, [this] { InitRefreshOpa(); });
    connect(NotG, &QTableView::doubleClicked, this, &QDialog::accept);
    connect(NotG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The section is the logical index, which stays the same when columns are moved in the
        // view, so it can serve as the field's index. FOrder already holds the new column when
        // ToggleSortOrder() gets it.
        FOrder = FNot->FieldName(section);
        ToggleSortOrder(FOrder, FDirection);
        InitRefreshNot();
    });
    // The first load happens here and not on showing, so the queries can be read before the dialog
    // is visible.
    InitRefreshNot();
}

// Defined here because the header only forward-declares TQuery, and unique_ptr needs the complete
// type to delete it.
TNotOpaSelForm::~TNotOpaSelForm() = default;

void TNotOpaSelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ApplyGridFontStyle(this);
    IdE->setFocus();
}

TNotsFilter TNotOpaSelForm::Filter() const
{
    TNotsFilter f;
    f.ClassZ = ZCB->isChecked();
    f.ClassF = FCB->isChecked();
    f.ByPeriod = PeriodCB->isChecked();
    f.From = ParseDateText(FromE->text());
    f.To = ParseDateText(ToE->text());
    // A ticked box with a blank edit does not count as an ID filter, so ticking it before typing
    // leaves the list as it was.
    f.ById = IdCB->isChecked() && !IdE->text().trimmed().isEmpty();
    f.IdKind = IdKindCmb->currentIndex();
    f.IdText = IdE->text();
    return f;
}

void TNotOpaSelForm::InitRefreshNot()
{
    try {
        // The key has to be taken before Reopen() closes the query; it brings the cursor back to
        // the same record if the new filter or order still lists it.
        const QVariant key = FNot->Active() && !FNot->IsEmpty()
                                 ? FNot->FieldByName(QStringLiteral("NOTE_NO")).Value()
                                 : QVariant();
        // Column and direction are joined without a separator, so FDirection has to bring its own
        // leading space; while it is empty the list sorts by the bare column, at first NOTE_NO.
        const TSqlText sql = NotOpaSelListSql(Filter(), FOrder + FDirection);
        Reopen(*FNot, sql);
        ShowNumberNote(IdNoteL, sql.NotANumber);
        if (key.isValid())
            FNot->Locate(QStringLiteral("NOTE_NO"), key);
        ArrangeGridColumns(
            NotG, *FNot,
            {QStringLiteral("NOTE_TITLE"), QStringLiteral("NOTE_NO"), QStringLiteral("NOTE_DATE")});
        NotL->setText(QStringLiteral("Запросы состояния: ") + QString::number(FNot->RecordCount()));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // Called outside the try block so that the lower grid is also reloaded after a failed load;
    // for an inactive or empty list NoteNo() is 0 and the old record's values do not stay on
    // screen.
    InitRefreshOpa();
}

// Also runs from the CurrentChanged signal, so errors are shown here instead of being thrown
// through Qt's signal delivery.
void TNotOpaSelForm::InitRefreshOpa()
{
    try {
        // The two extra columns are put in by matching the literal opening "select OPA_NO,". If
        // NotOpaSelValuesSql() began differently, replace() would silently change nothing and the
        // grid would lack both fields.
        TSqlText t = NotOpaSelValuesSql(NoteNo());
        // "Знач" and "Тип" stay empty here: the dialog computes no value text.
        t.Sql.replace(QStringLiteral("select OPA_NO,"),
                      QStringLiteral("select '' as VAL_CALC, '' as TYPE_CALC, OPA_NO,"));
        Reopen(*FOpa, t);
        ArrangeGridColumns(
            OpaG, *FOpa,
            {QStringLiteral("PAS_NAME"), QStringLiteral("PIL_ROW"), QStringLiteral("PAS_CODE"),
             QStringLiteral("VAL_CALC"), QStringLiteral("PAS_VALMIN"), QStringLiteral("PAS_VALMAX"),
             QStringLiteral("UNIT_DENOTE"), QStringLiteral("TYPE_CALC"), QStringLiteral("EPA_ROW"),
             QStringLiteral("EPA_COL"), QStringLiteral("PAS_NO")});
        OpaL->setText(QStringLiteral("Параметры состояния:  - ") +
                      QString::number(FOpa->RecordCount()));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// 0 stands for "no record"; InitRefreshOpa() passes it on as :NoteNo like any other number.
double TNotOpaSelForm::NoteNo()
{
    return FNot->Active() && !FNot->IsEmpty()
               ? FNot->FieldByName(QStringLiteral("NOTE_NO")).AsFloat()
               : 0;
}

QString TNotOpaSelForm::NoteTitle()
{
    return FNot->Active() && !FNot->IsEmpty()
               ? FNot->FieldByName(QStringLiteral("NOTE_TITLE")).AsString()
               : QString();
}
