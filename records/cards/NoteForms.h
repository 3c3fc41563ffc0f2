#pragma once

// The smaller editors of NOTES rows and examinations, all over the edit module's single-record
// queries: the note or journal entry TNoteForm, the plain card entry TOrdNoteForm, the value
// record TNpaForm (string, number and date parameters) and the examination TLabForm; and the
// transfer of a course's text into a card entry.

#include "core/lib/Pickers.h"
#include "core/ui/EditorForm.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TQuery;
class TRichEditor;

// Encodes or decodes the text of the edit behind the notes' password (asked masked). Nothing
// happens on a wrong password or Cancel; a text that cannot be encoded or decoded stays, with a
// warning. True when the text changed.
bool EncodeNoteEdit(QWidget* edit, bool decode);

// "Заметка" / "Запись в журнале".
class TNoteForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TNoteForm(QWidget* parent = nullptr);
    TQuery& Udi();

    QLineEdit* DateE;
    QPushButton* DateBtn;
    QPlainTextEdit* NoteM;
    QLineEdit* IdE;
    QPushButton* EncodeBtn;
    QPushButton* DecodeBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    bool Validate() override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};

// "Запись в карте" with a title, a comment and a body.
class TOrdNoteForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TOrdNoteForm(QWidget* parent = nullptr);
    TQuery& Udi();

    // "Вставить из шаблонного файла (*.rtf)", "Выбор файла документа": an RTF or text file at the
    // caret, without the clipboard, its placeholders filled for the entry's client and course; an
    // empty title takes the file's name. A name given answers the open dialog.
    bool InsertTemplateFile(const QString& fileName = {});
    // "Выбор шаблона документа": the document template chosen in its picker, inserted as a file
    // is (an empty title takes the template's name) and kept by the course data module.
    bool SelectDotClick();
    // "Текст по шаблону": the template the course data module keeps, inserted again; without one,
    // "Выбор шаблона документа".
    bool DotTextClick();
    // "Препараты": the names of the materials selected in the picker, each followed by ", ".
    bool InsertStuffClick();
    // "Сохранить": the body written as RTF to the file chosen (a name given answers the dialog);
    // a file that exists is replaced only after Yes to message 672.
    bool SaveClick(const QString& fileName = {});

    QLineEdit* TitleE;
    QPushButton* FileBtn;
    QPushButton* DotBtn;     // "Выбор шаблона документа"
    QPushButton* DotTextBtn; // "Текст по шаблону"
    QPushButton* StuffBtn;   // "Препараты"
    // "Заполнить:": "Осмотр", "Диагнозы", "Услуги", "Материалы", never enabled.
    QPushButton* FillExamBtn;
    QPushButton* FillDiaBtn;
    QPushButton* FillJobBtn;
    QPushButton* FillStfBtn;
    QLineEdit* DateE;
    QPushButton* DateBtn;
    QLineEdit* OrdE;
    QLineEdit* NoteE;
    QLineEdit* IdE;
    QLineEdit* DocE;
    QPushButton* DocBtn;
    TRichEditor* Body;
    QPushButton* EncodeBtn;
    QPushButton* DecodeBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    bool Validate() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    bool InsertRichFile(const QString& fileName, const QString& title);
    // The reference token selected in the body, replaced through its value picker.
    void FollowTemplateRef();
    bool FLocked = false;
    bool FFollowingRef = false; // a reference token of the body is being replaced
    QString FTyped;             // what was typed into the window since the last "="
};

// "Значение параметра": a value kept in NOTE_TITLE by the parameter's type (1, 3, 4).
class TNpaForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TNpaForm(QWidget* parent = nullptr);
    TQuery& Udi();
    int PasType() const { return FType; }

    QLineEdit* PasE;
    QLabel* ValueL;      // "Значение:"
    QWidget* ValuePanel; // the value control of the parameter's type, its kind above it
    QPlainTextEdit* StrM;
    QLineEdit* ValueE;
    QPushButton* DateBtn;
    QLabel* KindL;
    QPushButton* PickBtn; // "Выбор значения - строки"
    QLineEdit* DocE;
    QPushButton* DocBtn; // "Выбор специалиста 1"
    QLineEdit* PerE;
    QPushButton* PerBtn;
    QLineEdit* NoteDateE;
    QPushButton* NoteDateBtn; // "Календарь", with the back-dating ban of right 100084
    QLineEdit* IdE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;
    void done(int result) override;

private:
    // The specialist or the client from its picker; a cancelled picker keeps the one shown.
    void PickPerson(TPickerKind kind, const QString& field, QLineEdit* name);
    int FType = 0;
    QFormLayout* FForm;
};

// "Комплексное обследование": a LABORATORY row.
class TLabForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TLabForm(QWidget* parent = nullptr);
    TQuery& Udi();

    QLineEdit* NoE;
    QLineEdit* NameE;
    QLineEdit* DateE;
    QPushButton* DateBtn; // "Календарь"
    QLineEdit* PerE;
    QPushButton* PerBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;
    void done(int result) override;
};

// Turns a course's text (ORD_TEXT) into a card entry of its client, dated at the course's start,
// titled "Запись в карте", with the course as its source; a course is transferred once. The new
// key, or 0 when the course has no text, was transferred before, or does not exist. In the
// caller's transaction when one is open.
double TransferCourseText(double ordNo);

// The record openers "TNoteForm", "TOrdNoteForm", "TNpaForm" (update only) and "TLabForm", and
// "CourseTextTransfer" (the key is the course; true when an entry was made), through which the
// bills register transfers the texts of its selected courses.
void RegisterNoteFormOpeners();
