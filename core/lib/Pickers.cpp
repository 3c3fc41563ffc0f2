/*
 * Runs the program's selection windows through replaceable factories and slots. RunPicker takes
 * the factory registered for a kind, or else a TPlainPicker, a simple modal list over the main
 * database, and hands the choice over only on success. The two services pickers have no plain list
 * to fall back on, so they show a message while their slot is empty. Registrations live in
 * function-local statics shared by the whole program, without a lock. SetControlText and
 * ControlText write and read the text of the common Qt widgets.
 */
#include "core/lib/Pickers.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/shell/UserRights.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Right that shows the rows of the hidden payment method 121.
constexpr int HiddenPaymentRight = 100000;

// The static is built at first use, so a picker can be registered even while other static objects
// are still being set up.
QMap<TPickerKind, TPickerFactory>& Factories()
{
    static QMap<TPickerKind, TPickerFactory> factories;
    return factories;
}

// What TPlainPicker needs to know of a kind. The field names must be among the columns that
// PlainListSql selects for the same kind, as the result is read by them.
struct TPlainList
{
    const char* ObjectName;
    const char* Title;
    const char* KeyField;
    const char* NameField;
    const char* CodeField; // empty: none
};

TPlainList PlainListOf(TPickerKind kind)
{
    switch (kind) {
    case TPickerKind::Pat:
        return {"PatSelForm", "Выбор пациента", "PER_NO", "PER_FULL_NAME", ""};
    case TPickerKind::Doc:
        return {"DocSelForm", "Выбор специалиста", "PER_NO", "PER_FULL_NAME", ""};
    case TPickerKind::Org:
        return {"OrgSelForm", "Выбор организации", "ORG_NO", "ORG_NAME", "ORG_CODE"};
    case TPickerKind::Country:
        return {"CountrySelForm", "Выбор страны", "CTRY_NO", "CTRY_NAME", "CTRY_CODE"};
    }
    return {};
}

// The statement of the plain list; the organisation of a client list is bound.
QString PlainListSql(TPickerKind kind, const TPickRequest& request)
{
    // Without this right the patients and organisations with payment method 121 are left out; the
    // staff and country lists do not depend on it.
    const bool showHidden = HasUserFunction(HiddenPaymentRight);
    QString sql;
    switch (kind) {
    case TPickerKind::Pat:
        sql = QStringLiteral("select PER_NO, PER_FULL_NAME, PER_BIRTH from PERSONS "
                             "where (PER_NO > 10) and (PER_CLIENT = 'Пациент')");
        // OrgNo 0 stands for patients of any organisation, and the statement then has no
        // parameter.
        if (request.OrgNo != 0)
            sql += QStringLiteral(" and (PER_ORG_NO = :OrgNo)");
        // In SQL, NULL <> 121 is not true, so without the "is null" test the patients with no
        // payment method would vanish as well.
        if (!showHidden)
            sql += QStringLiteral(" and ((PER_PMT_NO is null) or (PER_PMT_NO <> 121))");
        return sql + QStringLiteral(" order by PER_FULL_NAME");
    case TPickerKind::Doc:
        return QStringLiteral("select PER_NO, PER_FULL_NAME, PER_STAFF_POS from PERSONS "
                              "where (PER_NO > 10) and (PER_STAFF = 'Персонал') "
                              "order by PER_FULL_NAME");
    case TPickerKind::Org:
        sql = QStringLiteral(
            "select ORG_NO, ORG_NAME, ORG_CODE from ORGANIZATIONS where (ORG_NO > 0)");
        if (!showHidden)
            sql += QStringLiteral(" and ((ORG_PMT_NO is null) or (ORG_PMT_NO <> 121))");
        return sql + QStringLiteral(" order by ORG_NAME");
    case TPickerKind::Country:
        return QStringLiteral(
            "select CTRY_NO, CTRY_NAME, CTRY_CODE from COUNTRY order by CTRY_NAME");
    }
    return sql;
}

