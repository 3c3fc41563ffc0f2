#pragma once

// The client card's page "Медицинские записи" (PerLabTS): the client's records and his complex
// examinations, the body and the parameter table of the current record; adding, editing and
// deleting records, values and examinations. The page writes only on a writable card.

#include "records/cards/NotesData.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTextEdit;
class TQuery;
class TQueryModel;
class TValueTableModel;

// The statements of the page, as the window's state gives them.
struct TNotesListState
{
    double PerNo = 0;
    bool ExamsPage = false; // "Комплексные обследования" is the active sub-page
    double LabNo = 0;       // its current examination
    bool OnlyZ = true;      // "Только Z-записи"
    bool ByDoc = false;
    double DocNo = 0;
    bool ByOrd = false;
    double OrdNo = 0; // the course the "По счету" filter names
    QString Order = QStringLiteral("NOTE_CODE, NOTE_DATE");
};
TSqlText NotesListSql(const TNotesListState& state);
TSqlText LabListSql(double perNo, const QString& order = QStringLiteral("LAB_DATE DESC"));

// The record commands of the card's records lists (this page and the list under the courses).
// A new record of the client in "Запись в карте" (the kind "Txt", "Tab" or "Txb"; empty: the kind
// last given), of the course and examination when not 0; true when stored.
bool InsertCardNote(QWidget* inside, double perNo, double ordNo, double labNo, const QString& kind);
// The current record of `list` in its window (the value window for a parameter record).
bool EditCardNote(TQuery& list);
// Asks and deletes the current record of `list`; a back-dated one is refused.
bool DeleteCardNote(TQuery& list);

class TPerLabPage : public QWidget
{
    Q_OBJECT
public:
    TPerLabPage(double perNo, bool writable, QWidget* parent = nullptr);
    ~TPerLabPage() override;

    TNotesListState State() const;
    void InitRefreshLab();
    void InitRefreshNot();
    void InitRefreshOpa();
    void ShowBody();

    // "Текст", "Таблица", "Текст + Таб": a new record of that view.
    bool NotInsClick(const QString& kind);
    bool NotUpdClick();
    bool NotDelClick();
    bool LabInsClick();
    bool LabUpdClick();
    bool LabDelClick();
    bool OpaInsClick();
    bool OpaUpdClick();
    bool OpaDelClick();
    bool PrintNotesClick();
    // The values of the current record from a template form, and from a workbook.
    bool PliSelClick();
    bool ImpExcelClick(const QString& fileName = {});

    TQuery& NotQuery() { return *FNot; }
    TQuery& LabQuery() { return *FLab; }
    TQuery& OpaQuery() { return *FOpa; }

    // The courses page tells the selected course ("По счету"): a new record takes it while the
    // box is ticked, and the list follows it (CourseChanged, when the chosen course changes).
    std::function<double()> CurrentCourse;
    void CourseChanged();
    // "По специалисту:": the list of one specialist's records; "Отфильтровать по специалисту из
    // списка" takes the current record's.
    void FilterBySpecialist(double docNo, const QString& name);
    bool ByDocFromListClick();

    QTabWidget* NotsPC;
    QLabel* NotsL;
    QTableView* NotsG1;
    QLabel* LabsL;
    QTableView* LabsG;
    QTableView* NotsG2;
    QAction* OnlyZItem; // "Только Z-записи" of the records list's pop-up menu
    QCheckBox* ByDocCB; // on "Записи и обследования"
    QCheckBox* ByDocCB2; // on "Комплексные обследования"; both share the specialist
    QPushButton* ByDocListBtn;
    QLineEdit* NotDocE;
    QPushButton* NotDocSelBtn;
    QCheckBox* ByOrdCB1;
    QPushButton* TxtBtn;
    QPushButton* TabBtn;
    QPushButton* TxbBtn;
    QPushButton* NotUpdBtn;
    QPushButton* NotDelBtn;
    QPushButton* RefreshBtn;
    QPushButton* PrintNotesBtn;
    QPushButton* LabInsBtn;
    QPushButton* LabUpdBtn;
    QPushButton* LabDelBtn;
    QPushButton* PrintLabBtn;
    QCheckBox* DocCB; // "Документ"
    QCheckBox* TableCB;
    QTextEdit* BodyView;
    QLabel* OpaL;
    QTableView* OpaG;
    QPushButton* OpaInsBtn;
    QPushButton* OpaUpdBtn;
    QPushButton* OpaDelBtn;
    QPushButton* PliSelBtn;
    QPushButton* ImpExcelBtn;
    QPushButton* PreviewBtn;
    QPushButton* PrintBtn;

protected:
    void showEvent(class QShowEvent* event) override;

private:
    void BuildMenus();
    bool CanWrite() const;
    double CurrentNote();
    double CurrentLab();
    bool BackdatedNote();
    void ViewChanged();

    double FPerNo;
    bool FWritable;
    std::unique_ptr<TQuery> FNot;
    std::unique_ptr<TQuery> FLab;
    std::unique_ptr<TQuery> FOpa;
    TQueryModel* FNotModel = nullptr;  // the records grid
    TQueryModel* FNot2Model = nullptr; // the examination's records grid
    QWidget* FLabPage = nullptr;       // "Комплексные обследования" (NotsTS2)
    QString FRecordsCaption;           // the panels' captions of the edition
    QString FExamsCaption;
    TQueryModel* FLabModel = nullptr;
    TQueryModel* FOpaModel = nullptr;
    TValueTableModel* FOpaProxy = nullptr;
    double FDocNo = 0;
    QString FOrder = QStringLiteral("NOTE_CODE, NOTE_DATE");
    double FListedCourse = 0; // the course "По счету" listed by, 0 without one
    QString FLabOrder = QStringLiteral("LAB_DATE DESC");
};

// Registers the page with the client card.
void RegisterClientRecordsPage();
