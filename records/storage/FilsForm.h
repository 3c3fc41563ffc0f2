#pragma once

// "Хранилище данных": the list of stored files with their links, filtered by period, name, key
// and type; adding, importing a folder tree, registering files as records of the card index,
// classifying them by their source folders, export into a folder, deleting, and the content of a
// PDF or RTF file beside the list.

#include "core/lib/FileStorage.h"
#include "records/storage/FilsData.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TPdfDocument;
class TPdfPageView;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTabWidget;
class QTextEdit;
class QTimer;
class TPdfControlBar;
class TQuery;
class TQueryModel;

constexpr int FilsSlot = 18;

class TFilsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TFilsForm(QWidget* parent = nullptr);
    ~TFilsForm() override;

    TFilsFilter Filter() const;
    void InitRefreshFil();
    TQuery& FilQuery() { return *FQuery; }

    double AddClick(const QString& fileName = {});
    bool EditClick();
    bool DeleteClick();
    bool CardClick();
    TImportResult ImportFolderClick(const QString& folder = {});
    int RegisterClick();
    int ClassifyClick();
    TExportReport ExportClick(const QString& folder = {});
    void ShowContent();

    QCheckBox* PeriodCB;
    QLineEdit* FromE;
    QLineEdit* ToE;
    QPushButton* FromCalBtn; // "Календарь" of each date
    QPushButton* ToCalBtn;
    QPushButton* PrevDayBtn;
    QPushButton* DayBtn; // "Выбор даты просмотра"
    QPushButton* NextDayBtn;
    QPushButton* RefreshBtn;
    QTabWidget* PagesPC;
    QCheckBox* IdCB;
    QLineEdit* IdE;
    QLabel* IdNoteL; // why the list is empty when the ID is no number
    QCheckBox* TypeCB;
    QComboBox* TypeCmb;
    QCheckBox* NameCB;
    QLineEdit* NameE;
    QCheckBox* ShowPdfCB;
    QCheckBox* FileDateCB;
    QCheckBox* KindCB;
    QLineEdit* KindLevelE;
    QLineEdit* KindPosE;
    QCheckBox* PersonCB;
    QLineEdit* PersonLevelE;
    QCheckBox* TestCB;
    QPushButton* ImportBtn;
    QPushButton* RegisterBtn;
    QPushButton* ClassifyBtn;
    QLabel* FilsL;
    QTableView* FilG;
    QPushButton* AddBtn;
    QPushButton* EditBtn;
    QPushButton* DelBtn;
    QPushButton* CardBtn;
    QPushButton* ExportBtn;
    QStackedWidget* ContentStack;
    QTextEdit* RtfView;
    QWidget* PdfPanel;
    TPdfControlBar* PdfBar;

private:
    QList<double> SelectedKeys();
    void PeriodChanged();

    std::unique_ptr<TQuery> FQuery;
    TQueryModel* FModel;
    TPdfDocument* FPdf;
    QPointer<TPdfPageView> FPdfView;
    double FShownPdf = 0;
    QTimer* FNameTimer;
};

// Registers the window with the forms registry.
void RegisterFilsWindow();
