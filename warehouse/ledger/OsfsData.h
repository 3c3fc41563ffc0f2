#pragma once

// The stock data module TOsfsDM: the single-record and list queries of stock lines (ORDSTF), lots
// (PARTY), inventory rows (WARSTF) and document headers (OSFSBILLS); the conversion of inventory
// rows into lots with their opening lines; the payment form of a document's lines; the document
// copies. There is one, living with the program: the first user creates it (EnsureOsfsDM) and
// later users share it.
//
// Every write joins the transaction that is open (a document editor's, above all) and starts and
// commits its own only when none is. Writes of documents and lines dated before today are refused
// here, not only in the windows, for users that hold the back-dating rights.

#include <QDate>
#include <QObject>
#include <QString>

#include <memory>

class TDatabase;
class TQuery;

namespace StockRights {
constexpr int SeeHiddenPayment = 100000; // payment form 121 is shown
constexpr int NoBackdatedDocuments = 100083;
constexpr int NoBackdatedLines = 100084;
constexpr double HiddenPaymentForm = 121;
} // namespace StockRights

// Whether a record dated `date` may be written under the back-dating right `right`: refused (and
// said so, "Запрет редактировать данные задним числом.") when the user holds the right and the date
// lies before the server's today.
bool StockDateWritable(int right, const QDate& date);
// The date a new line takes: today's server date for a holder of 100084, else `docDate`.
QDate NewLineDate(const QDate& docDate);

// The copies of a document the overview offers.
enum class TStockCopy {
    InpToGiv, // receipt to issue: GIV := old DEB
    MovToGiv, // move to issue: the arriving lines of the given store only
    GivToKre, // issue to consumption: KRE := old GIV, new type "OUT"
};

class TOsfsDM : public QObject
{
    Q_OBJECT
public:
    // `db` null: the main database.
    explicit TOsfsDM(TDatabase* db = nullptr, QObject* parent = nullptr);
    ~TOsfsDM() override;

    TDatabase* Database() const { return FDb; }

    // Single-record queries (parameter UdiNo) and lists.
    TQuery& UdiQuery() { return *FUdi; }       // ORDSTF
    TQuery& UdiWsfQuery() { return *FUdiWsf; } // WARSTF
    TQuery& UdiOsbQuery() { return *FUdiOsb; } // OSFSBILLS
    TQuery& UdiParQuery() { return *FUdiPar; } // PARTY
    TQuery& TabWsfQuery() { return *FTabWsf; } // inventory rows by date and material name
    TQuery& TabOsbQuery() { return *FTabOsb; } // documents by date
    TQuery& TabParQuery() { return *FTabPar; } // lots with their balances
    void OpenLists();

    // Inventory rows and lots through their editors (TWsfForm, TParForm); deletes ask first.
    bool InsertInventoryRow();
    bool UpdateInventoryRow();
    bool DeleteInventoryRow();
    // `newKey`, when given, takes the drawn key (also when the user cancels).
    bool InsertLot(double* newKey = nullptr);
    bool UpdateLot();
    // Refused while lines are bound to the lot (they would point at nothing).
    bool DeleteLot();
    bool DeleteLotByKey(double parNo, bool ask = true);

    // One inventory row becomes a lot with its opening line. A row converted already is refused
    // with a warning; returns the new lot, 0 when nothing was written.
    double ConvertInventoryToLots(TDatabase* db, double wsfNo);
    // Every line of the document takes the payment form.
    void SetDocumentPaymentForm(TDatabase* db, double pmtNo, double osbNo);
    // A copy of a document with its lines as the kind says; returns the new key.
    double CopyDocument(TStockCopy kind, double osbNo, double movStore = 0);

private:
    TDatabase* FDb;
    std::unique_ptr<TQuery> FUdi;
    std::unique_ptr<TQuery> FUdiWsf;
    std::unique_ptr<TQuery> FUdiOsb;
    std::unique_ptr<TQuery> FUdiPar;
    std::unique_ptr<TQuery> FTabWsf;
    std::unique_ptr<TQuery> FTabOsb;
    std::unique_ptr<TQuery> FTabPar;
};

// The one instance; null until a window created it.
TOsfsDM* OsfsDM();
// Creates the instance owned by `owner` when there is none (the owner frees it with itself).
TOsfsDM* EnsureOsfsDM(QObject* owner);

// The texts of the numbered messages the warehouse shows.
void AddStockMessages();
