#pragma once

// Pieces the contract editors share: the tariff lookup that offers only tariffs in force while it
// is dropped down, the currency lookup, date edits with their calendar button, and names shown by
// key.

#include <QComboBox>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QDoubleSpinBox;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTextEdit;
class QWidget;
class TEditorForm;
class TQuery;

// "Тариф:": every tariff by name with its key as item data. While the list is dropped down the
// tariffs not in force (TRF_ON_OFF '-') are hidden, the current one excepted.
class TTariffCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TTariffCombo(QWidget* parent = nullptr);
    void Fill();
    void showPopup() override;
    void hidePopup() override;

private:
    QList<bool> FInForce;
};

// "CURRENCY" by its denotation, the key as item data.
void FillCurrencyCombo(QComboBox* combo);

// A date edit bound to the field with a calendar button "Календарь" beside it, in one grid row.
// A picked date is written into the record and marks the editor changed.
QLineEdit* AddDateRow(TEditorForm* form, QGridLayout* grid, int row, int column,
                      const QString& caption, const char* name, TQuery* udi, const QString& field);
// A read-only name edit with a picker button ("...") in one grid row.
QLineEdit* AddPickRow(QWidget* parent, QGridLayout* grid, int row, int column,
                      const QString& caption, const char* name, const char* buttonName,
                      QPushButton** button, const QString& hint = QString());
QLineEdit* AddEditRow(QWidget* parent, QGridLayout* grid, int row, int column,
                      const QString& caption, const char* name, int maxLength = 0);

// The editor's OK and cancel buttons ("OKBtn", "CancelBtn"): OK stores; cancel leaves without a
// question (only the window's close box asks).
void MakeOkCancel(TEditorForm* form, QPushButton*& okBtn, QPushButton*& cancelBtn);
// As MakeOkCancel, in a row of their own at the end of `root`.
void AddOkCancelRow(TEditorForm* form, QBoxLayout* root, QPushButton*& okBtn,
                    QPushButton*& cancelBtn);

// A short note (up to 128 characters) of a few lines.
QPlainTextEdit* Memo(QWidget* parent, const char* name);
// An amount with two decimals and no spin buttons.
QDoubleSpinBox* MoneyEdit(QWidget* parent, const char* name);
// Whether a required edit is empty (the dots and blanks of a date mask count as empty).
bool Blank(const QLineEdit* e);

// The contract's organisation (CNT_ORG_NO) and client (CNT_PER_NO, among the organisation's
// clients) picked into the record and shown; nothing changes when the pick is cancelled.
void PickContractOrg(TEditorForm* form, TQuery& udi, QLineEdit* orgE);
void PickContractPerson(TEditorForm* form, TQuery& udi, QLineEdit* perE);

// The RTF binding of a rich-text editor to a LONG RAW column.
void BindRtf(TEditorForm* form, QTextEdit* edit, TQuery* udi, const QString& field);

double FieldNumber(TQuery& udi, const char* field);
void SetFieldValue(TQuery& udi, const char* field, const QVariant& value);

// Shows the named columns of a grid as amounts with two decimals ("0.00"). Call after each open.
void ShowAmounts(QTableView* grid, TQuery& query, const QStringList& fields);

// Names by key for the read-only fields (empty for 0).
QString PersonName(double perNo);
QString OrgName(double orgNo);
QString CabinetCode(double cabNo);

// "Заполните подчеркнутые поля или нажмите кнопку <Отмена>".
extern const QString FillUnderlinedText;
