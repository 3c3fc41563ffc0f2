#pragma once

// Shared pickers and lookups of the library: filter pickers of list windows, value pickers of
// editors, names by key, namesake counts before a new client is stored, short names, and a
// prepared statement run inside the main transaction. Pickers open through LibPickers.h.

#include <QString>

class QCheckBox;
class QWidget;
class TQuery;

// --- filter pickers ---------------------------------------------------------------------------
// On OK the chosen key goes into `key` as text, the chosen name into the control (a line edit or a
// label), and the box is ticked. The result is true when the box was ticked already (the caller
// then refreshes its list itself, since ticking it again fires nothing), false otherwise. Cancel
// changes nothing and returns false.
bool PickOrgFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox);
bool PickDocFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox);
bool PickPatFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox);
bool PickPliFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox);
bool PickPasFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox);
bool PickDiaFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox);
bool PickDliFilter(QString& key, QWidget* nameControl, QCheckBox* filterBox);

// --- value pickers: the chosen key, 0 on Cancel (the controls then stay as they were) -----------
double PickTariff(QWidget* nameControl);
double PickPayMethod(QWidget* nameControl);
// `ok` becomes 1 on OK and 0 on Cancel.
double PickStuff(QWidget* nameControl, QWidget* unitControl, int& ok);
double PickCabinet(QWidget* nameControl, QWidget* codeControl);
double PickCabinetRow(QWidget* nameControl, QWidget* codeControl);
double PickParList(QWidget* nameControl);
double PickParameter(QWidget* nameControl);

// --- names by key (empty text or 0 when there is no row) ----------------------------------------
QString GetSettlementName(double settNo);
QString GetCountryName(double ctryNo);
QString GetPerListName(double pliNo);
QString GetParListName(double pliNo);
QString GetParameterName(double pasNo);
QString GetContractName(double cntNo);
// The client's own paid sum in the base currency (operations without a paying organisation).
double GetClientDebitSum(double perNo);

// --- namesakes
// ------------------------------------------------------------------------------------ Opens
// `query` on the persons with the same surname, first name and patronymic, compared without regard
// to case (Cyrillic included), and returns their number; the query stays open with the columns
// PER_NO, PER_FULL_NAME, PER_BIRTH, PER_ADDRESS1, PER_PHONE1 for the caller to show. An empty name
// matches persons who have none.
int CountSamePersons(TQuery& query, const QString& lastName, const QString& firstName,
                     const QString& secondName);
// The same on the surname alone.
int CountSameSurname(TQuery& query, const QString& lastName);

// "Иванов И.П.": the surname, a blank, then the first letter of the first name and of the
// patronymic, each followed by a point; a missing name gives no letter and no point
// ("Иванов И.", or "Иванов" alone).
void MakeShortName(const QString& lastName, const QString& firstName, const QString& secondName,
                   QString& result);
QString MakeShortName(const QString& lastName, const QString& firstName, const QString& secondName);

// --- client-side filter of a list --------------------------------------------------------------
// Closes the query and sets its filter text (TQuery::SetFilter): filtering is on when the text is
// not empty and off when it is; the query is opened again when `reopen` is set. A text with a
// mistake throws EDatabaseError and leaves the query's filter as it was (closed).
void SetQueryFilter(TQuery& query, const QString& filter, bool reopen);
// Closes the query and switches its filter off; opens it again when `reopen` is set.
void ClearQueryFilter(TQuery& query, bool reopen);

// Executes the prepared statement inside the main database's transaction (started, and then
// committed, when none is open). A database error shows message 730 and rolls back what this call
// began; the result is then false. Other errors pass to the caller.
bool ExecQueryTrans(TQuery& query);
