// Currencies: the list window and the editor.
#include "clients/orgs/Currencies.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/ui/Dialogs.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

using K = TDictEditField::TKind;

// One text for each refusal of ParseCurrencyRate: an empty box, a text that is not a number, zero
// and a negative number all give this warning.
const QString RateMustBePositive = QStringLiteral("Курс валюты должен быть больше нуля.");

// Describes the editor as data for TDictEditor: the fields in their order, the required columns,
// the check before a store and the field that gets the focus. TCurForm adds only the locks of the
// system rows to it.
TDictEditorDef CurrencyEditorDef()
{
    TDictEditorDef e;
    e.FormName = QStringLiteral("CurForm");
    e.Caption = QStringLiteral("Валюта");
    e.Fields = {
        {QStringLiteral("ID:"), QStringLiteral("CURRENCY_NO"), K::Key},
        {QStringLiteral("Код:"), QStringLiteral("CUR_DENOTE"), K::Text, 5},
        {QStringLiteral("Наименование:"), QStringLiteral("CUR_NAME"), K::Text, 25},
        {QStringLiteral("Текущий курс:"), QStringLiteral("CUR_RATE_USD"), K::Number}};
    // back() is the rate only as long as the rate stays the last entry of Fields; a field added
    // after it would get the suffix instead.
    e.Fields.back().Suffix = QStringLiteral("руб.");
    e.Required = {QStringLiteral("CUR_NAME"), QStringLiteral("CUR_DENOTE"),
                  QStringLiteral("CUR_RATE_USD")};
    e.RequiredMessage = QStringLiteral("Введите все поля. Для отказа от ввода нажмите <Отмена>");
    e.Flow = TDictOkFlow::Store;
    // Every conversion divides by a rate: zero and negative rates are refused here.
    e.Check = [](TDictEditor& ed) {
        double rate = 0;
        if (!ParseCurrencyRate(ed.Text(QStringLiteral("CUR_RATE_USD")), rate)) {
            ShowWarning(RateMustBePositive);
            return 0;
        }
        // The parsed number goes into the row, so the value stored is the one that passed the
        // check and not a second reading of the text.
        ed.Udi().FieldByName(QStringLiteral("CUR_RATE_USD")).SetAsFloat(rate);
        return 1;
    };
    e.FocusField = QStringLiteral("CUR_NAME");
    return e;
}

} // namespace

