#pragma once

// The header window of a stock document: the common top (number, date, ID, payment form,
// currency, grounds), the line grid with its commands, the totals, the back-dating lock, move
// mode and the positioning on a line. A document type adds its own header fields, its defaults,
// its required fields, its line window and its print form.
//
// The window runs inside the transaction the edit protocol opened for the header. A change of the
// lines is stored at once: a line window's OK commits (the protocol's nesting), and so does every
// other command of the window that writes lines, the header going on in a new transaction. Every
// such commit also stores the header row of a new document once it has lines (so that no stored
// line is left without its document, whatever becomes of the program) and the stored header's
// totals as the stored lines give them. The header's OK stores its own fields. Its Cancel
// discards them; an existing document keeps its stored lines (and the payment form its header
// keeps goes back into them when the lines took a new one in the header's transaction); a new
// one, which a commit may have stored already, is removed with the lines the window wrote and
// the lots made for them, and the lots' dates of last receipt are put back: a removal of rows
// other workstations may have seen, so it keeps the document whole, and says so, where another
// user wrote into it or its lots cannot give back what it received (RemoveCancelledDocument).
// A refused OK runs none of it: the window is shown again with its work.

#include "core/lib/BaseLibEdit.h"
#include "core/ui/EditorForm.h"
#include "warehouse/documents/StockDocs.h"

#include <QDate>
#include <QStringList>

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;
class TQuery;
class TQueryModel;

class TOsbBaseForm : public TEditorForm
{
    Q_OBJECT
public:
    TOsbBaseForm(const QString& type, const QString& quantityColumn);
    ~TOsbBaseForm() override;

    // The common controls.
    QLineEdit* NumberE;
    QLineEdit* DateE;
    QPushButton* DateBtn;
    QLineEdit* IdE;
    QComboBox* PmtCB;
    QComboBox* CurCB;
    QPlainTextEdit* NotesE;
    QGroupBox* LinePanel;
    QTableView* LinesGrid;
    QPushButton* InsBtn;
    QPushButton* UpdBtn;
    QPushButton* DelBtn;
    QPushButton* FindBtn;
    QPushButton* PrintBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QMenu* LineMenu;

    TQuery& Header();
    TQuery& Lines() { return *FLines; }
    double Key();
    QDate DocDate();
    double HeaderNumber(const char* field);
    bool Locked() const { return FLocked; }
    // The line keys in the grid's order (the prints follow it).
    QList<double> GridKeys();

    // The line commands.
    virtual bool InsertLine();
    virtual bool UpdateLine();
    virtual bool DeleteLine();
    // Reopens the line grid on the current line (or the given one) and recomputes the totals.
    void RefreshLines(double locate = 0);
    // The header's payment form goes into every line.
    void ChangePaymentForm();
    // "Заполнить склад по номеру партии": the selected lines (or the current one) take their
    // lot's store; a line without lot keeps its store.
    bool StoreFromLots();
    // After a command that wrote lines: the change is stored at once (committed, the header going
    // on in a new transaction), and the stored header of an existing document takes the totals
    // the window shows. The lot locks the change took end with it; with nothing `stored` only
    // the locks still held are given back.
    void StoreLineChange(bool stored = true);

    // The document's type as stored in its header ("MOV" for a move shown in move mode).
    QString HeaderType();

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;
    void done(int result) override;

    // What a type adds.
    virtual void ApplyTypeDefaults() {}
    virtual void ShowHeaderNames() {}
    virtual bool RequiredFilled() = 0;
    virtual QString RequiredMessage() const = 0;
    virtual void FillLinePresets() {}
    virtual TEditorFactory LineEditor() = 0;
    virtual QString LinesSql() const = 0;
    virtual QString LinesCaption() const = 0;
    // Parameters of the line query beyond :OsbNo, and what follows a reopen of the lines.
    virtual void BindLinesParams(TQuery& /*lines*/) {}
    virtual void LinesRefreshed() {}
    // The line grid's columns: field and title, in order.
    virtual QList<QPair<QString, QString>> LineColumns() const { return {}; }
    // The half of a move between stores the window shows in move mode: its caption, the header's
    // store of that half (its lines only are listed) and the store's button (disabled).
    struct TMoveHalf
    {
        QString Caption;
        const char* StoreField = nullptr;
        QPushButton* StoreBtn = nullptr;
    };
    virtual TMoveHalf MoveHalf() { return {}; }
    virtual void LockHeaderControls() {}
    virtual void WriteTotals(const TStockDocTotals& totals);
    // The header's total columns WriteTotals fills.
    virtual QStringList TotalFields() const;
    virtual bool InsertWhenEmpty() const { return false; }
    // Whether the lines' new payment form is committed at once, as each line change is (a move's
    // lines take it inside the header's transaction).
    virtual bool PaymentFormCommitted() const { return true; }
    virtual bool DeleteQuestion() = 0;
    // The header's own check at OK, before the required fields.
    virtual bool BeforeOk() { return true; }
    // Whether a new document counts as changed from its defaults on: OK then stores it untouched,
    // while Cancel and Escape still close it without a question until the user changes something.
    virtual bool ChangedFromStart() const { return false; }

    // Writes a header field (and marks the header changed).
    void SetHeader(const char* field, const QVariant& value);
    // The pickers of a header's parties: the key chosen goes into the header field and its name
    // into the edit (and into the name field, cut to the column's 30 characters); false when
    // nothing was chosen, and then nothing changes.
    bool PickHeaderOrg(QLineEdit* edit, const char* keyField);
    bool PickHeaderPerson(QLineEdit* edit, const char* keyField, const char* nameField);
    // The header's store chosen again: with lines (`linesMove`) `question` is asked first; the
    // store picked goes to ChangeStore. False when the question was answered No.
    bool AskAndChangeStore(bool linesMove, const QString& question);
    virtual void ChangeStore(double /*divNo*/, const QString& /*name*/, bool /*asked*/) {}
    // Whether lines may be added now: the document is not locked and its required fields are
    // filled (said when not).
    bool ReadyForLines();
    // The first columns of a line grid: its date, the material, the lot, the store and the
    // packing.
    static QList<QPair<QString, QString>> LotLineColumns();
    QVBoxLayout* HeaderLayout() { return FHeaderLayout; }
    TQueryModel* LinesModel() { return FLinesModel; }
    QString FSort = QStringLiteral("STUFF_NAME");

private:
    void ApplyCommonDefaults();
    void ApplyLock();
    // Run with every commit of the window's transaction (see the top of this file).
    void StoreWithLines();
    // What Cancel undoes after a child's commit; shared with the repair, which runs when the
    // window is gone.
    struct TCancelState;
    std::shared_ptr<TCancelState> FCancel;
    int FStoreHook = 0;
    void EndStoreHook();
    void StartCancelRepair();
    QString FType;
    QString FQuantityColumn;
    std::unique_ptr<TQuery> FLines;
    TQueryModel* FLinesModel = nullptr;
    QVBoxLayout* FHeaderLayout = nullptr;
    bool FFirstShow = true;
    bool FLocked = false;
    bool FLinesFitted = false; // the material column follows the grid
};
