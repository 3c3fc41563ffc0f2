#pragma once

// Pieces the catalogue's editors share: a read-only line, the "Привязка" rows of a division and a
// room, and a bitmap pictogram loaded from a file and written back to one.

#include <QByteArray>
#include <QString>

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TDatabase;

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name);

// Names by key; an empty text for 0 or a missing row.
QString DivNameOf(TDatabase& db, qint64 divNo);
QString CabNameOf(TDatabase& db, qint64 cabNo);
QString CabCodeOf(TDatabase& db, qint64 cabNo);

// The division and room binding rows: they show the record's binding, and a pick changes it and
// sets `changed`; a cancelled pick keeps it. The variables must outlive `parent`.
struct TBindingRows
{
    QLineEdit* DivE = nullptr;
    QPushButton* DivBtn = nullptr;
    QLineEdit* CabCodeE = nullptr;
    QLineEdit* CabE = nullptr;
    QPushButton* CabBtn = nullptr;
};
TBindingRows AddBindingRows(QFormLayout* form, QWidget* parent, TDatabase& db, qint64& divNo,
                            qint64& cabNo, bool& changed);

// "Пиктограмма:" with its load and save buttons; Show() puts a picture in (and enables saving).
struct TPictogramRow
{
    QLabel* PicL = nullptr;
    QPushButton* LoadPicBtn = nullptr;
    QPushButton* SavePicBtn = nullptr;
    void Show(const QByteArray& picture) const;
};
TPictogramRow AddPictogramRow(QFormLayout* form, QWidget* parent, int size);

// "Загрузить пиктограмму из файла на диске": a bitmap chosen in `dir`, kept as BMP bytes. False
// when cancelled or not a picture (the reason shown).
bool LoadBitmapFile(QByteArray& picture, const QString& dir = QString());
// "Записать изображение в файл": asks for a .bmp file (replacing one only when confirmed).
void SaveBitmapFile(const QByteArray& picture);
