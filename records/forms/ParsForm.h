#pragma once

// The template forms window "Шаблонные формы и параметры состояния": the forms, the parameters
// (all, or those of the current form) and the template values of the current parameter, with
// the commands that compose forms out of parameters.

#include "core/shell/Navigator.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class TPdfDocument;
class TPdfPageView;
class QPushButton;
class QStyledItemDelegate;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTextEdit;
class TParsDM;
class TQuery;
class TQueryModel;

constexpr int ParsSlot = 45;

// The package exchange of forms, installed by the exchange module; unset, the commands say they
// are not available.
struct TParsExchangeHooks
{
    std::function<bool(double pliNo, const QString& fileName)> ExportParList;
    std::function<bool(const QString& fileName)> ImportFile;
};
void SetParsExchangeHooks(TParsExchangeHooks hooks);

class TParsForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    explicit TParsForm(QWidget* parent = nullptr);
    ~TParsForm() override;

    void NavigatorRefresh() override { InitRefreshAll(); }

    void InitRefreshAll();
    void InitRefreshQueryPli();
    void InitRefreshQueryPas();
    void InitRefreshQueryPrv();
    void InitRefreshEre();
    void InitRefreshEpa();

    double CurrentPliNo() const;
    double CurrentPasNo() const;
    double CurrentPilNo() const;
    double CurrentPrvNo() const;
    double CurrentEreNo() const;
    double CurrentEpaNo() const;

    // Commands.
    void PasInsertItemClick();
    void PasEditItemClick();
    void PasDeleteItemClick();
    void PasDelAllItemClick();
    void PilInsertClick();
    void PilEditClick();
    void PilExcludeClick();
    void PliAddBtnClick();
    void PliRemoveBtnClick();
    void CopyPasBtnClick();
    void CutPasBtnClick();
    void PastePasBtnClick();
    void AutoCodeItemClick();
    void ParCodeItemClick();
    bool ExportParametersToExcel(const QString& fileName = {});
    void PrvInsertClick();
    void PrvEditClick();
    void PrvDeleteClick();
    void TakeValueClick();
    void PutValueClick();
    void DumpPliItemClick();
    void ImpPliItemClick();
    // "Открыть файл PDF": the file (asked for when not given) in the viewer, its first page's
    // text below it.
    bool OpenPdfClick(const QString& fileName = {});

    // The tab "Формы Excel".
    void EreInsBtnClick();
    void EreUpdBtnClick();
    void EreDelBtnClick();
    void EpaInsBtnClick();
    void EpaUpdBtnClick();
    void EpaDelBtnClick();
    void SelectAllEpaItemClick();
    // Asks for the workbook (a given name skips the question) and builds the current Excel
    // form's cells from it.
    void ImpExcelBtnClick(const QString& fileName = {});
    bool ImportExcelForm(double ereNo, const QString& fileName);
    void SaveAsKarvItemClick();

    // The tab "Импорт форм и параметров".
    void ImpPliBtnClick();
    void ImpPasBtnClick();
    void ImpValBtnClick();
    void SetCodeBtnClick();

    QComboBox* SearchKindC;
    QLineEdit* SearchE;
    QCheckBox* ByKindB;
    QComboBox* KindC;
    QCheckBox* ValidOnlyB;
    QCheckBox* ByFormB;
    QCheckBox* AutoCodeB;
    QLineEdit* StepE;
    QLineEdit* StartE;
    QPlainTextEdit* ScratchM;
    QTableView* PliG;
    QTableView* PasG;
    QTableView* PrvG;
    QTextEdit* RtfView;
    QRadioButton* DblEditRB;
    QRadioButton* DblSetupRB;
    QPushButton* PasDelAllBtn;
    QAction* PasDelAllItem;
    QGroupBox* PliGroup;
    QGroupBox* PasGroup;
    QWidget* PdfPanel;
    QTextEdit* PdfTextM;
    QTabWidget* PageControl;

    QTableView* EreG;
    QTableView* EpaG;
    QLineEdit* ImpNameColE;
    QLineEdit* ImpValueColE;
    QLineEdit* ImpUnitColE;
    QLineEdit* ImpRefColE;
    QLineEdit* ImpRowsE;
    QCheckBox* CutColonB;

    QPlainTextEdit* ImpPliNoM;
    QPlainTextEdit* ImpPliCodeM;
    QPlainTextEdit* ImpPliNameM;
    QLineEdit* PliOffsetE;
    QPlainTextEdit* ImpPasFormM;
    QPlainTextEdit* ImpPasCodeM;
    QPlainTextEdit* ImpPasNameM;
    QPlainTextEdit* ImpPasNoM;
    QPlainTextEdit* ImpPasParentM;
    QPlainTextEdit* ImpPasRangeM;
    QPlainTextEdit* ImpPasUnitM;
    QLineEdit* PasOffsetE;
    QCheckBox* AttachToFormB;
    QRadioButton* ByNameRB;
    QRadioButton* ByCodeRB;
    QRadioButton* TypeStrRB;
    QRadioButton* TypeTextRB;
    QRadioButton* TypeNumRB;
    QLineEdit* CodeStartE;
    QPlainTextEdit* ImpValParM;
    QPlainTextEdit* ImpValNumM;
    QPlainTextEdit* ImpValStrM;

    QList<double> ParameterClipboard;
    double MovedValueNo = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<double> SelectedKeys(QTableView* grid, TQuery& query, const QString& field) const;
    QList<double> SelectedOrAllPilNos();
    void ShowCurrentValue();
    void BuildFirstTabMenus();
    // The current form's parameters: the list read again under "По форме", or the filter ticked.
    void ShowFormParameters();
    QWidget* BuildExcelTab();
    QWidget* BuildImportTab();
    TParsDM* FDM;
    TQuery* FPli;
    TQuery* FPas;
    TQuery* FPrv;
    TQueryModel* FPliModel;
    TQueryModel* FPasModel;
    TQueryModel* FPrvModel;
    TQuery* FEre;
    TQuery* FEpa;
    TQueryModel* FEreModel;
    TQueryModel* FEpaModel;
    TPdfDocument* FPdf;
    QPointer<TPdfPageView> FPdfView;
    QStyledItemDelegate* FTypeDelegate = nullptr;
    int FKindColumn = -1; // PLI_PLT_NO in the forms list
    QString FPliOrder = QStringLiteral("PLI_CODE ASC");
    QString FPliDirection;
    QString FPasOrder = QStringLiteral("PIL_ROW, PAS_CODE, EPA_ROW");
    QString FPasDirection;
    QString FPrvOrder = QStringLiteral("PRV_CODE");
    double FKindFilterNo = 0;
    bool FRefreshing = false;
};

void RegisterParsWindow();
