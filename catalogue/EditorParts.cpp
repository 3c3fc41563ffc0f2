/*
 * Builds the widget rows that several editors have in common and moves their data between the
 * screen, the database and bitmap files. A row builder creates the widgets under the given parent,
 * adds them to the caller's form and returns the pointers. The binding rows also connect their own
 * buttons and write picks straight into the caller's variables. The pictogram row leaves its
 * buttons to the caller, which pairs them with the load and save functions below.
 */
#include "catalogue/EditorParts.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/ListParts.h"
#include "core/lib/Lookups.h"
#include "core/shell/DivSel.h"
#include "core/ui/Dialogs.h"

#include <QBuffer>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace {

using CatalogueSql::Str;

QString NameBy(TDatabase& db, const char* sql, qint64 key)
{
    // Key 0 stands for "not bound", so no query is run. A key without a row gives a null value,
    // whose text is empty as well.
    if (key == 0)
        return {};
    return CatalogueSql::Value(db, QLatin1String(sql), {{QStringLiteral("No"), key}}).toString();
}

bool PickDivInto(qint64& divNo, QLineEdit* divE)
{
    int ok = 0;
    // The picker writes the name into a line edit, so it gets a local one: a cancelled pick then
    // leaves both the visible text and the key as they were.
    QLineEdit shown;
    const double no = PickDivision(&shown, ok);
    // A zero key is refused even when the picker reports success, so a pick can replace a binding
    // but not clear it.
    if (ok == 0 || no == 0)
        return false;
    divNo = qint64(no);
    divE->setText(shown.text());
    return true;
}

bool PickCabInto(qint64& cabNo, QLineEdit* codeE, QLineEdit* nameE)
{
    // Local edits take the picker's texts here too; the key, name and code change together or not
    // at all.
    QLineEdit name, code;
    const double no = PickCabinet(&name, &code);
    if (no == 0)
        return false;
    cabNo = qint64(no);
    nameE->setText(name.text());
    codeE->setText(code.text());
    return true;
}

} // namespace

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

QString DivNameOf(TDatabase& db, qint64 divNo)
{
    return NameBy(db, "select DIV_NAME from DIVISIONS where DIV_NO = :No", divNo);
}

QString CabNameOf(TDatabase& db, qint64 cabNo)
{
    return NameBy(db, "select CAB_NAME from CABINETS where CAB_NO = :No", cabNo);
}

QString CabCodeOf(TDatabase& db, qint64 cabNo)
{
    return NameBy(db, "select CAB_CODE from CABINETS where CAB_NO = :No", cabNo);
}

TBindingRows AddBindingRows(QFormLayout* form, QWidget* parent, TDatabase& db, qint64& divNo,
                            qint64& cabNo, bool& changed)
{
    TBindingRows r;
    r.DivE = ReadOnlyEdit(parent, "DivE");
    r.DivBtn = DialogButton(parent, "DivBtn", QStringLiteral("..."));
    r.DivBtn->setToolTip(Str("Выбор подразделений"));
    auto* div = new QHBoxLayout;
    div->addWidget(r.DivE, 1);
    div->addWidget(r.DivBtn);
    form->addRow(Str("Подразделение:"), div);
    r.CabCodeE = ReadOnlyEdit(parent, "CabCodeE");
    r.CabCodeE->setMaximumWidth(60);
    r.CabE = ReadOnlyEdit(parent, "CabE");
    r.CabBtn = DialogButton(parent, "CabBtn", QStringLiteral("..."));
    r.CabBtn->setToolTip(Str("Выбор помещения / кабинета"));
    auto* cab = new QHBoxLayout;
    cab->addWidget(r.CabCodeE);
    cab->addWidget(r.CabE, 1);
    cab->addWidget(r.CabBtn);
    form->addRow(Str("Кабинет:"), cab);
    // The first texts are looked up by key; after a pick the texts come from the picker and the
    // database is not asked again.
    r.DivE->setText(DivNameOf(db, divNo));
    r.CabE->setText(CabNameOf(db, cabNo));
    r.CabCodeE->setText(CabCodeOf(db, cabNo));
    QLineEdit* divE = r.DivE;
    QLineEdit* cabCodeE = r.CabCodeE;
    QLineEdit* cabE = r.CabE;
    // The key and the flag are captured by reference, as they belong to the caller, but the edits
    // by pointer value, because `r` is gone when the click comes.
    QObject::connect(r.DivBtn, &QPushButton::clicked, parent, [&divNo, &changed, divE] {
        if (PickDivInto(divNo, divE))
            changed = true;
    });
    QObject::connect(r.CabBtn, &QPushButton::clicked, parent, [&cabNo, &changed, cabCodeE, cabE] {
        if (PickCabInto(cabNo, cabCodeE, cabE))
            changed = true;
    });
    return r;
}

