#pragma once

// The RTF document editor TKVEditorForm ("Редактор документов RTF", registry slot 15): a plain RTF
// editor of template files that fills their placeholders from the current records, and follows
// the list windows while its box "Заполнять шаблонные поля " is ticked.

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class TIndentRuler;
class TRichEditor;

constexpr int KVEditorSlot = 15;

class TKVEditorForm : public QWidget
{
    Q_OBJECT
public:
    explicit TKVEditorForm(QWidget* parent = nullptr);
    ~TKVEditorForm() override;

    static const QString Untitled; // "Новый без имени"

    // Loads a file (asking first when the text is changed and not written); the untitled name is
    // refused with a message. True when loaded.
    bool OpenFile(const QString& fileName);
    // Fills the placeholders from TemplateContext.
    void LoadBtnClick();
    bool NewDocument();
    bool Save();
    bool SaveAs();
    void InsertField();
    // Appends lines at the end of the text.
    void AppendLines(const QStringList& lines);
    void StepRecord(int delta);

    QString FileName() const { return FFileName; }
    bool Modified() const;

    TRichEditor* Editor;
    TIndentRuler* Ruler; // the indents of the paragraph under the caret
    QCheckBox* AutoTempBtn;
    QLabel* PosP;
    QLabel* ModP;
    QString LastGroup;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetFileName(const QString& fileName);
    bool ConfirmDiscard();
    void ShowState();

    QString FFileName;
    bool FCommandLineOpened = false;
};

// The one editor: created when it does not exist, in normal state, shown.
TKVEditorForm* ShowKVEditor();
bool KVEditorExists();
// Opens a file in the editor (shown first).
void OpenInKVEditor(const QString& fileName);
// Registers the window factory, the template file editor of the library and the filling hooks.
void RegisterKVEditor();
