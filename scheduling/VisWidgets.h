#pragma once

// Small pieces the visit dialogs share: named read-only edits and buttons, radio groups of a code
// column, the lookups of the names they show, the calendar and the client's service end.

#include <QDate>
#include <QKeySequence>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QBoxLayout;
class QCheckBox;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class TQuery;
class QPushButton;
class QWidget;
class TDatabase;

// The widget named (its objectName, the component name).
template <typename T> T* VisNamed(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
// A named button of a schedule window's bar, with its hint.
QPushButton* VisBarButton(QWidget* parent, const char* name, const QString& text,
                          const QString& hint);
// The paging pair of a schedule window, narrow: going back "<<" (a week) then "<" (a day), going
// forward ">" then ">>"; a click moves the window's date by its days through `move`.
void VisPagingPair(QWidget* parent, bool forward, QPushButton*& week, QPushButton*& day,
                   const std::function<void(int days)>& move);
// The room filter of a schedule window: the room's code ("CabCodeE") and its picker's button
// ("CabSelBtn"). A room picked goes into `roomNo` and its code into the edit; then the filter's
// check box is lit, or, when it is lit already, the window refreshes.
void VisRoomFilter(QWidget* parent, QLineEdit*& codeE, QPushButton*& selBtn);
void ConnectVisRoomFilter(QWidget* window, QPushButton* selBtn, double& roomNo, QLineEdit* codeE,
                          QCheckBox* filterCB, const std::function<void()>& refresh);
// An action of a schedule window's grid: in the grid's context menu, its shortcut working while
// the grid has the focus.
QAction* VisGridAction(QWidget* window, QWidget* grid, const QString& text, const QKeySequence& key,
                       const std::function<void()>& slot);

QLineEdit* VisReadOnlyEdit(QWidget* parent, const char* name);
QPushButton* VisButton(QWidget* parent, const char* name, const QString& text,
                       const QString& hint = QString());
// The row of OK (the default button) and "Отмена" at the foot of the dialog's layout.
void VisOkCancelRow(QWidget* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel);
// A group box of radio buttons, one per (caption, stored value).
QGroupBox* VisCodeGroup(QWidget* parent, const char* name, const QString& caption,
                        const std::vector<std::pair<const char*, int>>& items,
                        QButtonGroup*& group);
// Checks the button of the value (none for a null value).
void ShowVisCodeGroup(QButtonGroup* group, const QVariant& value);
// The payment methods, without the hidden method 121 for users without right 100000; a stored
// record's own method (`stored`) is listed whatever it is, so that it shows and stays as stored.
void FillVisPayMethods(QComboBox* combo, TDatabase* db, const QVariant& stored = QVariant());

QString VisPersonName(double perNo);
QString VisRoomCode(double cabNo);
double VisPersonRoom(double perNo);
QDate VisServiceEnd(double perNo);
// The calendar, started at `start`; true with the date chosen.
bool VisPickDate(const QDate& start, QDate& chosen);
// A room or a place picked into a field of the record and its code edit; false when the picker was
// cancelled, which leaves both as they were. `place` picks a place inside a room.
bool VisPickRoom(bool place, TQuery& record, const char* field, QLineEdit* codeE);
