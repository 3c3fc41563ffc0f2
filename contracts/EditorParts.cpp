/*
 * Builds the controls shared by the contract editors and moves values between them and the open
 * record. A row builder creates a caption and its edit, places them in two neighbouring grid
 * columns and hands back the edit, so the form can keep it and bind it. Only date rows and rich
 * text are bound here; picked keys are written straight into the record, with just the looked-up
 * name on screen. Name lookups and pickers go through LibDM() and do nothing when it is null.
 */
#include "contracts/EditorParts.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/LibData.h"
#include "core/rtf/RtfCodec.h"
#include "core/ui/DecimalsDelegate.h"
#include "core/ui/EditorForm.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/PickDate.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextEdit>

// The extern declaration in the header gives this const external linkage; without that include it
// would be local to this file.
const QString FillUnderlinedText =
    QStringLiteral("Заполните подчеркнутые поля или нажмите кнопку <Отмена>");

TTariffCombo::TTariffCombo(QWidget* parent) : QComboBox(parent)
{
    // An explicit QListView, because showPopup and hidePopup cast the view to it to reach
    // setRowHidden.
    setView(new QListView(this));
}

// Reloads the list and keeps the selection by key, not by row. FInForce runs parallel to the
// items, so each addItem needs its own entry, the blank first row included.
void TTariffCombo::Fill()
{
    const QVariant current = currentData();
    clear();
    FInForce.clear();
    addItem(QString(), QVariant());
    FInForce << true;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select TRF_NO, TRF_NAME, TRF_ON_OFF from TARIFFS order by TRF_NAME"));
    q.Open();
    for (; !q.Eof(); q.Next()) {
        addItem(q.FieldByName(QStringLiteral("TRF_NAME")).AsString(),
                q.FieldByName(QStringLiteral("TRF_NO")).AsFloat());
        // Only "-" puts a tariff out of force; every other value leaves it offered.
        FInForce << (q.FieldByName(QStringLiteral("TRF_ON_OFF")).AsString() != u"-");
    }
    q.Close();
    // A key that has left the table gives findData -1, and max turns that into row 0, the blank
    // one.
    if (current.isValid())
        setCurrentIndex(std::max(0, findData(current)));
}

// Sets both states on every row each time, so a tariff out of force that was current at the last
// opening is hidden once another is chosen. Rows beyond FInForce count as in force. The base call
// comes last, so the list opens with the rows already hidden.
void TTariffCombo::showPopup()
{
    auto* list = qobject_cast<QListView*>(view());
    for (int i = 0; list && i < count(); ++i)
        list->setRowHidden(i, !FInForce.value(i, true) && i != currentIndex());
    QComboBox::showPopup();
}

void TTariffCombo::hidePopup()
{
    QComboBox::hidePopup();
    if (auto* list = qobject_cast<QListView*>(view()))
        for (int i = 0; i < count(); ++i)
            list->setRowHidden(i, false);
}

// Unlike TTariffCombo::Fill, this does not restore the selection: the combo ends on the blank row,
// so fill it before showing a record's currency.
void FillCurrencyCombo(QComboBox* combo)
{
    combo->clear();
    combo->addItem(QString(), QVariant());
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CURRENCY_NO"));
    q.Open();
    for (; !q.Eof(); q.Next())
        combo->addItem(q.FieldByName(QStringLiteral("CUR_DENOTE")).AsString(),
                       q.FieldByName(QStringLiteral("CURRENCY_NO")).AsFloat());
    q.Close();
}

// Uses `column` for the caption and `column + 1` for the edit, so the next pair in the same row
// starts at `column + 2`. A maxLength of 0 keeps Qt's default limit.
QLineEdit* AddEditRow(QWidget* parent, QGridLayout* grid, int row, int column,
                      const QString& caption, const char* name, int maxLength)
{
    auto* label = new QLabel(caption, parent);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    label->setBuddy(edit);
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row, column + 1);
    return edit;
}

