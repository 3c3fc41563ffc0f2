#pragma once

// The template pickers: TPliSelForm (template forms, state parameters and their template values),
// TPrvSelForm (the template values of one parameter) and TTmgSelForm (the placeholders of the
// template catalogue). One provider answers the library's requests for all of them.

#include <QDialog>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTableView;
class QTextEdit;
class QWidget;
class TQuery;
class TQueryModel;

// --- statements ----------------------------------------------------------------------------------

struct TPickerSql
{
    QString Text;
    QVariantMap Params;
};

// The search kinds of TPliSelForm, in the order of its combo box.
enum class TPliSearch { ByName, ByCode, ByGroupName, ByGroupCode, All, ById };

// The template forms: the search on the forms (by group name or code, or by ID), only valid forms,
// or only the one form of a dictionary (0: all). The order is one of the grid's columns.
TPickerSql BuildPliFormsSql(TPliSearch kind, const QString& text, bool onlyValid,
                            double dictionaryPliNo, const QString& order);
// The parameters, of the form when `byGroups`; the search on the parameters (by name or code, or by
// ID).
TPickerSql BuildPliParamsSql(TPliSearch kind, const QString& text, bool byGroups, double pliNo,
                             const QString& order);
// The template values of a parameter; with a search text, those whose short value holds it.
TPickerSql BuildPrvSql(double pasNo, const QString& search = QString());

// The template catalogue's group codes by the index of the radio group "Группа полей ".
const QStringList& TmgGroupCodes();
// The placeholders of a group: kind 0 by field code, 1 by field name, 2 all.
TPickerSql BuildTmgSql(const QString& group, int kind, const QString& text, const QString& order,
                       const QString& direction);

// --- TPliSelForm ---------------------------------------------------------------------------------

class TPliSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPliSelForm(QWidget* parent = nullptr);
    ~TPliSelForm() override;

    // Inputs: "PLI" picks a form only; empty is the full mode. A dictionary form restricts the
    // list to it.
    QString PickerKind;
    double DictionaryPliNo = 0;
    // Outputs after OK.
    QString JoinedValues;
    int PickedPasType = 0;

    TQuery& FormsQuery() { return *FPliQuery; }
    TQuery& ParamsQuery() { return *FPasQuery; }
    TQuery& ValuesQuery() { return *FPrvQuery; }
    // The current rich text of the values panel.
    QByteArray CurrentValueLong() const;

    void RefreshForms();
    void RefreshParams();
    void RefreshValues();
    void RefreshAll();

    QLineEdit* SchE;
    QComboBox* QTypeCB;
    QPushButton* SchBtn;
    QCheckBox* ValidCB;
    QCheckBox* ByGrpCB;
    QLabel* PasL;
    QLabel* PrvL;
    QTableView* PliG;
    QTableView* PasG;
    QTableView* PrvG;
    QTextEdit* PrvRE;
    QWidget* PrvPanel;
    QSplitter* Splitter;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OKBtnClick();
    void ParamChanged();
    void ValueChanged();
    TPliSearch SearchKind() const;

    std::unique_ptr<TQuery> FPliQuery;
    std::unique_ptr<TQuery> FPasQuery;
    std::unique_ptr<TQuery> FPrvQuery;
    TQueryModel* FPliModel;
    TQueryModel* FPasModel;
    TQueryModel* FPrvModel;
    QString FPliOrder = QStringLiteral("PLI_CODE ASC");
    QByteArray FValueLong;
    bool FRefreshing = false;
};

// --- TPrvSelForm ---------------------------------------------------------------------------------

class TPrvSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPrvSelForm(QWidget* parent = nullptr);
    ~TPrvSelForm() override;

    double PasNo = 0;  // input
    QString ValueText; // output: the chosen values joined in list order
    int PasType = 0;

    TQuery& ValuesQuery() { return *FPrvQuery; }
    QByteArray CurrentValueLong() const;
    void Refresh();

    QLabel* PasL;
    QLineEdit* SchE;
    QPushButton* SchBtn;
    QTableView* PrvG;
    QTextEdit* PrvRE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OKBtnClick(bool closeAlways);
    void ValueChanged();

    std::unique_ptr<TQuery> FPrvQuery;
    TQueryModel* FModel;
    QByteArray FValueLong;
};

// --- TTmgSelForm ---------------------------------------------------------------------------------

class TTmgSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTmgSelForm(QWidget* parent = nullptr);
    ~TTmgSelForm() override;

    QString InitialGroup; // input: one of the six first groups preselects it
    QString PickedField;  // output
    QString CurrentGroup; // the group shown

    TQuery& TmgQuery() { return *FTmgQuery; }
    void Refresh();
    int GroupIndex() const;
    void SetGroupIndex(int index);
    // Rebuilds the catalogue's group by its code (one of the first six).
    bool RebuildGroup(const QString& code);
    // Writes the fields of a group's lookup into the RTF editor, one line each.
    void WriteTemplateFields(const QString& code);

    QComboBox* QTypeCB;
    QLineEdit* SchE;
    QPushButton* SchBtn;
    QTableView* TmgG;
    QRadioButton* GroupRB[8];
    QPushButton* InitBtn;
    QPushButton* DateBtn;
    QPushButton* TimeBtn;
    QPushButton* DateTimeBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Choose(const QString& field);

    std::unique_ptr<TQuery> FTmgQuery;
    TQueryModel* FModel;
    QString FOrder = QStringLiteral("TMG_FNAME");
    QString FDirection = QStringLiteral("ASC");
};

// The text one field of a lookup takes in the RTF editor: "label: {NAME#D}" or "label: {NAME?}".
QString TemplateFieldLine(const QString& label, const QString& name, bool dateTime);

// Installs the provider of the pickers Pli, Pas, ParList, TemplateTexts, ParValue and
// TemplateField (others pass on to the provider before it). Once.
void InstallTemplatePickers();

// Where "Вывести в редактор" writes: set by the RTF editor's module.
using TEditorLinesWriter = std::function<void(const QStringList& lines)>;
void SetEditorLinesWriter(TEditorLinesWriter writer);
