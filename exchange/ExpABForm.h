#pragma once

// The window "Перенос данных" (TExpABForm, registry slot 16): a period's contacts of payment
// method 121 and its closed courses copied from base A (the one logged into) into base B, from B
// into C, and deleted from A once B holds them.

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TDatabase;
class TQuery;
class TQueryModel;
struct TTransferOptions;

constexpr int ExpABSlot = 16;

class TExpABForm : public QWidget
{
    Q_OBJECT
public:
    explicit TExpABForm(QWidget* parent = nullptr);
    ~TExpABForm() override;

    enum class TBase { A, B, C };
    void ChooseBase(TBase base);
    void RefreshCourses();
    void RefreshJournal();
    bool TestConnectionB(bool quiet = false);
    bool Transfer();
    bool DeleteFromA();
    // A typed key word: VAREZURO lets the administrator include unmarked courses.
    void KeyWord(const QString& text);

    // The sides of the current base choice (tests point them at their own databases).
    void SetSides(TDatabase* reading, TDatabase* writing);
    void SetBaseB(TDatabase* b);

    QLineEdit* StartE;
    QLineEdit* EndE;
    QCheckBox* MarkedCB;
    QCheckBox* ContactsCB;
    QCheckBox* CoursesCB;
    QRadioButton* BaseARB;
    QRadioButton* BaseBRB;
    QRadioButton* BaseCRB;
    QLabel* AliasAL;
    QLabel* AliasBL;
    QLabel* AliasCL;
    QLabel* CoursesP;
    QTableView* CoursesGrid;
    QTableView* LogGrid;
    QPushButton* TransferABBtn;
    QPushButton* CopyBCBtn;
    QPushButton* DeleteABtn;
    QPushButton* TestBBtn;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TTransferOptions Options() const;
    void UpdateButtons();
    TDatabase* Connect(std::unique_ptr<TDatabase>& holder, const QString& alias);

    std::unique_ptr<TDatabase> FDbB;
    std::unique_ptr<TDatabase> FDbC;
    TDatabase* FBaseB = nullptr; // B as connected (or given by a test)
    TDatabase* FReading = nullptr;
    TDatabase* FWriting = nullptr;
    TBase FBase = TBase::A;
    bool FBReachable = false;
    QString FTyped;
    std::unique_ptr<TQuery> FCourses;
    std::unique_ptr<TQuery> FLog;
    TQueryModel* FCoursesModel = nullptr;
    TQueryModel* FLogModel = nullptr;
};

void RegisterExpABWindow();
