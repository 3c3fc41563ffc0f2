#pragma once

// The RTF document editor TKVEditorForm ("Редактор документов RTF", registry slot 15): a plain RTF
// editor of template files that fills their placeholders from the current records, and follows
// the list windows while its box "Заполнять шаблонные поля " is ticked.

#include <QString>
#include <QWidget>

#include <functional>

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
    // refused with a message. A file opened for reading cannot be changed by the user nor written
    // until another document takes its place. True when loaded.
    bool OpenFile(const QString& fileName, bool readOnly = false);
    // "Открыть шаблон из файла...": the open dialog, whose box "Только для чтения" opens the file
    // for reading.
    bool OpenFileClick();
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
    bool ReadOnly() const { return FReadOnly; }

    TRichEditor* Editor;
    TIndentRuler* Ruler; // the indents of the paragraph under the caret
    QCheckBox* AutoTempBtn;
    QLabel* PosP;
    QLabel* ModP;
    QString LastGroup;
    // The open dialog of "Открыть шаблон из файла...": the file chosen (empty when cancelled) and
    // the state of its box "Только для чтения". Tests answer it themselves.
    std::function<QString(bool& readOnly)> OpenChooser;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetFileName(const QString& fileName);
    bool ConfirmDiscard();
    void ShowState();
    void SetReadOnly(bool readOnly);

    QString FFileName;
    bool FReadOnly = false;
    bool FCommandLineOpened = false;
};

// The one editor: created when it does not exist, in normal state, shown.
TKVEditorForm* ShowKVEditor();
bool KVEditorExists();
// Opens a file in the editor (shown first).
void OpenInKVEditor(const QString& fileName);
// Registers the window factory, the template file editor of the library and the filling hooks.
void RegisterKVEditor();
