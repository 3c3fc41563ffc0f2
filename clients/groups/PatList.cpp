/*
 * Edits one row of the edit module's UdiPliQuery: the constructor builds the inputs and binds them
 * to that query's fields, and showing the form settles whatever depends on the list type. A new
 * row takes its type from the value behind NewPersonListType, so the caller has to set it before
 * the form is shown. Validate holds the rule that a list needs a name, while Cancel, Escape and
 * the close button all end in done(2).
 */
#include "clients/groups/PatList.h"

#include "core/db/Query.h"
#include "core/lib/Lib.h"
#include "core/lib/Localization.h"
#include "core/lib/UdiData.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

int& NewPersonListType()
{
    // One static shared by the whole program and handed out by reference: a value set for one
    // insert stays in force for later ones until it is assigned again. It starts as 0, a client
    // group.
    static int type = 0;
    return type;
}

namespace {

QDoubleSpinBox* NewNumber(QWidget* parent, const char* name)
{
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(QLatin1String(name));
    // Without an explicit range QDoubleSpinBox stops at 0 to 99.99 and would clamp larger or
    // negative stored values.
    e->setRange(-1e9, 1e9);
    e->setDecimals(2);
    return e;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, int maxLength = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // With 0 the line edit keeps Qt's own length limit; only the name (128) and the code (10) are
    // limited here.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

} // namespace

// FUdi is a reference to the data module's query, not a copy, so the form works on the row that
// query stands on, and the module must exist before the form is made.
TPatListForm::TPatListForm(QWidget* parent)
    : TEditorForm(parent), FUdi(UdiDM()->Query(QStringLiteral("UdiPliQuery")))
{
    setObjectName(QStringLiteral("PatListForm"));
    setWindowTitle(QStringLiteral("Список персон"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    NameE = NewEdit(this, "NameE", 128);
    CodeE = NewEdit(this, "CodeE", 10);
    IdE = NewEdit(this, "IdE");
    // The key is for display only: it is left out of the bindings below and showEvent fills it in.
    IdE->setEnabled(false);
    form->addRow(QStringLiteral("Наименование:"), NameE);
    form->addRow(QStringLiteral("Код:"), CodeE);
    form->addRow(QStringLiteral("ID:"), IdE);
    layout->addLayout(form);
    PercGB = new QGroupBox(QStringLiteral("Нормативы отчисления на зарплату:"), this);
    PercGB->setObjectName(QStringLiteral("PercGB"));
    auto* perc = new QFormLayout(PercGB);
    PercDocE = NewNumber(PercGB, "PercDocE");
    PercMedE = NewNumber(PercGB, "PercMedE");
    perc->addRow(QStringLiteral("Специалисту 1: %"), PercDocE);
    perc->addRow(QStringLiteral("Специалисту 2: %"), PercMedE);
    layout->addWidget(PercGB);
    LossGB = new QGroupBox(QStringLiteral("Коэф. потери от скидок:"), this);
    LossGB->setObjectName(QStringLiteral("LossGB"));
    auto* loss = new QFormLayout(LossGB);
    KsE = NewNumber(LossGB, "KsE");
    KpE = NewNumber(LossGB, "KpE");
    loss->addRow(QStringLiteral("КС:"), KsE);
    loss->addRow(QStringLiteral("КР:"), KpE);
    layout->addWidget(LossGB);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    Binder()
        .Bind(NameE, &FUdi, QStringLiteral("PLI_NAME"))
        .Bind(CodeE, &FUdi, QStringLiteral("PLI_CODE"))
        .Bind(PercDocE, &FUdi, QStringLiteral("PLI_PERC_DOC"))
        .Bind(PercMedE, &FUdi, QStringLiteral("PLI_PERC_MED"))
        .Bind(KsE, &FUdi, QStringLiteral("PLI_KS"))
        .Bind(KpE, &FUdi, QStringLiteral("PLI_KP"));
    // Comes last, when all widgets and their captions exist.
    LocalizeForm(this);
}

// The result 2 differs from QDialog's usual 0 for rejected and 1 for accepted, so callers must
// compare with 2 to recognise a cancel.
void TPatListForm::reject()
{
    // Cancel, Escape and the close button discard without a question.
    done(2);
}

void TPatListForm::closeEvent(QCloseEvent* event)
{
    done(2);
    event->accept();
}

void TPatListForm::showEvent(QShowEvent* event)
{
    // Tag 1 marks a new row. Its type and division are written before the base showEvent runs and
    // before PLI_TYPE is read below, since that type selects the layout. Division 0 is stored when
    // the navigator does not work by division.
    if (Tag == 1) {
        FUdi.FieldByName(QStringLiteral("PLI_TYPE")).SetValue(NewPersonListType());
        const TNavigatorState& nav = NavigatorState();
        FUdi.FieldByName(QStringLiteral("PLI_DIV_NO")).SetValue(nav.ByDiv ? nav.CurDivNo : 0.0);
    }
    TEditorForm::showEvent(event);
    IdE->setText(FUdi.FieldByName(QStringLiteral("PLI_NO")).AsString());
    // Every type other than 0 gets the salary layout.
    const bool clientGroup = FUdi.FieldByName(QStringLiteral("PLI_TYPE")).AsInteger() == 0;
    setWindowTitle(clientGroup ? QStringLiteral("Группа клиентов")
                               : QStringLiteral("Зарплатная группа специалистов"));
    PercGB->setVisible(!clientGroup);
    LossGB->setVisible(!clientGroup);
    // With both group boxes hidden the form is made lower; the width stays as it was.
    if (clientGroup)
        resize(width(), 169);
    NameE->setFocus();
}

// A name of blanks alone counts as empty, but the text itself is not trimmed here, so outer blanks
// around a real name remain.
bool TPatListForm::Validate()
{
    if (!NameE->text().trimmed().isEmpty())
        return true;
    ShowMessage(QStringLiteral("Введите наименование. Для отказа от ввода нажмите \"Отмена\""));
    return false;
}