// Does the binding itself, so callers must not bind the field again. The button is named after the
// edit: "DateE" gets "DateEBtn".
QLineEdit* AddDateRow(TEditorForm* form, QGridLayout* grid, int row, int column,
                      const QString& caption, const char* name, TQuery* udi, const QString& field)
{
    auto* label = new QLabel(caption, form);
    auto* edit = new QLineEdit(form);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(10);
    label->setBuddy(edit);
    auto* button = new QPushButton(QStringLiteral("..."), form);
    button->setObjectName(QLatin1String(name) + QStringLiteral("Btn"));
    button->setToolTip(QStringLiteral("Календарь"));
    button->setFixedWidth(28);
    auto* box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(edit);
    box->addWidget(button);
    grid->addWidget(label, row, column);
    grid->addLayout(box, row, column + 1);
    form->Binder().BindDate(edit, udi, field);
    QObject::connect(button, &QPushButton::clicked, form, [form, edit] {
        if (!PickEditDate(edit))
            return;
        // The date comes from the calendar and not from typing, so the record and the changed flag
        // are updated here by hand. A cancelled pick has already returned.
        form->Binder().Store();
        form->SetChanged(true);
    });
    return edit;
}

// The edit is read-only because it shows a name while the record holds a key. The caller connects
// the button it receives through `button`, which may be null if it is not needed.
QLineEdit* AddPickRow(QWidget* parent, QGridLayout* grid, int row, int column,
                      const QString& caption, const char* name, const char* buttonName,
                      QPushButton** button, const QString& hint)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name) + QStringLiteral("L"));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    label->setBuddy(edit);
    auto* b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QLatin1String(buttonName));
    b->setFixedWidth(28);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    auto* box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(edit);
    box->addWidget(b);
    grid->addWidget(label, row, column);
    grid->addLayout(box, row, column + 1);
    if (button)
        *button = b;
    return edit;
}

void BindRtf(TEditorForm* form, QTextEdit* edit, TQuery* udi, const QString& field)
{
    form->Binder().Bind(
        edit, udi, field,
        [](const QVariant& v, QTextEdit* e) {
            // Cleared first, so a record without text does not show the text of the one before.
            e->clear();
            const QByteArray bytes = v.toByteArray();
            if (!bytes.isEmpty())
                BlobToRichText(bytes, e->document());
        },
        [](const QTextEdit* e) -> QVariant {
            // An empty document is stored as a null value and not as RTF markup without content.
            if (e->document()->isEmpty())
                return QVariant();
            return RichTextToBlob(e->document());
        });
}

double FieldNumber(TQuery& udi, const char* field)
{
    return udi.FieldByName(QLatin1String(field)).AsFloat();
}

// Writes past the binder and does not touch the changed flag; pickers call SetChanged themselves,
// while default values set on showing do not.
void SetFieldValue(TQuery& udi, const char* field, const QVariant& value)
{
    udi.FieldByName(QLatin1String(field)).SetValue(value);
}

void ShowAmounts(QTableView* grid, TQuery& query, const QStringList& fields)
{
    // Found by its name: the grid's own default delegate is a QStyledItemDelegate too.
    auto* amounts = grid->findChild<QStyledItemDelegate*>(QStringLiteral("AmountDelegate"),
                                                          Qt::FindDirectChildrenOnly);
    // Created once per grid and found again on later calls, so reopening the query does not pile
    // up delegates. The grid is its parent and frees it; setItemDelegateForColumn takes no
    // ownership.
    if (!amounts) {
        amounts = new TDecimalsDelegate(2, grid);
        amounts->setObjectName(QStringLiteral("AmountDelegate"));
    }
    for (const QString& f : fields) {
        const int column = query.FindFieldIndex(f);
        // A field the query lacks has a negative index and is skipped.
        if (column >= 0)
            grid->setItemDelegateForColumn(column, amounts);
    }
}