// The caller's rate is written only on success: "75" gives true and 75, while "", "abc", "0" and
// "-3" give false and leave it as it was. A conversion error ends here as false and does not reach
// the caller.
bool ParseCurrencyRate(const QString& text, double& rate)
{
    try {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return false;
        const double value = StrToFloatZero(t);
        // Written as a negated comparison so that a NaN is refused too: it compares false with
        // everything, and value <= 0 would let it pass.
        if (!(value > 0))
            return false;
        rate = value;
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

TDictDef CurrenciesDef()
{
    TDictDef d;
    d.FormName = QStringLiteral("CurrencyForm"); // the forms registry's name of slot 8
    d.Caption = QStringLiteral("Валюты");
    d.Slot = 8;
    d.Table = QStringLiteral("CURRENCY");
    d.KeyField = QStringLiteral("CURRENCY_NO");
    d.NameField = QStringLiteral("CUR_DENOTE");
    d.Sequence = QStringLiteral("CUR_NO_SEQ");
    d.Select = QStringLiteral("select * from CURRENCY");
    d.DefaultSort = QStringLiteral("CURRENCY_NO");
    d.Columns = {{QStringLiteral("CURRENCY_NO"), QStringLiteral("ID")},
                 {QStringLiteral("CUR_NAME"), QStringLiteral("Наименование")},
                 {QStringLiteral("CUR_DENOTE"), QStringLiteral("Обозн.")},
                 {QStringLiteral("CUR_RATE_USD"), QStringLiteral("Курс")}};
    // DeleteCurrency walks these in order and stops at the first table that still uses the
    // currency, so the order decides which message the user sees. PATSALDO stands twice because a
    // payment row names a currency in two columns, debit and credit.
    d.Refs = {
        {QStringLiteral("JOBPRICES"), QStringLiteral("JPR_CURRENCY_NO"),
         QStringLiteral("Удаление невозможно. На указанную ВАЛЮТУ ссылаются УСЛУГИ")},
        {QStringLiteral("ORDERS"), QStringLiteral("ORD_CRN_NO"),
         QStringLiteral("Удаление невозможно. На указанную ВАЛЮТУ ссылаются СЧЕТА")},
        {QStringLiteral("ORDJOB"), QStringLiteral("OJB_JOB_CUR_NO"),
         QStringLiteral("Удаление невозможно. На указанную ВАЛЮТУ ссылаются УСЛУГИ В СЧЕТАХ")},
        {QStringLiteral("PATSALDO"), QStringLiteral("PSA_CUR_NO_DEB"),
         QStringLiteral("Удаление невозможно. На указанную ВАЛЮТУ ссылаются ПЛАТЕЖНЫЕ ОПЕРАЦИИ")},
        {QStringLiteral("PATSALDO"), QStringLiteral("PSA_CUR_NO_KRE"),
         QStringLiteral("Удаление невозможно. На указанную ВАЛЮТУ ссылаются ПЛАТЕЖНЫЕ ОПЕРАЦИИ")}};
    d.DeleteQuestion = QStringLiteral("Удалить валюту?");
    d.InsertHint = QStringLiteral("Добавить новую валюту");
    d.UpdateHint = QStringLiteral("Изменить валюту");
    d.DeleteHint = QStringLiteral("Удалить валюту");
    d.Editor = [](TQuery& udi) { return std::unique_ptr<TEditorForm>(new TCurForm(udi)); };
    return d;
}

// --- editor --------------------------------------------------------------------------------------

TCurForm::TCurForm(TQuery& udi, QWidget* parent) : TDictEditor(CurrencyEditorDef(), udi, parent)
{
    // Translated from LOC; the key word zorq stores its texts there.
    LocalizeForm(this);
}

// The locks are set after the base class has shown the record, and again at each show.
void TCurForm::showEvent(QShowEvent* event)
{
    TDictEditor::showEvent(event);
    const QVariant key = Udi().FieldByName(QStringLiteral("CURRENCY_NO")).Value();
    const double no = key.isNull() ? 0 : key.toDouble();
    // With Tag 1 nothing is locked. Otherwise 100 has its denotation and rate locked, 101 only its
    // denotation, and 102 neither; a null key counts as 0 and so as a system row.
    const bool system = Tag != 1 && no < 102;
    const auto lock = [](QWidget* w, bool locked) {
        if (!w)
            return;
        // Both the state and the colour are set in either case, so a box locked at an earlier show
        // becomes normal again.
        w->setEnabled(!locked);
        w->setStyleSheet(locked ? QStringLiteral("background-color: #d4d0c8;") : QString());
    };
    lock(Widget(QStringLiteral("CUR_DENOTE")), system);
    lock(Widget(QStringLiteral("CUR_RATE_USD")), Tag != 1 && no == BaseCurrencyNo);
}

// --- list window ---------------------------------------------------------------------------------

TCursForm::TCursForm(QWidget* parent) : TDictForm(CurrenciesDef(), parent)
{
    // The panel's delete command runs DeleteCurrency, so the limit on system rows and the
    // reference checks apply to it.
    Panel->DeleteOverride = [this] { return DeleteCurrency(); };
    connect(Panel, &TDictPanel::Refreshed, this, &TCursForm::UpdateCommands);
    if (Panel->Grid->selectionModel())
        connect(Panel->Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                &TCursForm::UpdateCommands);
    // Translated from LOC; the key word zorq stores its texts there.
    LocalizeForm(this);
}

void TCursForm::UpdateCommands()
{
    const bool deletable = !Panel->IsEmpty() && Panel->CurrentKey() > UsdCurrencyNo;
    if (Panel->DelBtn)
        Panel->DelBtn->setEnabled(deletable);
}

bool TCursForm::DeleteCurrency()
{
    if (Panel->IsEmpty())
        return false;
    const double key = Panel->CurrentKey();
    // Checked here as well as in UpdateCommands, because this method is public and can be called
    // without the button.
    if (key <= UsdCurrencyNo)
        return false; // the system's own currencies stay
    TDatabase& db = RequireMainDatabase();
    TQuery check(&db);
    // The references are asked before the question, so the user is not asked to confirm a delete
    // that would be refused.
    for (const TDictRef& ref : Panel->Def().Refs)
        if (!CheckNoRefsOr(check, ref.Table, {ref.Field}, ref.Message, {key}))
            return false;
    if (!AskYesNo(Panel->Def().DeleteQuestion))
        return false;
    try {
        TTransactionScope scope(&db);
        DeleteByKey(Panel->Udi(), &Panel->List(), QStringLiteral("CURRENCY_NO"), key, &db);
        scope.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        // The list is read again after a failure, so that it shows the rows as the database holds
        // them.
        ReopenQuery(&Panel->List());
        return false;
    }
    UpdateCommands();
    return true;
}
