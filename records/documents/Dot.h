#pragma once

// The document record editor TDotForm ("Документ" / "Шаблон документа") over one DOCTEMPLETS row,
// shown through the single-record edit protocol on TUdiDM's UdiDotQuery, and the template picker
// TDotSelForm ("Выбор шаблона").

#include "core/ui/EditorForm.h"

#include <QDialog>
#include <QVariantMap>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TQuery;
class TQueryModel;
class TRichEditor;

// What the next new row takes; every close of the editor puts the defaults back.
struct TNewDocumentDefaults
{
    int Type = 1;
    double OrgNo = 0;
    double PerNo = 0;
    double OrdNo = 0;
};
extern TNewDocumentDefaults NewDocumentDefaults;

class TDotForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TDotForm(QWidget* parent = nullptr);
    ~TDotForm() override;

    QLineEdit* NameE;
    QLineEdit* DateE;
    QPushButton* DateBtn;
    QLineEdit* NumberE;
    QLineEdit* FileE;
    QPushButton* FileOpenBtn;
    QPushButton* ShortNameBtn;
    QLineEdit* CodeE;
    QLineEdit* IdE;
    QCheckBox* TemCB;
    QCheckBox* PrivateCB;
    QLineEdit* OrgE;
    QPushButton* OrgBtn;
    QLineEdit* PerE;
    QPushButton* PerBtn;
    QLineEdit* ProjectE;
    QLineEdit* CntE;
    QLineEdit* OrdE;
    QLineEdit* PsaE;
    QLineEdit* Per1E;
    QPushButton* Per1Btn;
    QLineEdit* Per2E;
    QLineEdit* Per3E;
    QPushButton* Per3Btn;
    QPlainTextEdit* AbstractsM;
    QLineEdit* PasE;
    QPushButton* PasBtn;
    QPushButton* FillBtn;
    QPushButton* OpenFileBtn;
    TRichEditor* Body;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    bool Stored() const { return FStored; }
    // Shown for reading only (a read-only client card): the body can be read, scrolled and
    // printed; nothing can be changed or stored.
    bool ReadOnly = false;
    // Commands.
    void FillByTemplate();
    void FillTemplateFields();
    // Links a file; an RTF file replaces the body (filled when asked).
    void OpenDocumentFile(const QString& fileName, bool fill);
    void PrivateClick(bool checked);
    void PickOrg();
    void PickPerson();
    void PickCreator();
    void PickApprover();
    void LeaveShortFileName();

protected:
    void showEvent(QShowEvent* event) override;
    void AfterOk() override;
    void done(int result) override;

private:
    TQuery& Udi();
    void ShowNames();
    bool PostAndEdit();
    // A bound edit changed by a command: the record takes the text too.
    void SetBound(QLineEdit* edit, const QString& field, const QString& text);

    bool FStored = false;
};

// Inserts a new row through TDotForm (with the defaults given) or edits row `key`; true when
// stored. `list` is repositioned on the row.
bool InsertDocument(TQuery* list, const TNewDocumentDefaults& defaults, double* newKey = nullptr);
bool EditDocument(TQuery* list, double key, bool readOnly = false);

class TDotSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDotSelForm(QWidget* parent = nullptr);
    ~TDotSelForm() override;

    TQuery& TabQuery() { return *FTabQuery; }
    void InitRefreshQuery();

    QLineEdit* SchE;
    QComboBox* QTypeCB;
    QPushButton* SchBtn;
    QRadioButton* ComRB;
    QRadioButton* PriRB;
    QRadioButton* TemRB;
    QRadioButton* DocRB;
    QTableView* DotG;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TQuery> FTabQuery;
    TQueryModel* FModel;
};

struct TDotSelSql
{
    QString Text;
    QVariantMap Params;
};
// The picker's list: common (owner 0 or none) or the user's private rows, templates or documents,
// the search by code (0), name (1) or none (2).
TDotSelSql BuildDotSelSql(bool privateRows, double userPerNo, bool templates, int kind,
                          const QString& text);

// Registers the openers "TDotForm" (key 0: a new row with the hand-over of TUdiDM) and
// "TDotSelForm" (key: the organisation the chosen row is attached to), and the template picker
// of the library.
void RegisterDocumentOpeners();