QString PersonName(double perNo)
{
    QString name;
    double cab = 0;
    // 0 means no person, so no lookup is made and the name stays empty. The cabinet that comes
    // back with it is dropped.
    if (perNo != 0 && LibDM())
        LibDM()->GetPerAddress(nullptr, nullptr, name, cab, perNo);
    return name;
}

QString OrgName(double orgNo)
{
    QString name;
    if (orgNo != 0 && LibDM())
        LibDM()->GetOrgByNo(nullptr, nullptr, name, nullptr, orgNo);
    return name;
}

QString CabinetCode(double cabNo)
{
    QString name;
    // The lookup delivers the code into a line edit, so a temporary one that is never shown
    // receives it.
    QLineEdit code;
    if (cabNo != 0 && LibDM())
        LibDM()->GetCabByNo(&code, name, cabNo);
    return code.text();
}

void MakeOkCancel(TEditorForm* form, QPushButton*& okBtn, QPushButton*& cancelBtn)
{
    okBtn = new QPushButton(QStringLiteral("&OK"), form);
    okBtn->setObjectName(QStringLiteral("OKBtn"));
    okBtn->setDefault(true);
    cancelBtn = new QPushButton(QStringLiteral("О&тмена"), form);
    cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    QObject::connect(okBtn, &QPushButton::clicked, form, &TEditorForm::OKBtnClick);
    QObject::connect(cancelBtn, &QPushButton::clicked, form, [form] {
        // The flag is cleared before CancelBtnClick, which is what lets the button leave without a
        // question.
        form->SetChanged(false);
        form->CancelBtnClick();
    });
}

void AddOkCancelRow(TEditorForm* form, QBoxLayout* root, QPushButton*& okBtn,
                    QPushButton*& cancelBtn)
{
    MakeOkCancel(form, okBtn, cancelBtn);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn);
    buttons->addWidget(cancelBtn);
    root->addLayout(buttons);
}

QPlainTextEdit* Memo(QWidget* parent, const char* name)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setMaximumHeight(54);
    // QPlainTextEdit has no length limit of its own, so the text is cut after each change. Pasting
    // 200 characters cuts them to 128; setPlainText then emits textChanged again, and that nested
    // call stops because 128 is not above the limit.
    QObject::connect(m, &QPlainTextEdit::textChanged, m, [m] {
        const QString t = m->toPlainText();
        if (t.size() > 128) {
            m->setPlainText(t.left(128));
            // setPlainText puts the cursor back at the start, so it is moved to the end for typing
            // to go on.
            m->moveCursor(QTextCursor::End);
        }
    });
    return m;
}

QDoubleSpinBox* MoneyEdit(QWidget* parent, const char* name)
{
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(QLatin1String(name));
    // Qt's default range of 0 to 99.99 would clamp larger and negative amounts.
    e->setRange(-1e12, 1e12);
    e->setDecimals(2);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return e;
}

bool Blank(const QLineEdit* e)
{
    // An unfilled mask "__.__.____" reduces to nothing and is blank, while "0" is not.
    return e->text().remove(u'.').remove(u'_').trimmed().isEmpty();
}

void PickContractOrg(TEditorForm* form, TQuery& udi, QLineEdit* orgE)
{
    if (!LibDM())
        return;
    const double key = LibDM()->SelectOrg(orgE);
    if (key == 0)
        return;
    SetFieldValue(udi, "CNT_ORG_NO", key);
    // The name is read back by key, so the edit shows the organisation that was stored.
    orgE->setText(OrgName(key));
    form->SetChanged(true);
}

void PickContractPerson(TEditorForm* form, TQuery& udi, QLineEdit* perE)
{
    if (!LibDM())
        return;
    // The organisation is read from the record at the moment of the click, so one picked just
    // before already narrows the clients.
    const double key = LibDM()->SelectPat(perE, FieldNumber(udi, "CNT_ORG_NO"));
    if (key == 0)
        return;
    SetFieldValue(udi, "CNT_PER_NO", key);
    form->SetChanged(true);
}
