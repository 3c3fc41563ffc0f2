#pragma once

// "Аудит работы пользователей": the audit log LOG with its filters, exports and the
// administrator's purge of a period.

#include <QDate>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TQuery;
class TQueryModel;

// The filters as the window holds them: a tick and a text each (picked keys are held as text).
struct TAudsFilter
{
    bool ByOperator = false;
    QString OperatorNo;
    bool ByData = false;
    QString DataText;
    bool ByAction = false;
    QString ActionText;
    bool ByFunction = false;
    QString FunctionNo;
    bool ByClient = false;
    QString ClientNo;
    bool BySpecialist = false;
    QString SpecialistNo;
    bool ByOrganisation = false;
    QString OrganisationNo;
    bool ByOrder = false;
    QString OrderText;
    bool ByPeriod = false;
    QString FromText; // "dd.MM.yyyy"
    QString ToText;
};

struct TAudsStatement
{
    QString Sql;
    QVariantMap Params;
};

// The list's statement. Every value is bound; the period runs from the midnight of its first day
// to the midnight of its last day (the entries of the last day after midnight are outside it). A
// key or an order number that is not a whole number, or a period day that is not a date, throws
// EConvertError with a message for the user.
TAudsStatement BuildAudsQuery(const TAudsFilter& filter);
// The calculated action text of a LOG_ACTION letter ("U" "Изменение").
QString AuditActionText(const QString& letter);
// The action letter of a choice of the action combo; empty for any other text.
QString AuditActionLetter(const QString& comboText);

// Deletes the journal of the period (up to the midnight of its last day, as the list shows it)
// after the question, for the administrator only, and journals the purge itself. Returns the rows
// deleted, -1 when nothing was done.
int PurgeAuditPeriod(const QDate& from, const QDate& to);

class TAudsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TAudsForm(QWidget* parent = nullptr);
    ~TAudsForm() override;

    QCheckBox* OperCB;
    QLineEdit* OperE;
    QCheckBox* DataCB;
    QComboBox* DataE;
    QCheckBox* ActCB;
    QComboBox* ActE;
    QCheckBox* FunCB;
    QLineEdit* FunE;
    QCheckBox* PatCB;
    QLineEdit* PatE;
    QCheckBox* DocCB;
    QLineEdit* DocE;
    QCheckBox* OrgCB;
    QLineEdit* OrgE;
    QCheckBox* OrdCB;
    QLineEdit* OrdE;
    QCheckBox* PeriodCB;
    QLineEdit* FromE;
    QLineEdit* ToE;
    QPushButton* FromBtn; // the shared date picker
    QPushButton* ToBtn;
    QPushButton* RefreshBtn;
    QPushButton* CardBtn;
    QPushButton* TextBtn;
    QPushButton* ExcelBtn;
    QTableView* LogG;
    QGroupBox* NoteGB;
    QPlainTextEdit* NoteM;
    QAction* DelPeriodItem;

    TAudsFilter Filter() const;
    bool Refresh(); // false when the filters are not valid (the error is shown)
    TQuery& TabQuery() { return *FTabQuery; }
    void ExportText(const QString& fileName);
    // The list into "Отчет Excel.xls" from row 5; an empty name asks for one.
    void ExportExcel(const QString& fileName);
    void DeletePeriod();

protected:
    // Activated: the grid font of the settings, and the main window's active form code 3; 72
    // when another window takes over.
    void changeEvent(QEvent* event) override;

private:
    void ShowCurrentNote();

    std::unique_ptr<TQuery> FTabQuery;
    TQueryModel* FModel;
};
