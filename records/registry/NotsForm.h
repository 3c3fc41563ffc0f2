#pragma once

// "Реестр записей и результатов обследований": card entries and registered files of a period as
// cards, the current record as a document (its rich text or its PDF with the first page's text)
// and as a table of parameter values, compared with the table of a record chosen as a state
// vector. Laboratory results arrive here: PDF files from the inbox folder and workbooks.

#include "records/labimport/LabImport.h"
#include "records/registry/NotsData.h"
#include "records/registry/PdfResults.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class TPdfDocument;
class TPdfPageView;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTableView;
class QTabWidget;
class QTextEdit;
class TPdfControlBar;
class TQuery;
class TQueryModel;

constexpr int NotsSlot = 29;

class TNotsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TNotsForm(QWidget* parent = nullptr);
    ~TNotsForm() override;

    TNotsFilter Filter() const;
    TLabImportSettings ImportSettings() const;
    void InitRefreshAll();
    void InitRefreshNot();
    void InitRefreshOpa();
    void InitRefreshQuery();
    TQuery& NotQuery() { return *FNot; }
    TQuery& OpaQuery() { return *FOpa; }
    TQuery& QueryQuery() { return *FQry; }
    TQuery& VectorQuery() { return *FVec; }
    double NoteNo();

    // Commands.
    bool AddClick();
    bool EditClick();
    bool DeleteClick();
    bool CardClick();
    bool ImportXlsClick(const QString& fileName = {});
    int ImpPdfBtnClick();
    int RecognizePDFBtnClick();
    TExtractReport ExtractValsBtnClick();
    bool SelectQueryClick();
    // "Отфильтровать по ... из списка": the current row's form, parameter, client or specialist
    // becomes the filter.
    enum class TRowFilter { Type, Parameter, Client, Specialist };
    bool FilterFromRow(TRowFilter which);
    bool ShowRecordPdf();
    // "Print" of the PDF viewer: the shown document, titled by its file.
    bool PrintPdfClick();
    void ViewCBClick();
    void SetViewChecks(int view);

    // Filters.
    QCheckBox* PeriodCB;
    QLineEdit* FromE;
    QLineEdit* ToE;
    QPushButton* DayBtn;
    QPushButton* PrevDayBtn;
    QPushButton* NextDayBtn;
    QCheckBox* IdCB;
    QComboBox* IdKindCmb;
    QLineEdit* IdE;
    QLabel* IdNoteL; // why the list is empty when the ID is no number
    QCheckBox* TypeCB;
    QLineEdit* TypeE;
    QCheckBox* PatCB;
    QLineEdit* PatE;
    QCheckBox* DocCB;
    QLineEdit* DocE;
    QCheckBox* ZCB;
    QCheckBox* FCB;
    QCheckBox* ShowDocCB;
    QSpinBox* RowsE;
    QPushButton* RefreshBtn;
    // Records.
    QLabel* NotsL;
    QListView* NotsLV;
    QPushButton* AddBtn;
    QPushButton* EditBtn;
    QPushButton* DelBtn;
    QPushButton* CardBtn;
    QPushButton* ImpPdfBtn;
    QPushButton* ImpXlsBtn;
    // Document.
    QCheckBox* DocViewCB;
    QCheckBox* TabViewCB;
    QCheckBox* QueryViewCB;
    QCheckBox* ShowRtfCB;
    QCheckBox* ShowPdfCB;
    QLabel* DocCaptionL;
    QTabWidget* DocPC;
    QTextEdit* RtfView;
    QWidget* PdfPanel;
    TPdfControlBar* PdfBar;
    QPushButton* PdfPrintBtn;
    QTextEdit* PdfTextE;
    QPushButton* RecognizePDFBtn;
    QPushButton* ExtractValsBtn;
    QPushButton* PdfTextBtn; // hidden: the text pane refilled from the first page
    QPushButton* PdfTestBtn; // hidden: the first page's text elements into PdfTestMemo
    QPlainTextEdit* PdfTestMemo;
    // "Импорт XLS".
    QLineEdit* XlsHistE;
    QLineEdit* XlsDateE;
    QLineEdit* XlsLastE;
    QLineEdit* XlsFirstE;
    QLineEdit* XlsSecondE;
    QLineEdit* XlsNameE;
    QLineEdit* XlsValueE;
    QLineEdit* XlsUnitE;
    QLineEdit* XlsRangeE;
    QLineEdit* XlsRowE;
    QLineEdit* XlsPliE;
    // Value table.
    QLabel* OpaL;
    QCheckBox* ByFormCB;
    QCheckBox* ParCB;
    QLineEdit* ParE;
    QTableView* OpaG;
    QPlainTextEdit* OpaMemo;
    QPushButton* AddParBtn;
    QPushButton* EditParBtn;
    QPushButton* DelParBtn;
    QPushButton* SetupParBtn;
    QRadioButton* DblEditRB;
    QRadioButton* DblSetupRB;
    // State-vector query.
    QPushButton* QuerySelBtn;
    QLineEdit* QueryE;
    QLabel* QueryL;
    QTableView* QueryG;
    // "Запрос по шаблону": the chosen state vector as the query dialog lists it.
    QLineEdit* TplQueryE;
    QPushButton* TplQuerySelBtn;
    QLabel* TplQueryL;
    QTableView* TplQueryG;
    QSplitter* MainSplit;
    QSplitter* TableSplit;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* BuildFilters();
    QWidget* BuildRecords();
    QWidget* BuildDocument();
    QWidget* BuildTable();
    void RecordChanged();
    void UpdateDocCaption();
    bool FilterBoxRefresh(bool wasTicked, bool tableOnly = false);

    std::unique_ptr<TQuery> FNot;
    std::unique_ptr<TQuery> FOpa;
    std::unique_ptr<TQuery> FQry;
    std::unique_ptr<TQuery> FVec;
    TQueryModel* FNotModel;
    TQueryModel* FVecModel;
    TQueryModel* FOpaModel;
    TQueryModel* FQryModel;
    TPdfDocument* FPdf;
    QPointer<TPdfPageView> FPdfView;
    QString FPliKey = QStringLiteral("0");
    QString FPasKey = QStringLiteral("0");
    QString FPatKey = QStringLiteral("0");
    QString FDocKey = QStringLiteral("0");
    QString FOrder = QStringLiteral("NOTE_DATE DESC");
    QString FOpaOrder = QStringLiteral("PIL_ROW, PAS_CODE");
    QString FOpaDirection;
    double FQueryNoteNo = 0;
    double FShownNote = -1;
};

// Registers the window with the forms registry.
void RegisterNotsWindow();
