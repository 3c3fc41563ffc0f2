#pragma once

// What the card entry editors' files (NoteForms.cpp, OrvNote*.cpp) share; not for other code.

#include "core/ui/DialogButtons.h"
#include "core/ui/RichEditor.h"
#include "records/cards/NotesData.h"
#include "records/cards/OrvNote.h"

#include <QAction>
#include <QLineEdit>
#include <QString>
#include <QTableView>

class QBoxLayout;
class QPushButton;
class QTextDocument;
class QTextEdit;
class TEditorForm;
class TQuery;
class TQueryModel;

namespace NoteParts {

inline constexpr int NoCourseRight = 100070;
inline constexpr const char* kUdi = "UdiNotQuery";
inline constexpr const char* kUdiOpa = "UdiOpaQuery";

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name);
QTableView* Grid(QWidget* parent, const char* name);
QString PersonName(double perNo);
void OpenList(TQuery& q, const TSqlText& text);

// "Сохранить как": the editor's text as RTF, the dialog proposing `title` + " - копия.rtf" in the
// templates folder; a name given answers the dialog.
bool SaveRichCopy(TRichEditor* editor, const QString& title, const QString& given);

// Gives a command of the shared rich editor the form's own action and caption.
template <typename TRun>
inline void RetargetCommand(TRichEditor* editor, QObject* receiver, const char* name,
                            const QString& text, TRun run)
{
    if (QAction* action = editor->Command(QString::fromLatin1(name))) {
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        action->setText(text);
        QObject::connect(action, &QAction::triggered, receiver, run);
    }
}

// "Вставить материалы / препараты из справочника": the material picker captioned "Препараты"
// with several rows to choose; the names of the chosen materials, each followed by ", ", are
// typed at the caret of `editor`. False when none was chosen (nothing typed).
bool InsertChosenStuff(QTextEdit* editor);

// The OK and cancel row of an entry editor, its buttons put in `ok` and `cancel`: OK stores; the
// cancel button, under `cancelText` (empty: as the row names it), closes without storing and
// without a question.
void AddEntryButtons(TEditorForm* form, QBoxLayout* layout, const QString& cancelText,
                     QPushButton*& ok, QPushButton*& cancel);

// An entry without a date or an author gets today and the user.
void FillDateAndAuthor(TQuery& udi);

// The parameter's name shown in `nameEdit`; its type, -99 when there is no such parameter.
int ShowParameter(double pasNo, QLineEdit* nameEdit);

// A file for an entry: `given`, else the one chosen in the open dialog (`caption`, `filter`) in
// the templates folder; empty when none was chosen.
QString ChosenTemplateFile(const QString& given, const QString& caption, const QString& filter);
// True for a file named as RTF; else says that it is not one.
bool RtfFileChosen(const QString& fileName);
// Reads an RTF (or plain text) file into `doc`; says so and returns false when it cannot be
// opened.
bool ReadRichFile(const QString& fileName, QTextDocument* doc);
// Appends the document at the end of the editor's text.
void AppendDocument(QTextEdit* editor, const QTextDocument& doc);

// The value table of an entry: the proxy attached on first use, the keys and codes hidden.
void ShowValueTable(QTableView* grid, TQueryModel* source, TValueTableModel*& proxy);
void TitleValueColumns(TQueryModel* model);

} // namespace NoteParts