// A plain list of the kind's table with OK (disabled on an empty list) and Cancel.
class TPlainPicker : public IPicker
{
public:
    explicit TPlainPicker(TPickerKind kind) : FKind(kind) {}

    // Shows the list and reads the choice from the query's current row once the dialog ends. The
    // query is declared before the dialog so that it outlives the model, which belongs to the
    // dialog and points to the query.
    bool Execute(const TPickRequest& request, TPickResult& result) override
    {
        const TPlainList list = PlainListOf(FKind);
        TQuery q(&RequireMainDatabase());
        q.SetSql(PlainListSql(FKind, request));
        // Only the patient list limited to an organisation has this parameter, so the statement
        // itself is asked before binding.
        if (q.ParamNames().contains(QStringLiteral("ORGNO"), Qt::CaseInsensitive))
            q.SetParam(QStringLiteral("OrgNo"), request.OrgNo);
        q.Open();
        // Done before the view is attached, so that the list can open on the caller's present
        // record.
        if (request.CurrentNo != 0)
            q.Locate(QString::fromLatin1(list.KeyField), request.CurrentNo);

        QDialog dialog;
        dialog.setObjectName(QString::fromLatin1(list.ObjectName));
        dialog.setWindowTitle(QString::fromUtf8(list.Title));
        auto* layout = new QVBoxLayout(&dialog);
        auto* grid = new QTableView(&dialog);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->horizontalHeader()->setStretchLastSection(true);
        auto* model = new TQueryModel(&q, &dialog);
        // One set of titles serves all four kinds, though each statement selects only some of
        // these columns.
        model->SetColumnTitle(QStringLiteral("PER_FULL_NAME"), QStringLiteral("Ф.И.О."));
        model->SetColumnTitle(QStringLiteral("PER_BIRTH"), QStringLiteral("Дата рожд."));
        model->SetColumnTitle(QStringLiteral("PER_STAFF_POS"), QStringLiteral("Должность"));
        model->SetColumnTitle(QStringLiteral("ORG_NAME"), QStringLiteral("Наименование"));
        model->SetColumnTitle(QStringLiteral("ORG_CODE"), QStringLiteral("Код"));
        model->SetColumnTitle(QStringLiteral("CTRY_NAME"), QStringLiteral("Наименование"));
        model->SetColumnTitle(QStringLiteral("CTRY_CODE"), QStringLiteral("Код"));
        model->AttachView(grid);
        // Column 0 is the key in each statement of PlainListSql: needed for the result, of no use
        // to the reader. A new statement must keep the key first.
        grid->setColumnHidden(0, true);
        layout->addWidget(grid);
        const TOkCancelButtons buttons = AddOkCancelRow(&dialog, layout);
        buttons.Ok->setObjectName(QStringLiteral("OKBtn"));
        buttons.Cancel->setObjectName(QStringLiteral("CancelBtn"));
        buttons.Ok->setEnabled(!q.IsEmpty());
        // 1 is the only code taken as a choice below. The 2 of Cancel and the 0 that Escape or
        // closing the window gives both end as false.
        QObject::connect(buttons.Ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(1); });
        QObject::connect(buttons.Cancel, &QPushButton::clicked, &dialog,
                         [&dialog] { dialog.done(2); });
        // A double click does not pass through the OK button, so the button being disabled is no
        // guard here and the empty list is tested again.
        QObject::connect(grid, &QTableView::doubleClicked, &dialog, [&dialog, &q] {
            if (!q.IsEmpty())
                dialog.done(1);
        });
        dialog.resize(520, 420);
        if (ShowModal(&dialog) != 1 || q.IsEmpty())
            return false;
        result.Key = q.FieldByName(QString::fromLatin1(list.KeyField)).AsFloat();
        result.Name = q.FieldByName(QString::fromLatin1(list.NameField)).AsString();
        // Patients and staff have an empty code field name, and their Code stays as it came in.
        if (*list.CodeField)
            result.Code = q.FieldByName(QString::fromLatin1(list.CodeField)).AsString();
        return true;
    }

