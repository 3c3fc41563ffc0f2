#pragma once

// State parameters (PARAMETERS), template forms (PARLISTS), their rows (PARLIS) and prepared
// values (PARVALS): the data module of the template forms window and the defaults its editors
// share.

#include <QObject>
#include <QString>

class TDatabase;
class TQuery;

// What the editors take over from the window and from the last confirmed parameter; they live
// until the program ends.
struct TParsDefaults
{
    QString NewParameterPrefill;   // the name proposed for the next new parameter
    int LastParameterType = 0;     // the type of the last parameter confirmed with OK
    QString NewValueTypeZ;         // the parameter's PAS_TYPEZ for a new template value
    int NewValueView = 0;          // the parameter's PAS_VIEW for a new template value
    double NewFormRowPliNo = 0;    // the form of the next new form row, cleared when used
    double CurrentParameterNo = 0; // the window's current parameter (the value editor's own)
    double CurrentExcelFormNo = 0; // the Excel form of a new cell
    // The window's current parameter code and its "Автокод c шагом" box and step.
    QString CurrentParameterCode;
    bool AutoCode = false;
    QString AutoCodeStep = QStringLiteral("5");
};
TParsDefaults& ParsDefaults();

// The code proposed for a new parameter: with auto-code the current code as an integer ("0"
// when empty) plus the step, left-padded with zeros to three places (7 and 5 give "012"); empty
// when either text is no integer. Without auto-code the current code as it is.
QString NewParameterCode(const QString& currentCode, bool autoCode, const QString& step);

// Why a form cannot be deleted (empty when it can): it is the general settings' discount scale,
// or a parameter takes its values from it.
QString FormDeleteRefusal(double pliNo);

// The display labels of the fields of the template-form tables (PARAMETERS, PARLISTS, PARLIS,
// PARVALS), as the data module's field components carry them; the field list export of the SQL
// monitor writes each beside its field. Empty for a field that has none (the kind and view
// columns and the dictionary link) and for any other table.
QString ParsFieldLabel(const QString& table, const QString& field);

class TParsDM : public QObject
{
    Q_OBJECT
public:
    explicit TParsDM(QObject* parent = nullptr);
    ~TParsDM() override;

    TQuery* UdiQuery;    // PARAMETERS, one record
    TQuery* UdiPliQuery; // PARLISTS, one record
    TQuery* ParLisQuery; // "select * from PARLIS", held for its fields and their labels
    // The label of a field of one of the three queries above (empty for another query).
    QString FieldLabel(const TQuery* query, const QString& field) const;
    // The unit of the last parameter confirmed in the parameter dialog.
    double LastParameterUnit = 0;

    // A new parameter or the parameter `pasNo` through TPasForm; the list is reopened on it.
    bool InsertParameter(TQuery* list);
    bool EditParameter(TQuery* list, double pasNo);
    // A new form, or the list's current form, through TParListForm.
    bool InsertForm(TQuery* list);
    bool EditForm(TQuery& list);
    // Asks (message 1122) and deletes the form with its rows in one transaction; a form still
    // in use is refused with the reason. False when nothing was deleted.
    bool DeleteForm(TQuery* list, double pliNo);

    // One row of a form, or every row of a parameter in a form (in the caller's transaction
    // when one is open).
    static void AddFormRow(TDatabase* db, double pilNo, double pliNo, double pasNo, int row);
    static void RemoveFormRow(TDatabase* db, double pliNo, double pasNo);
};

// The one data module while the template forms window lives (null otherwise).
TParsDM* ParsDM();

// Adds the texts of the numbered messages the template forms use.
void AddParsMessages();
