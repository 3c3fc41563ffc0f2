#pragma once

// The page "Контакты" ("Приемы и контакты" in the clinic editions) of the client card: every
// VISITS row of the client with its filters, new contacts and events, opening a contact in the
// window of its kind and deleting it. The windows of contacts and visits belong to scheduling and
// open through the record openers.

#include "core/shell/RecordOpeners.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTabWidget;
class TPatientForm;
class TQuery;
class TQueryModel;

// One button of the "События" page: caption, the type of the new row and its window.
struct TEventKind
{
    const char* Name;
    const char* Caption;
    int VtyNo;
    const char* Window;
};
const std::vector<TEventKind>& EventKinds();

class TPatCardContacts : public QWidget
{
    Q_OBJECT
public:
    TPatCardContacts(TPatientForm& card, QWidget* parent = nullptr);
    ~TPatCardContacts() override;

    TQuery& TabVPQuery() { return *FList; }
    // The statement of the list for the filters as they stand (tests read it).
    QString ListSql() const;

    void InitRefreshVis();
    bool VisInsertItemClick();
    bool InsEveBtnClick(const TEventKind& kind);
    bool VisUpdateItemClick();
    bool VisDeleteItemClick();
    void DocSelVisBtnClick();
    void OrdVisMove(int step);

    // The courses page, when it exists, tells the selected course and moves through the courses.
    std::function<double()> CurrentCourse;
    std::function<double()> CurrentCourseDoc;
    std::function<void(int step)> MoveCourse;
    // "Создать счет": the courses page makes a course from the current visit.
    bool InsOrd1BtnClick();

    QTabWidget* VisPC;
    QCheckBox* ByDocVisCB;
    QLineEdit* DocVisE;
    QPushButton* DocSelVisBtn;
    QCheckBox* ByPmtVisCB;
    QComboBox* PmtVisDBC;
    QCheckBox* ByOrdVisCB;
    QPushButton* OrdVisUpBtn;
    QPushButton* OrdVisDnBtn;
    QPushButton* SearchBtn;
    QPushButton* VisInsBtn;
    QPushButton* VisUpdBtn;
    QPushButton* VisDelBtn;
    QPushButton* InsOrd1Btn;
    QTableView* VisG;
    QTableView* ConG;
    QWidget* SigP;
    QLabel* SigL;
    QWidget* EveTS;
    std::vector<QPushButton*> EventButtons;
    class QSpinBox* VisCopiesSE;
    class TCardDotPrint* VisPrint;

private:
    // The payment methods of "По ФО:", 121 among them while the card's "+" box shows its rows.
    void FillPmtList();

    TPatientForm& FCard;
    bool FPmtListHidden = false;
    std::unique_ptr<TQuery> FList;
    TQueryModel* FModel;
    double FDocNo = 0;
    QString FPageCaption;
};
