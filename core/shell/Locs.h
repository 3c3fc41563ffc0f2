#pragma once

// "Многоязычная поддержка": the texts of LOC per window and the MESSAGES list, and
// "Локализация сообщения", the editor of one message.

#include <QDialog>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTreeWidget;
class TQuery;
class TQueryModel;

// The message list's statement: "ID" with a whole number finds that message (any other text adds
// no condition); a language ("Rus", "Esp", "Eng", "Ger") finds the text in its column without
// regard to case. The text is bound (LIKE wildcards in it are taken literally); the sort column
// is one of the list's own.
struct TMesStatement
{
    QString Sql;
    QVariantMap Params;
};
TMesStatement BuildMesQuery(const QString& mode, const QString& searchText,
                            const QString& sortColumn);

// The editor of one message: its number and the four texts.
class TMesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMesForm(QWidget* parent = nullptr);
    QLineEdit* MesNoE;
    QPlainTextEdit* RusM;
    QPlainTextEdit* EspM;
    QPlainTextEdit* EngM;
    QPlainTextEdit* GerM;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

// The message editor's actions (the localisation data module's): each stores in one transaction
// and empties GetMes's cache. They return whether something was stored or deleted.
bool InsertMessage(QWidget* parent, double* newKey = nullptr);
bool UpdateMessage(QWidget* parent, double key);
bool DeleteMessage(double key); // asks "Delete message?"

class TLocsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TLocsForm(QWidget* parent = nullptr);
    ~TLocsForm() override;

    QRadioButton* Tree1Btn;
    QRadioButton* Tree2Btn;
    QTreeWidget* FormsTV;
    QTableView* LocG;
    QLineEdit* CaptRusE;
    QLineEdit* HintRusE;
    QLineEdit* CaptEspE;
    QLineEdit* HintEspE;
    QLineEdit* CaptEngE;
    QLineEdit* HintEngE;
    QLineEdit* CaptGerE;
    QLineEdit* HintGerE;
    QPushButton* PostBtn;
    QTableView* MesG;
    QLineEdit* SchMesE;
    QRadioButton* IdRB;
    QRadioButton* RusRB;
    QRadioButton* EspRB;
    QRadioButton* EngRB;
    QRadioButton* GerRB;
    QPushButton* RefreshBtn;
    QPushButton* InsBtn;
    QPushButton* EdtBtn;
    QPushButton* DelBtn;

    void OpenForm(const QString& formName);
    void RefreshMessages();
    void PostTexts();
    TQuery& LocQuery() { return *FLocQuery; }
    TQuery& TabMesQuery() { return *FTabMesQuery; }

private:
    void FillTree(int view);
    void ShowTexts();
    QString SearchMode() const;
    double CurrentMesNo();

    std::unique_ptr<TQuery> FLocQuery;
    std::unique_ptr<TQuery> FTabMesQuery;
    TQueryModel* FLocModel;
    TQueryModel* FMesModel;
    QString FMesSort = QStringLiteral("MES_NO");
};
