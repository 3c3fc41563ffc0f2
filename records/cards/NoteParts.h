#pragma once

// What the card entry editors' files (NoteForms.cpp, OrvNote*.cpp) share; not for other code.

#include "core/ui/RichEditor.h"
#include "records/cards/NotesData.h"
#include "records/cards/OrvNote.h"

#include <QAction>
#include <QLineEdit>
#include <QString>
#include <QTableView>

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

// The value table of an entry: the proxy attached on first use, the keys and codes hidden.
void ShowValueTable(QTableView* grid, TQueryModel* source, TValueTableModel*& proxy);
void TitleValueColumns(TQueryModel* model);

} // namespace NoteParts