private:
    TPickerKind FKind;
};

} // namespace

// An empty factory takes the registration away, and the plain list serves the kind again. The
// previous factory is returned, empty when there was none, so a caller can put it back by
// registering it once more.
TPickerFactory RegisterPicker(TPickerKind kind, TPickerFactory factory)
{
    TPickerFactory previous = Factories().value(kind);
    if (factory)
        Factories().insert(kind, std::move(factory));
    else
        Factories().remove(kind);
    return previous;
}

// Tells only of a registered factory: on false RunPicker still works, with the plain list.
bool HasPicker(TPickerKind kind)
{
    return bool(Factories().value(kind));
}

bool RunPicker(TPickerKind kind, const TPickRequest& request, TPickResult& result)
{
    const TPickerFactory factory = Factories().value(kind);
    std::unique_ptr<IPicker> picker =
        factory ? factory() : std::unique_ptr<IPicker>(new TPlainPicker(kind));
    if (!picker)
        return false;
    // The picker fills a fresh result, so a cancelled run leaves the caller's untouched and a
    // successful one carries no code over from an earlier choice.
    TPickResult chosen;
    if (!picker->Execute(request, chosen))
        return false;
    result = chosen;
    return true;
}

// A null control or one of another class is passed over silently. A QTextEdit takes the text as
// plain, so markup in it shows literally. A combo box that is not editable changes only when one
// of its items has this text.
void SetControlText(QWidget* control, const QString& text)
{
    if (!control)
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(control))
        rich->setPlainText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setCurrentText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
}

// Knows the same classes as SetControlText, so a new class belongs in both. A null or unknown
// control gives an empty text, the same as a control with nothing in it.
QString ControlText(const QWidget* control)
{
    if (!control)
        return QString();
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto* rich = qobject_cast<const QTextEdit*>(control))
        return rich->toPlainText();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(control))
        return plain->toPlainText();
    if (auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    return QString();
}

// --- the services pickers ----------------------------------------------------------------------

namespace {
TServiceSetPicker& ServiceSetPickerSlot()
{
    static TServiceSetPicker picker;
    return picker;
}
TServicePicker& ServicePickerSlot()
{
    static TServicePicker picker;
    return picker;
}
} // namespace

// Returns the picker it replaces. An empty one clears the slot, after which PickServiceSet shows
// its message again.
TServiceSetPicker RegisterServiceSetPicker(TServiceSetPicker picker)
{
    return std::exchange(ServiceSetPickerSlot(), std::move(picker));
}

// Lets a caller find out beforehand, without the message that PickServiceSet would show.
bool HasServiceSetPicker()
{
    return bool(ServiceSetPickerSlot());
}

// With an empty slot the rows stay as they were; otherwise the installed picker fills them and its
// answer is passed on unchanged.
bool PickServiceSet(const TServiceSetRequest& request, QList<TServiceSetRow>& rows)
{
    if (!ServiceSetPickerSlot()) {
        ShowMessage(QStringLiteral("Окно \"Выбор услуг\" в этой версии программы еще недоступно."));
        return false;
    }
    return ServiceSetPickerSlot()(request, rows);
}

TServicePicker RegisterServicePicker(TServicePicker picker)
{
    return std::exchange(ServicePickerSlot(), std::move(picker));
}

bool HasServicePicker()
{
    return bool(ServicePickerSlot());
}

// Works as PickServiceSet does, but through its own slot, so one of the two windows can be
// installed without the other.
bool PickService(double tariffNo, TServicePick& pick)
{
    if (!ServicePickerSlot()) {
        ShowMessage(QStringLiteral(
            "Окно \"Выбор услуги / товара\" в этой версии программы еще недоступно."));
        return false;
    }
    return ServicePickerSlot()(tariffNo, pick);
}