TPictogramRow AddPictogramRow(QFormLayout* form, QWidget* parent, int size)
{
    TPictogramRow r;
    r.PicL = new QLabel(parent);
    r.PicL->setObjectName(QStringLiteral("PicL"));
    r.PicL->setFixedSize(size, size);
    r.PicL->setFrameShape(QFrame::Box);
    r.LoadPicBtn = DialogButton(parent, "LoadPicBtn", Str("Загрузить..."));
    r.LoadPicBtn->setToolTip(Str("Загрузить пиктограмму из файла на диске"));
    r.SavePicBtn = DialogButton(parent, "SavePicBtn", Str("Записать..."));
    r.SavePicBtn->setToolTip(Str("Записать изображение в файл"));
    auto* row = new QHBoxLayout;
    row->addWidget(r.PicL);
    row->addWidget(r.LoadPicBtn);
    row->addWidget(r.SavePicBtn);
    row->addStretch(1);
    form->addRow(Str("Пиктограмма:"), row);
    return r;
}

void TPictogramRow::Show(const QByteArray& picture) const
{
    QPixmap pix;
    if (!picture.isEmpty())
        pix.loadFromData(picture);
    // A null pixmap clears the label. Otherwise the picture is fitted without distortion: 96 by 48
    // pixels in a label of 48 by 48 are shown as 48 by 24.
    PicL->setPixmap(pix.isNull() ? pix : pix.scaled(PicL->size(), Qt::KeepAspectRatio));
    SavePicBtn->setEnabled(!picture.isEmpty());
}

bool LoadBitmapFile(QByteArray& picture, const QString& dir)
{
    const QString file = Dialogs().OpenFileName(Str("Загрузить пиктограмму из файла на диске"), dir,
                                                QStringLiteral("Windows Bitmap (*.bmp)"));
    if (file.isEmpty())
        return false;
    QImage image;
    if (!image.load(file)) {
        ShowError(Str("Файл не является изображением: ") + file);
        return false;
    }
    // The image is encoded again, so the record holds BMP bytes whatever format the loader
    // recognised. `picture` is assigned last; a cancelled or failed load leaves the old one in
    // place.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    picture = bytes;
    return true;
}

void SaveBitmapFile(const QByteArray& picture)
{
    if (picture.isEmpty())
        return;
    QString file = Dialogs().SaveFileNameAskedByCaller(
        Str("Записать изображение в файл"), QString(), QStringLiteral("Windows Bitmap (*.bmp)"));
    if (file.isEmpty())
        return;
    // The extension is completed before the existence test, so the question concerns the name
    // really written: "pic" becomes "pic.bmp", and that is the file looked for.
    if (!file.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive))
        file += QStringLiteral(".bmp");
    if (QFile::exists(file) &&
        Dialogs().Question(Str("Файл ") + file + Str(" уже существует. Заменить?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QFile out(file);
    // A failed write returns -1 and a partial one a smaller count; both differ from the size and
    // are reported.
    if (!out.open(QIODevice::WriteOnly) || out.write(picture) != picture.size())
        ShowError(Str("Не удалось записать файл ") + file);
}
